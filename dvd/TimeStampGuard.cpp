#include "TimeStampGuard.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "DiscTitles.h"
#include "ProgramStream.h"

namespace {

// The stream a packet's time stamps belong to, for the streams whose times
// are mended: MPEG audio and video by their stream id, private stream 1's
// AC-3, DTS and LPCM by their substream (0x100 + its number); 0 for the
// others (subpictures, whose stamps lie captions apart, and the rest).
unsigned MendedStream(const ps::Packet& packet) {
    if (packet.streamId >= 0xC0 && packet.streamId <= 0xEF) return packet.streamId;
    if (packet.streamId != ps::kPrivateStream1 || packet.PayloadOffset() >= packet.available) return 0;
    const unsigned substream = packet.start[packet.PayloadOffset()];
    return (substream >= 0x80 && substream <= 0x8F) || (substream >= 0xA0 && substream <= 0xAF) ? 0x100 + substream : 0;
}

}  // namespace

TimeStampMender::Stream& TimeStampMender::StreamOf(unsigned id) {
    for (Stream& stream : streams_) {
        if (stream.id == id) return stream;
    }
    streams_.push_back(Stream());
    streams_.back().id = id;
    return streams_.back();
}

void TimeStampMender::Keep(Stream& stream) {
    stream.last = stream.suspectTime;
    stream.suspect = false;
}

void TimeStampMender::Clear(bool held, size_t at) {
    std::vector<unsigned char>& block = held ? held_ : taken_;
    // PTS_DTS_flags 00: the header keeps its length, the stamp's bytes are
    // passed over as the header's rest.
    block[at + 7] &= 0x3F;
    ++mended_;
}

void TimeStampMender::Stamp(unsigned id, size_t at, int64_t time, bool whole) {
    Stream& stream = StreamOf(id);
    if (!whole) {
        Clear(false, at);
        return;
    }
    if (!stream.known) {
        stream.known = true;
        stream.last = time;
        return;
    }
    if (stream.suspect) {
        // Back near the time before it: the stamp that stepped away was wild.
        const int64_t back = ps::TimeStep(stream.last, time);
        if (back <= kMostStepForward && back >= -kMostStepBack) {
            Clear(stream.suspectHeld, stream.suspectAt);
            stream.suspect = false;
            stream.last = time;
            return;
        }
        Keep(stream);  // the stream keeps to its jump
    }
    const int64_t step = ps::TimeStep(stream.last, time);
    if (step > kMostStepForward || step < -kMostStepBack) {
        stream.suspect = true;
        stream.suspectTime = time;
        stream.suspectHeld = false;
        stream.suspectAt = at;
        return;
    }
    stream.last = time;
}

void TimeStampMender::Scan() {
    for (size_t at = 0; at < taken_.size(); at += kDvdSectorBytes) {
        unsigned char* pack = taken_.data() + at;
        const size_t size = std::min<size_t>(kDvdSectorBytes, taken_.size() - at);
        ps::ForEachPacket(pack, size, [&](const ps::Packet& packet) {
            const unsigned id = MendedStream(packet);
            if (id == 0) return true;
            const ps::PesTimes times = ps::ReadPesTimes(packet.start, packet.available);
            if (!times.hasPts) return true;
            // A decoding time lies a few pictures before its presentation.
            const bool whole =
                times.markersSet && (!times.hasDts || (ps::TimeStep(times.dts, times.pts) >= 0 &&
                                                       ps::TimeStep(times.dts, times.pts) <= kMostStepBack));
            Stamp(id, at + static_cast<size_t>(packet.start - pack), times.pts, whole);
            return true;
        });
    }
}

void TimeStampMender::Take(std::vector<unsigned char> block) {
    taken_ = std::move(block);
    Scan();
    if (holding_) {
        // What the block after it did not tell stays as it is.
        for (Stream& stream : streams_) {
            if (stream.suspect && stream.suspectHeld) Keep(stream);
        }
        ready_ = std::move(held_);
        readyThere_ = true;
    }
    held_ = std::move(taken_);
    taken_.clear();
    holding_ = true;
    for (Stream& stream : streams_) stream.suspectHeld = stream.suspectHeld || stream.suspect;
}

std::vector<unsigned char> TimeStampMender::TakeReady() {
    readyThere_ = false;
    return std::move(ready_);
}

void TimeStampMender::Finish() {
    if (!holding_) return;
    for (Stream& stream : streams_) {
        if (stream.suspect) Keep(stream);
    }
    ready_ = std::move(held_);
    readyThere_ = true;
    holding_ = false;
}

TimeStampGuard::TimeStampGuard(std::unique_ptr<BlockSource> source) : source_(std::move(source)) {}

BlockSource::Step TimeStampGuard::ReadNext(std::vector<unsigned char>& buffer) {
    for (;;) {
        if (mender_.HasReady()) {
            buffer = mender_.TakeReady();
            return Step::Data;
        }
        if (ended_) {
            buffer.clear();
            return last_;
        }
        const Step step = source_->ReadNext(buffer);
        if (step == Step::Data) {
            mender_.Take(std::move(buffer));
            buffer = std::vector<unsigned char>();
            continue;
        }
        ended_ = true;
        last_ = step;
        mender_.Finish();
    }
}

FileBlockSource::FileBlockSource(const std::wstring& path)
    : file_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {}

BlockSource::Step FileBlockSource::ReadNext(std::vector<unsigned char>& buffer) {
    buffer.resize(static_cast<size_t>(kBlockSectors) * kDvdSectorBytes);
    DWORD read = 0;
    if (!file_ || !::ReadFile(file_.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
        buffer.clear();
        return Step::Failed;
    }
    buffer.resize(read);
    bytesRead_ += read;
    return read > 0 ? Step::Data : Step::End;
}
