#include "TitleSource.h"

#include <optional>
#include <utility>
#include <vector>

#include "DiscTitles.h"

namespace player {
namespace {

struct SelectedTitle {
    std::wstring discRoot;
    DiscTitle title;
};

std::optional<SelectedTitle>& Selected() {
    static std::optional<SelectedTitle> selected;
    return selected;
}

}  // namespace

bool SelectTitle(const std::wstring& discRoot, int titleNumber, std::wstring& reason) {
    if (!DvdLibraryLoaded()) {
        reason = L"libdvdread-8.dll is missing from the player's folder";
        return false;
    }
    for (DiscTitle& title : ReadDiscTitles(discRoot)) {
        if (title.number != titleNumber) continue;
        if (!TitleReader(discRoot, title).IsOpen()) {
            reason = L"the disc's video files cannot be opened";
            return false;
        }
        Selected() = SelectedTitle{discRoot, std::move(title)};
        return true;
    }
    reason = L"the disc has no title " + std::to_wstring(titleNumber);
    return false;
}

std::unique_ptr<BlockSource> OpenSelectedTitle() {
    if (!Selected()) return nullptr;
    return std::make_unique<TitleReader>(Selected()->discRoot, Selected()->title);
}

}  // namespace player
