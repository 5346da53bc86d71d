// Playing a title of a disc: its cells read from the disc and fed to each
// decoder's standard input, across the VOB files, by a feeder thread per
// decoder. Set once when the player starts; clip playback needs none of it.
#pragma once

#include <string>

#include "Handle.h"

namespace player {

// Makes the player play the title of the disc at discRoot (a drive root or
// a folder holding VIDEO_TS). False, with the reason for the user, when
// the disc has no such title.
bool SelectTitle(const std::wstring& discRoot, int titleNumber, std::wstring& reason);

// Starts feeding the selected title from its first cell into a new pipe;
// the pipe's read end, for a decoder's standard input. Empty
// when no title is selected or the pipe could not be made. Each feed ends
// when its decoder does, or at the latest when the player quits.
OwnedHandle StartTitleFeed();

}  // namespace player
