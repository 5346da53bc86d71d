#include "Scrambling.h"

#include <vector>

#include "DvdReaderHandles.h"

bool PackScrambled(const unsigned char* sector) {
    const unsigned char* end = sector + kDvdSectorBytes;
    // An MPEG-2 pack header: start code 0x000001BA, the '01' marker bits,
    // 14 bytes and its stuffing.
    if (sector[0] != 0 || sector[1] != 0 || sector[2] != 1 || sector[3] != 0xBA || (sector[4] & 0xC0) != 0x40) {
        return false;
    }
    const unsigned char* packet = sector + 14 + (sector[13] & 0x07);
    while (packet + 7 <= end && packet[0] == 0 && packet[1] == 0 && packet[2] == 1) {
        const unsigned stream = packet[3];
        const unsigned length = (static_cast<unsigned>(packet[4]) << 8) | packet[5];
        // Private stream 1 (AC-3, DTS, LPCM, subpictures), MPEG audio and
        // video carry the MPEG-2 PES header whose bits 5-4 of its first
        // flag byte say "scrambled".
        const bool media = stream == 0xBD || (stream >= 0xC0 && stream <= 0xEF);
        if (media && (packet[6] & 0xC0) == 0x80 && (packet[6] & 0x30) != 0) return true;
        packet += 6 + length;
    }
    return false;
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
