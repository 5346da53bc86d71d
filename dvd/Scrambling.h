// Telling an encrypted (CSS) title by the scrambling bits of its packets, without decrypting anything: Korvane reads no encrypted disc,
// and says so before it starts a preview or a conversion.
#pragma once

#include <string>
#include <vector>

#include "DiscTitles.h"

// Whether an MPEG-2 program stream pack (one 2048-byte sector) carries an
// audio or video packet marked scrambled. Navigation and padding packets
// are never scrambled, so they count as clear, and so does a sector that is
// no pack at all.
bool PackScrambled(const unsigned char* sector);

// How many sectors the check reads: a run at the start of the title, and
// one from its middle (a disc may leave its first seconds clear).
constexpr uint32_t kScrambleCheckSectors = 64;

// Refused: the files open, but sectors the check reads cannot be read. A
// drive that has not authenticated the disc refuses its scrambled sectors
// (most drives do), and so does a damaged disc: either way the title
// cannot be converted.
enum class TitleScrambling { Unreadable, Clear, Scrambled, Refused };

// Whether a title's first sectors, or those of its middle, are scrambled,
// read from its cells in the title set's VOBs on the disc at discRoot;
// Unreadable when those VOB files cannot be opened, Refused when a read of
// the check fails or comes back short.
TitleScrambling ScramblingOf(const std::wstring& discRoot, int titleSet, const std::vector<TitleCell>& cells);

