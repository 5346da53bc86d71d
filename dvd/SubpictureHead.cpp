#include "SubpictureHead.h"

#include <cstdint>
#include <utility>


namespace {

constexpr unsigned char kPackStart[4] = {0x00, 0x00, 0x01, 0xBA};

bool StartsWith(const unsigned char* data, size_t size, const unsigned char (&code)[4]) {
    return size >= 4 && data[0] == code[0] && data[1] == code[1] && data[2] == code[2] && data[3] == code[3];
}

// The presentation time of the first MPEG-2 video packet (stream 0xE0) in
// the data that carries one; -1 when none does.
int64_t FirstVideoTime(const unsigned char* data, size_t size) {
    for (size_t at = 0; at + 14 <= size; ++at) {
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1 || data[at + 3] != 0xE0) continue;
        if ((data[at + 6] & 0xC0) != 0x80 || (data[at + 7] & 0x80) == 0) continue;
        const unsigned char* t = data + at + 9;
        return (static_cast<int64_t>(t[0] >> 1 & 0x07) << 30) | (static_cast<int64_t>(t[1]) << 22) |
               (static_cast<int64_t>(t[2] >> 1) << 15) | (static_cast<int64_t>(t[3]) << 7) | (t[4] >> 1);
    }
    return -1;
}

// The system clock of an MPEG-2 pack header, in 90 kHz ticks.
int64_t PackClock(const unsigned char* pack) {
    const unsigned char* s = pack + 4;
    return (static_cast<int64_t>(s[0] >> 3 & 0x07) << 30) | (static_cast<int64_t>(s[0] & 0x03) << 28) |
           (static_cast<int64_t>(s[1]) << 20) | (static_cast<int64_t>(s[2] >> 3) << 15) |
           (static_cast<int64_t>(s[2] & 0x03) << 13) | (static_cast<int64_t>(s[3]) << 5) | (s[4] >> 3);
}

void PutTime(std::string& out, int64_t ticks) {
    out += static_cast<char>(0x21 | (ticks >> 29 & 0x0E));
    out += static_cast<char>(ticks >> 22 & 0xFF);
    out += static_cast<char>((ticks >> 14 & 0xFE) | 1);
    out += static_cast<char>(ticks >> 7 & 0xFF);
    out += static_cast<char>((ticks << 1 & 0xFE) | 1);
}

}  // namespace

std::string EmptySubpicturePacket(const unsigned char* firstBlock, size_t size, int streamId) {
    // An MPEG-2 pack header: 14 bytes and its stuffing.
    if (!StartsWith(firstBlock, size, kPackStart) || size < 14 || (firstBlock[4] & 0xC0) != 0x40) return {};
    const size_t packHeader = 14 + (firstBlock[13] & 0x07);
    if (size < packHeader) return {};
    int64_t time = FirstVideoTime(firstBlock, size);
    if (time < 0) time = PackClock(firstBlock);

    std::string sector(reinterpret_cast<const char*>(firstBlock), packHeader);
    // The subpicture unit: its size, where its control sequence starts, and
    // that one sequence (no delay, itself as the next, "stop display", end).
    const unsigned char unit[] = {0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x02, 0xFF};
    const size_t pesLength = 3 + 5 + 1 + sizeof unit;
    sector += std::string("\x00\x00\x01\xBD", 4);
    sector += static_cast<char>(pesLength >> 8);
    sector += static_cast<char>(pesLength & 0xFF);
    // MPEG-2 PES header: original, a presentation time only.
    sector += static_cast<char>(0x81);
    sector += static_cast<char>(0x80);
    sector += static_cast<char>(0x05);
    PutTime(sector, time);
    sector += static_cast<char>(streamId);
    sector.append(reinterpret_cast<const char*>(unit), sizeof unit);
    // Padding to a whole sector, as a disc's packs are.
    const size_t padding = kDvdSectorBytes - sector.size() - 6;
    sector += std::string("\x00\x00\x01\xBE", 4);
    sector += static_cast<char>(padding >> 8);
    sector += static_cast<char>(padding & 0xFF);
    sector.append(padding, '\xFF');
    return sector;
}

LeadingSubpictureSource::LeadingSubpictureSource(std::unique_ptr<BlockSource> source, int streamId)
    : source_(std::move(source)), streamId_(streamId) {}

BlockSource::Step LeadingSubpictureSource::ReadNext(std::vector<unsigned char>& buffer) {
    const Step step = source_->ReadNext(buffer);
    if (headDone_ || step != Step::Data) return step;
    headDone_ = true;
    const std::string head = EmptySubpicturePacket(buffer.data(), buffer.size(), streamId_);
    buffer.insert(buffer.begin(), head.begin(), head.end());
    return step;
}
