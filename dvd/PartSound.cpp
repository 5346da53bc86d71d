#include "PartSound.h"

#include <utility>

namespace {

constexpr int64_t kPtsModulus = int64_t{1} << 33;
constexpr unsigned char kPadding = 0xBE;

int64_t Be32(const unsigned char* p) {
    return static_cast<int64_t>(p[0]) << 24 | static_cast<int64_t>(p[1]) << 16 | p[2] << 8 | p[3];
}

// The 33-bit time of a PTS field (five bytes, marker bits between).
int64_t ReadTimeStamp(const unsigned char* p) {
    return (int64_t{(p[0] >> 1) & 0x07} << 30) | (int64_t{p[1]} << 22) | (int64_t{p[2] >> 1} << 15) |
           (int64_t{p[3]} << 7) | int64_t{p[4] >> 1};
}

// How far time lies behind reference, the shorter way round the 33-bit
// circle: negative when it lies ahead.
int64_t Behind(int64_t reference, int64_t time) {
    int64_t behind = (reference - time) & (kPtsModulus - 1);
    if (behind > kPtsModulus / 2) behind -= kPtsModulus;
    return behind;
}

bool PackAt(const unsigned char* sector) {
    return sector[0] == 0 && sector[1] == 0 && sector[2] == 1 && sector[3] == 0xBA && (sector[4] & 0xC0) == 0x40;
}

// The sound stream a packet carries, by its id as the converter numbers
// it (private stream 1's substreams 0x80-0xBF, MPEG audio 0x1C0-0x1DF), -1
// for none; its time into pts, -1 when it has none.
int SoundStreamOf(const unsigned char* packet, const unsigned char* next, int64_t& pts) {
    pts = -1;
    if ((packet[6] & 0xC0) != 0x80) return -1;
    int stream = -1;
    if (packet[3] >= 0xC0 && packet[3] <= 0xDF) {
        stream = 0x100 + packet[3];
    } else if (packet[3] == 0xBD && packet + 9 + packet[8] < next) {
        const int substream = packet[9 + packet[8]];
        if (substream >= 0x80 && substream <= 0xBF) stream = substream;
    }
    if (stream >= 0 && (packet[7] & 0x80) != 0 && packet[8] >= 5) pts = ReadTimeStamp(packet + 9);
    return stream;
}

}  // namespace

bool UnitTimes(const unsigned char* sector, int64_t& start, int64_t& end) {
    if (!PackAt(sector)) return false;
    // The pack's system header, then the PCI packet (private stream 2,
    // substream 0): its general part has the start time at byte 12 of its
    // data, the end time at 16.
    const unsigned char* packet = sector + 14 + (sector[13] & 0x07);
    if (packet[0] == 0 && packet[1] == 0 && packet[2] == 1 && packet[3] == 0xBB) {
        packet += 6 + (packet[4] << 8 | packet[5]);
    }
    if (packet + 7 + 20 > sector + kDvdSectorBytes || packet[0] != 0 || packet[1] != 0 || packet[2] != 1 ||
        packet[3] != 0xBF || packet[6] != 0x00) {
        return false;
    }
    start = Be32(packet + 7 + 12);
    end = Be32(packet + 7 + 16);
    return true;
}

PartSoundSource::PartSoundSource(std::unique_ptr<BlockSource> source, bool trimStart, uint64_t partSectors,
                                 int soundStreamId)
    : source_(std::move(source)),
      trimStart_(trimStart),
      partSectors_(soundStreamId >= 0 && soundStreamId < 0x200 ? partSectors : 0),
      soundStream_(soundStreamId) {}

bool PartSoundSource::Edit(unsigned char* sector) {
    const bool inTail = partSectors_ > 0 && sectors_ >= partSectors_;
    int64_t unitStart = 0, unitEnd = 0;
    if (!inTail && UnitTimes(sector, unitStart, unitEnd)) {
        if (start_ < 0) start_ = unitStart;
        end_ = unitEnd;
    }
    if (inTail && (end_ < 0 || sectors_ - partSectors_ >= kMostTailSectors)) return false;
    const bool atStart = !inTail && trimStart_ && start_ >= 0;
    if (!PackAt(sector) || (!inTail && !atStart)) return true;
    const unsigned char* end = sector + kDvdSectorBytes;
    unsigned char* packet = sector + 14 + (sector[13] & 0x07);
    while (packet + 9 <= end && packet[0] == 0 && packet[1] == 0 && packet[2] == 1) {
        unsigned char* next = packet + 6 + (packet[4] << 8 | packet[5]);
        if (next > end) break;
        int64_t pts = -1;
        const int stream = SoundStreamOf(packet, next, pts);
        if (inTail) {
            // The part's own sound, up to its end; nothing else.
            // (A packet without a time goes on with a frame begun before.)
            if (stream >= 0 && tail_[stream] != Sound::Dropped) {
                if (pts >= 0) {
                    const int64_t behind = Behind(end_, pts);
                    tail_[stream] = behind > 0 && behind <= kMostLead ? Sound::Passed : Sound::Dropped;
                }
                if (tail_[stream] == Sound::Unseen) tail_[stream] = Sound::Passed;
            }
            const bool navigation = packet[3] == 0xBF || packet[3] == 0xBB;
            if ((stream < 0 || tail_[stream] != Sound::Passed) && !navigation) packet[3] = kPadding;
        } else if (stream >= 0 && head_[stream] != Sound::Passed) {
            // Before the first picture: the chapter before's.
            if (pts >= 0) {
                const int64_t behind = Behind(start_, pts);
                head_[stream] = behind > 0 && behind <= kMostLead ? Sound::Dropped : Sound::Passed;
            }
            if (head_[stream] != Sound::Passed) packet[3] = kPadding;
        }
        packet = next;
    }
    // The tail ends where the sound converted comes past the end.
    return !inTail || tail_[soundStream_] != Sound::Dropped;
}

BlockSource::Step PartSoundSource::ReadNext(std::vector<unsigned char>& buffer) {
    buffer.clear();
    if (done_) return Step::End;
    const bool inTail = partSectors_ > 0 && sectors_ >= partSectors_;
    const Step step = source_ ? source_->ReadNext(buffer) : Step::Failed;
    // A part read whole has nothing left to fail.
    if (step != Step::Data) return inTail ? Step::End : step;
    size_t at = 0;
    for (; at + kDvdSectorBytes <= buffer.size(); at += kDvdSectorBytes, ++sectors_) {
        if (!Edit(buffer.data() + at)) {
            done_ = true;
            break;
        }
    }
    buffer.resize(at);
    if (!buffer.empty()) return Step::Data;
    return Step::End;
}
