/*
 * Watches a feed's subpicture units for forced captions while its blocks pass through. Each block
 * read from the wrapped source is scanned sector by sector, and packet payloads are joined per
 * stream until a unit is whole. A forced unit sets its stream's bit, which is then merged into the
 * shared mask.
 */
#include "FlaggedCaptions.h"

#include <utility>

#include "DiscTitles.h"
#include "SubpictureUnits.h"

namespace {

unsigned Word(const unsigned char* at) { return static_cast<unsigned>(at[0]) << 8 | at[1]; }

}  // namespace

bool UnitIsForced(unsigned char* unit, size_t size) {
    bool forced = false;
    ForEachSubpictureCommand(unit, size, [&forced](unsigned char command, unsigned char*, size_t) {
        forced = forced || command == 0x00;
        return !forced;
    });
    return forced;
}

std::vector<int> StreamsOfMask(SubpictureMask mask) {
    std::vector<int> streams;
    for (int n = 0; n < 32; ++n) {
        // Ascending order: mask 0x5 gives streams 0x20 and 0x22.
        if (mask & (SubpictureMask{1} << n)) streams.push_back(kSubpictureStreamBase + n);
    }
    return streams;
}

void FlaggedCaptionsWatch::Scan(unsigned char* data, size_t size) {
    for (size_t at = 0; at + kDvdSectorBytes <= size; at += kDvdSectorBytes) {
        ForEachSubpicturePacket(data + at, [this](int streamId, unsigned char* payload, size_t bytes, bool start) {
            Take(streamId - kSubpictureStreamBase, payload, bytes, start);
        });
    }
}

void FlaggedCaptionsWatch::Take(int stream, const unsigned char* payload, size_t size, bool unitStart) {
    // Streams may interleave, so each gathers its own unit; stream must be 0 to 31.
    Unit& unit = units_[stream];
    // A packet with a presentation time starts a unit; without one it
    // goes on with the unit being gathered, if any.
    if (unitStart) unit = Unit();
    else if (unit.bytes.empty()) return;
    unit.bytes.insert(unit.bytes.end(), payload, payload + size);
    // The size is big-endian, so 0x0F 0xA2 means 4002 bytes; a one-byte first payload waits for
    // the next packet.
    if (unit.size == 0 && unit.bytes.size() >= 2) unit.size = Word(unit.bytes.data());
    if (unit.size == 0 || unit.bytes.size() < unit.size) return;
    if (UnitIsForced(unit.bytes.data(), unit.size)) flagged_ |= SubpictureMask{1} << stream;
    // Emptied, so further packets are ignored until one starts a new unit.
    unit = Unit();
}

FlaggedCaptionsSource::FlaggedCaptionsSource(std::unique_ptr<BlockSource> source,
                                             std::shared_ptr<std::atomic<SubpictureMask>> flagged)
    : source_(std::move(source)), flagged_(std::move(flagged)) {}

BlockSource::Step FlaggedCaptionsSource::ReadNext(std::vector<unsigned char>& buffer) {
    const Step step = source_->ReadNext(buffer);
    if (step != Step::Data) return step;
    watch_.Scan(buffer.data(), buffer.size());
    // Or-ing only adds bits, so a stream once marked stays marked.
    if (flagged_ && watch_.Flagged() != 0) flagged_->fetch_or(watch_.Flagged());
    return step;
}
