#include "Scrambling.h"

#include <windows.h>

#include <vector>

#include "Handle.h"
#include "TitleReader.h"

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

bool AnyPackScrambled(const std::vector<unsigned char>& bytes) {
    for (size_t at = 0; at + kDvdSectorBytes <= bytes.size(); at += kDvdSectorBytes) {
        if (PackScrambled(bytes.data() + at)) return true;
    }
    return false;
}

// The runs of the title's cells to look at: the first sectors, wherever
// its first cells end, and as many from the cell in its middle.
std::vector<TitleCell> SampleCells(const DiscTitle& title) {
    std::vector<TitleCell> sample;
    uint64_t wanted = kScrambleCheckSectors;
    for (const TitleCell& cell : title.cells) {
        if (wanted == 0) break;
        TitleCell part = cell;
        if (cell.Sectors() > wanted) part.lastSector = cell.firstSector + static_cast<uint32_t>(wanted) - 1;
        wanted -= part.Sectors();
        sample.push_back(part);
    }
    if (!title.cells.empty()) {
        const TitleCell& middle = title.cells[title.cells.size() / 2];
        TitleCell part = middle;
        part.firstSector = middle.firstSector + static_cast<uint32_t>(middle.Sectors() / 2);
        if (part.Sectors() > kScrambleCheckSectors) part.lastSector = part.firstSector + kScrambleCheckSectors - 1;
        sample.push_back(part);
    }
    return sample;
}

}  // namespace

bool TitleScrambled(const std::wstring& discRoot, const DiscTitle& title) {
    DiscTitle sample = title;
    sample.cells = SampleCells(title);
    TitleReader reader(discRoot, sample);
    if (!reader.IsOpen()) return false;
    std::vector<unsigned char> block;
    while (reader.ReadNext(block) == BlockSource::Step::Data) {
        if (AnyPackScrambled(block)) return true;
    }
    return false;
}

bool FileScrambled(const std::wstring& path) {
    OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.Get(), &size)) return false;
    std::vector<unsigned char> bytes(kScrambleCheckSectors * kDvdSectorBytes);
    const uint64_t sectors = static_cast<uint64_t>(size.QuadPart) / kDvdSectorBytes;
    for (const uint64_t first : {uint64_t{0}, sectors / 2}) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(first * kDvdSectorBytes);
        DWORD got = 0;
        if (!::SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) ||
            !::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
            return false;
        }
        bytes.resize(got);
        if (AnyPackScrambled(bytes)) return true;
        bytes.resize(kScrambleCheckSectors * kDvdSectorBytes);
    }
    return false;
}
