#include "SubpictureHead.h"

#include <cstdint>
#include <utility>

#include "ProgramStream.h"

namespace {

// The presentation time of the first MPEG-2 video packet (stream 0xE0)
// with one in the data; -1 when none has one.
int64_t FirstVideoTime(const unsigned char* data, size_t size) {
    int64_t time = -1;
    ps::ForEachStreamPacket(data, size, [&time](const ps::Packet& packet) {
        if (packet.streamId != ps::kFirstVideoStream) return true;
        const ps::PesTimes times = ps::ReadPesTimes(packet.start, packet.available);
        if (times.hasPts) time = times.pts;
        return !times.hasPts;
    });
    return time;
}

void PutTime(std::string& out, int64_t ticks) {
    unsigned char field[5];
    ps::PutTimeStamp(field, 0x2, ticks);
    out.append(reinterpret_cast<const char*>(field), sizeof field);
}

}  // namespace

std::string EmptySubpicturePacket(const unsigned char* firstBlock, size_t size, int streamId) {
    // An MPEG-2 pack header: 14 bytes and its stuffing.
    const size_t packHeader = ps::Mpeg2PackHeaderLength(firstBlock, size);
    if (packHeader == 0) return {};
    int64_t time = FirstVideoTime(firstBlock, size);
    if (time < 0) time = ps::PackClock(firstBlock);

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
