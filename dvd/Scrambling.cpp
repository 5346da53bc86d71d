#include "Scrambling.h"

#include <vector>

#include "DvdReaderHandles.h"
#include "ProgramStream.h"

bool PackScrambled(const unsigned char* sector) {
    bool scrambled = false;
    ps::ForEachPacket(sector, kDvdSectorBytes, [&scrambled](const ps::Packet& packet) {
        // Private stream 1 (AC-3, DTS, LPCM, subpictures), MPEG audio and
        // video carry the MPEG-2 PES header whose bits 5-4 of its first
        // flag byte say "scrambled".
        const unsigned stream = packet.streamId;
        const bool media = stream == ps::kPrivateStream1 || (stream >= 0xC0 && stream <= 0xEF);
        const unsigned char flags = packet.available >= 7 ? packet.start[6] : 0;
        scrambled = media && (flags & 0xC0) == 0x80 && (flags & 0x30) != 0;
        return !scrambled;
    });
    return scrambled;
}

namespace {

bool AnyPackScrambled(const unsigned char* bytes, size_t sectors) {
    for (size_t i = 0; i < sectors; ++i) {
        if (PackScrambled(bytes + i * kDvdSectorBytes)) return true;
    }
    return false;
}

}  // namespace

TitleScrambling ScramblingOf(const std::wstring& discRoot, int titleSet, const std::vector<TitleCell>& cells) {
    const DvdReader disc = OpenDvd(discRoot);
    const DvdFile file(disc ? DVDOpenFile(disc.get(), titleSet, DVD_READ_TITLE_VOBS) : nullptr);
    if (!file || cells.empty()) return TitleScrambling::Unreadable;
    // The first sectors of its first cell, and those in the middle of the
    // cell in its middle.
    const TitleCell& first = cells.front();
    const TitleCell& middle = cells[cells.size() / 2];
    const uint32_t middleSectors = middle.lastSector - middle.firstSector + 1;
    const uint32_t runs[][2] = {{first.firstSector, first.lastSector - first.firstSector + 1},
                                {middle.firstSector + middleSectors / 2, (middleSectors + 1) / 2}};
    std::vector<unsigned char> bytes(kScrambleCheckSectors * kDvdSectorBytes);
    bool refused = false;
    for (const auto& run : runs) {
        const int count = static_cast<int>(run[1] < kScrambleCheckSectors ? run[1] : kScrambleCheckSectors);
        const ssize_t got = run[0] > 0x7FFFFFFFu ? -1 : DVDReadBlocks(file.get(), static_cast<int>(run[0]),
                                                                       static_cast<size_t>(count), bytes.data());
        if (got > 0 && AnyPackScrambled(bytes.data(), static_cast<size_t>(got))) return TitleScrambling::Scrambled;
        // A sector of the title that does not come is one the drive will
        // not give: scrambled where it has not authenticated, or damaged.
        if (got < count) refused = true;
    }
    return refused ? TitleScrambling::Refused : TitleScrambling::Clear;
}
