#include "VideoSpan.h"

#include <algorithm>

#include "ProgramStream.h"

namespace {

constexpr unsigned char kSequenceHeader = 0xB3;

// Ticks of one picture for an MPEG-2 frame_rate_code; 0 for a reserved one.
int64_t FrameTicks(int code) {
    switch (code) {
    case 1: return 3754;  // 23.976 (24000/1001): 3753.75
    case 2: return 3750;  // 24
    case 3: return 3600;  // 25
    case 4: return 3003;  // 29.97
    case 5: return 3000;  // 30
    case 6: return 1800;  // 50
    case 7: return 1502;  // 59.94: 1501.5
    case 8: return 1500;  // 60
    default: return 0;
    }
}

}  // namespace

void VideoSpanMeter::Feed(const unsigned char* data, size_t size) {
    if (skip_ > 0) {
        const size_t passed = static_cast<size_t>(std::min<uint64_t>(skip_, size));
        skip_ -= passed;
        data += passed;
        size -= passed;
    }
    if (size == 0) return;
    if (carry_.empty()) {
        const size_t used = Parse(data, size);
        carry_.assign(reinterpret_cast<const char*>(data) + used, size - used);
        return;
    }
    // A unit began in the last piece: read on from its start.
    carry_.append(reinterpret_cast<const char*>(data), size);
    carry_.erase(0, Parse(reinterpret_cast<const unsigned char*>(carry_.data()), carry_.size()));
}

size_t VideoSpanMeter::Parse(const unsigned char* data, size_t size) {
    size_t at = 0;
    while (at + 4 <= size) {
        const unsigned char* start = data + at;
        const size_t left = size - at;
        const ps::Unit unit = ps::ReadUnit(start, left);
        if (unit.kind == ps::Unit::Kind::Incomplete) return at;
        if (unit.kind != ps::Unit::Kind::Packet) {
            // A pack header, the end code, or no unit of the program stream
            // (the stream was cut, or a start code of the video's own): on
            // to the next start code.
            at += unit.length;
            continue;
        }
        const size_t total = unit.length;
        if (unit.code == ps::kFirstVideoStream) {
            // The header up to its PTS must be here to be read; the whole
            // packet while the picture rate is still looked for.
            const size_t header = left >= 9 ? 9 + start[8] : 9;
            if (left < (frameTicks_ == 0 ? total : std::min(total, header))) return at;
            VideoPacket(start, std::min(left, total), total);
        }
        if (left < total) {
            skip_ = total - left;
            return size;
        }
        at += total;
    }
    return at;
}

void VideoSpanMeter::VideoPacket(const unsigned char* packet, size_t available, size_t total) {
    // MPEG-2 PES headers only: '10' in the first bits of the flags.
    if (total < 9 || (packet[6] & 0xC0) != 0x80) return;
    const size_t payload = 9 + packet[8];
    if (payload > total) return;
    const ps::PesTimes times = ps::ReadPesTimes(packet, available);
    if (times.hasPts) AddTime(times.pts);
    if (frameTicks_ != 0) return;
    // The picture rate, from the first sequence header whose rate field
    // is in this piece.
    for (size_t i = payload; i + 8 <= available; ++i) {
        if (ps::StartCodeAt(packet + i) && packet[i + 3] == kSequenceHeader) {
            frameTicks_ = FrameTicks(packet[i + 7] & 0x0F);
            if (frameTicks_ != 0) return;
        }
    }
}

void VideoSpanMeter::AddTime(int64_t pts) {
    if (!started_) {
        started_ = true;
        lastRaw_ = lastUnwrapped_ = runFirst_ = runLast_ = pts;
        return;
    }
    // The step from the last time, the shorter way round the 33-bit circle.
    const int64_t step = ps::TimeStep(lastRaw_, pts);
    lastRaw_ = pts;
    const int64_t time = lastUnwrapped_ + step;
    lastUnwrapped_ = time;
    if (time < runLast_ - kMostStepBack || time > runLast_ + kMostStepForward) {
        closedTicks_ += runLast_ - runFirst_;
        ++closedRuns_;
        runFirst_ = runLast_ = time;
        return;
    }
    runFirst_ = std::min(runFirst_, time);
    runLast_ = std::max(runLast_, time);
}

double VideoSpanMeter::Seconds() const {
    if (!started_) return 0;
    // Each run shows its last picture for one picture's time.
    const int64_t ticks = closedTicks_ + (runLast_ - runFirst_) + frameTicks_ * (closedRuns_ + 1);
    return static_cast<double>(ticks) / kTicksPerSecond;
}
