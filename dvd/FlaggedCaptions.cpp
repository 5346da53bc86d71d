#include "FlaggedCaptions.h"

#include <utility>

#include "DiscTitles.h"

namespace {

unsigned Word(const unsigned char* at) { return static_cast<unsigned>(at[0]) << 8 | at[1]; }

// The bytes each command of a control sequence takes after its code; -1
// for the end of the sequence, -2 for the one that gives its own length,
// -3 for a code no unit has.
int ArgumentBytes(unsigned char command) {
    switch (command) {
    case 0x00:
    case 0x01:
    case 0x02: return 0;
    case 0x03:
    case 0x04: return 2;
    case 0x05: return 6;
    case 0x06: return 4;
    case 0x07: return -2;
    case 0xFF: return -1;
    default: return -3;
    }
}

}  // namespace

bool UnitIsForced(const unsigned char* unit, size_t size) {
    if (size < 4 || Word(unit) != size) return false;
    size_t sequence = Word(unit + 2);
    // Each sequence names the next; the last names itself. A unit holds
    // few, and a loop among them ends here.
    for (int count = 0; count < 64 && sequence + 4 <= size; ++count) {
        const size_t next = Word(unit + sequence + 2);
        size_t at = sequence + 4;
        while (at < size) {
            const unsigned char command = unit[at++];
            if (command == 0x00) return true;
            const int arguments = ArgumentBytes(command);
            if (arguments == -1) break;
            if (arguments == -3) return false;
            if (arguments == -2) {
                if (at + 2 > size || Word(unit + at) < 2) return false;
                at += Word(unit + at);
            } else {
                at += static_cast<size_t>(arguments);
            }
        }
        if (next <= sequence) break;
        sequence = next;
    }
    return false;
}

std::vector<int> StreamsOfMask(SubpictureMask mask) {
    std::vector<int> streams;
    for (int n = 0; n < 32; ++n) {
        if (mask & (SubpictureMask{1} << n)) streams.push_back(kSubpictureStreamBase + n);
    }
    return streams;
}

void FlaggedCaptionsWatch::Scan(const unsigned char* data, size_t size) {
    for (size_t at = 0; at + kDvdSectorBytes <= size; at += kDvdSectorBytes) {
        const unsigned char* pack = data + at;
        // An MPEG-2 pack header, then its stuffing.
        if (Word(pack) != 0 || pack[2] != 1 || pack[3] != 0xBA || (pack[4] & 0xC0) != 0x40) continue;
        size_t packet = 14 + (pack[13] & 0x07);
        // The packets of the sector: a subpicture's is private stream 1.
        while (packet + 9 <= kDvdSectorBytes && Word(pack + packet) == 0 && pack[packet + 2] == 1) {
            const size_t end = packet + 6 + Word(pack + packet + 4);
            if (end > kDvdSectorBytes) break;
            if (pack[packet + 3] == 0xBD && (pack[packet + 6] & 0xC0) == 0x80) {
                const bool hasTime = (pack[packet + 7] & 0x80) != 0;
                const size_t substream = packet + 9 + pack[packet + 8];
                if (substream < end && pack[substream] >= 0x20 && pack[substream] <= 0x3F) {
                    Take(pack[substream] - 0x20, pack + substream + 1, end - substream - 1, hasTime);
                }
            }
            packet = end;
        }
    }
}

void FlaggedCaptionsWatch::Take(int stream, const unsigned char* payload, size_t size, bool unitStart) {
    Unit& unit = units_[stream];
    // A packet with a presentation time starts a unit; without one it
    // goes on with the unit being gathered, if any.
    if (unitStart) unit = Unit();
    else if (unit.bytes.empty()) return;
    unit.bytes.insert(unit.bytes.end(), payload, payload + size);
    if (unit.size == 0 && unit.bytes.size() >= 2) unit.size = Word(unit.bytes.data());
    if (unit.size == 0 || unit.bytes.size() < unit.size) return;
    if (UnitIsForced(unit.bytes.data(), unit.size)) flagged_ |= SubpictureMask{1} << stream;
    unit = Unit();
}

FlaggedCaptionsSource::FlaggedCaptionsSource(std::unique_ptr<BlockSource> source,
                                             std::shared_ptr<std::atomic<SubpictureMask>> flagged)
    : source_(std::move(source)), flagged_(std::move(flagged)) {}

BlockSource::Step FlaggedCaptionsSource::ReadNext(std::vector<unsigned char>& buffer) {
    const Step step = source_->ReadNext(buffer);
    if (step != Step::Data) return step;
    watch_.Scan(buffer.data(), buffer.size());
    if (flagged_ && watch_.Flagged() != 0) flagged_->fetch_or(watch_.Flagged());
    return step;
}
