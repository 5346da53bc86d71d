// Playing a title of a disc: the title chosen once when the player starts,
// and its bytes read from the disc by the disc reader, opened here and
// nowhere else. Clip playback needs none of it.
#pragma once

#include <memory>
#include <string>

#include "TitleReader.h"

namespace player {

// Makes the player play the title of the disc at discRoot (a drive root or
// a folder holding VIDEO_TS), from the start of the chapter given (0: from
// the title's start), in the angle given (0: the first). False, with the
// reason for the user, when the disc has no such title, chapter or angle.
bool SelectTitle(const std::wstring& discRoot, int titleNumber, int chapter, int angle, std::wstring& reason);

// The selected title, its cells from the chapter chosen on; null when none
// is selected.
const DiscTitle* SelectedTitle();

// The selected title's bytes from its first cell to be played, in the order
// the player reads them; null when no title is selected.
std::unique_ptr<BlockSource> OpenSelectedTitle();

}  // namespace player
