#include "TitleSource.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "DiscTitles.h"

namespace player {
namespace {

struct Selection {
    std::wstring discRoot;
    DiscTitle title;  // its cells from the chosen chapter on
    int angle = 1;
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
        Selected() = Selection{discRoot, std::move(title), std::max(angle, 1)};
        return true;
    }
    reason = L"the disc has no title " + std::to_wstring(titleNumber);
    return false;
}

const DiscTitle* SelectedTitle() { return Selected() ? &Selected()->title : nullptr; }

std::unique_ptr<BlockSource> OpenSelectedTitle() {
    if (!Selected()) return nullptr;
    // The one place a title's bytes are opened. The title reader reads the
    // cells as the IFO lists them, which for an angle block are the first
    // angle's: another angle (Selected()->angle above 1) needs a reader
    // that follows the disc's navigation, to be opened here instead.
    return std::make_unique<TitleReader>(Selected()->discRoot, Selected()->title);
}

}  // namespace player
