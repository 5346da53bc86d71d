#include "TitleSource.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "DiscTitles.h"
#include "NavigationReader.h"

namespace player {
namespace {

struct Selection {
    std::wstring discRoot;
    DiscTitle title;  // its cells from the chosen chapter on
    int angle = 1;
    int chapter = 1;
    DiscTitle whole;  // the title as the disc lists it
};

std::optional<Selection>& Selected() {
    static std::optional<Selection> selected;
    return selected;
}

}  // namespace

bool SelectTitle(const std::wstring& discRoot, int titleNumber, int chapter, int angle, std::wstring& reason) {
    if (!DvdLibraryLoaded()) {
        reason = L"libdvdread-8.dll is missing from the player's folder";
        return false;
    }
    for (DiscTitle& title : ReadDiscTitles(discRoot)) {
        if (title.number != titleNumber) continue;
        const DiscTitle whole = title;
        if (chapter > 0) {
            // Played from the first cell of the chapter on.
            const auto first = std::find_if(title.cells.begin(), title.cells.end(),
                                            [chapter](const TitleCell& cell) { return cell.chapter == chapter; });
            if (first == title.cells.end()) {
                reason = L"the title has no chapter " + std::to_wstring(chapter);
                return false;
            }
            title.cells.erase(title.cells.begin(), first);
        }
        if (angle > title.angles) {
            reason = L"the title has no angle " + std::to_wstring(angle);
            return false;
        }
        if (!TitleReader(discRoot, title).IsOpen()) {
            reason = L"the disc's video files cannot be opened";
            return false;
        }
        Selected() = Selection{discRoot, std::move(title), std::max(angle, 1), std::max(chapter, 1), whole};
        return true;
    }
    reason = L"the disc has no title " + std::to_wstring(titleNumber);
    return false;
}

const DiscTitle* SelectedTitle() { return Selected() ? &Selected()->title : nullptr; }

std::unique_ptr<BlockSource> OpenSelectedTitle() {
    if (!Selected()) return nullptr;
    // The one place a title's bytes are opened: as a player plays it, the
    // chosen angle from the chosen chapter on.
    const Selection& s = *Selected();
    return OpenTitleSource(s.discRoot, s.whole, s.angle, s.chapter, 0);
}

}  // namespace player
