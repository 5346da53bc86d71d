// Playing a title of a disc: the title chosen once when the player starts,
// and its bytes read from the disc by the disc reader, opened here and
// nowhere else. Clip playback needs none of it.
#pragma once

#include <memory>
#include <string>

#include "TitleReader.h"

namespace player {

// Makes the player play the title of the disc at discRoot (a drive root or
// a folder holding VIDEO_TS). False, with the reason for the user, when
// the disc has no such title.
bool SelectTitle(const std::wstring& discRoot, int titleNumber, std::wstring& reason);

// The selected title's bytes from its first cell, in the order the player
// reads them; null when no title is selected.
std::unique_ptr<BlockSource> OpenSelectedTitle();

}  // namespace player
