#include "TitleSource.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "DiscTitles.h"
#include "NavigationReader.h"
#include "TitleFeeder.h"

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

// The feeds still running; a feed whose decoder has gone ends by itself
// and is dropped at the next start.
std::vector<std::unique_ptr<TitleFeeder>>& Feeders() {
    static std::vector<std::unique_ptr<TitleFeeder>> feeders;
    return feeders;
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

OwnedHandle StartTitleFeed() {
    if (!Selected()) return OwnedHandle();
    std::vector<std::unique_ptr<TitleFeeder>>& feeders = Feeders();
    for (size_t i = feeders.size(); i-- > 0;) {
        if (feeders[i]->Done()) feeders.erase(feeders.begin() + static_cast<std::ptrdiff_t>(i));
    }
    OwnedHandle readEnd, writeEnd;
    if (!CreateFeedPipe(readEnd, writeEnd)) return OwnedHandle();
    feeders.push_back(std::make_unique<TitleFeeder>(
        [s = *Selected()] { return OpenTitleSource(s.discRoot, s.title); }, Selected()->title, std::move(writeEnd)));
    return readEnd;
}

}  // namespace player
