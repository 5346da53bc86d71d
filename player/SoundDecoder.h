// The sound's decoder: decodes the chosen sound track's packets as the
// sound output asks for more, on the output's own thread, through the
// sound filters into 16-bit stereo PCM at 48 kHz whose sample count runs
// with the clip's timeline from its start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Audio.h"
#include "Media.h"
#include "Packets.h"

namespace player {

class SoundDecoder : public PcmSource {
public:
    // Decodes the stream's packets from the queues; `origin` is the start
    // of the clip's timeline (microseconds).
    SoundDecoder(const AVStream* stream, int64_t origin, PacketQueues& packets);
    ~SoundDecoder() override;
    SoundDecoder(const SoundDecoder&) = delete;
    SoundDecoder& operator=(const SoundDecoder&) = delete;

    size_t Read(uint8_t* data, size_t size) override;

private:
    // Decodes until some sound has come out of the filters; false at the
    // end (or when stopping).
    bool DecodeMore();
    // Passes a decoded frame (null: the end) through the filters and keeps
    // what comes out.
    void Filter(AVFrame* frame);
    bool MakeFilters(const AVFrame* frame);

    PacketQueues& packets_;
    const int64_t origin_;
    const AVRational timeBase_;
    CodecContextPtr codec_;
    PacketPtr packet_;
    FramePtr decoded_;
    FramePtr filtered_;
    FilterGraphPtr filters_;
    AVFilterContext* filterIn_ = nullptr;
    AVFilterContext* filterOut_ = nullptr;
    int filterRate_ = 0, filterFormat_ = -1;
    AVChannelLayout filterLayout_{};
    long long samplesOut_ = 0;  // what the filters have given, in samples at 48 kHz
    std::vector<uint8_t> pending_;
    size_t pendingAt_ = 0;
    bool ended_ = false;
};

}  // namespace player
