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

enum class TitleScrambling { Unreadable, Clear, Scrambled };

// Whether a title's first sectors, or those of its middle, are scrambled,
// read from its cells in the title set's VOBs on the disc at discRoot;
// Unreadable when those VOB files cannot be opened. Sectors that cannot be
// read count as clear: reading the title fails on its own.
TitleScrambling ScramblingOf(const std::wstring& discRoot, int titleSet, const std::vector<TitleCell>& cells);

