// The captions of one subpicture stream, burned into the picture: decoded
// by FFmpeg's subtitle decoder as the reader comes to their packets (a disc
// carries them ahead of the pictures they go with), held while they show,
// and drawn into each picture that is due while they do.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Media.h"

namespace player {

class Captions {
public:
    // `palette` is the subtitle decoder's palette text (the title's colours
    // from the disc, "rrggbb,..."; empty: the decoder guesses colours);
    // with `forcedOnly` only the captions the disc marks forced show.
    // `origin` is the start of the clip's timeline, in microseconds.
    Captions(std::string palette, bool forcedOnly, int64_t origin);
    Captions(const Captions&) = delete;
    Captions& operator=(const Captions&) = delete;

    // Decodes a packet of the stream, its times on the clip's timeline
    // (mended as the picture's). A packet that cannot be decoded is passed
    // over.
    void Decode(const AVStream* stream, AVPacket* packet);

    // Draws the captions showing at `time` (microseconds of the clip's
    // timeline) into a top-down BGRA picture of the size given, and lets go
    // of those that have ended by then. Pictures come in time order.
    void Burn(uint8_t* pixels, int width, int height, int64_t time);

private:
    struct Caption {
        int64_t start = 0;
        int64_t end = INT64_MAX;  // INT64_MAX: until the next caption
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<uint32_t> colours;  // 0xAARRGGBB, row by row
    };

    bool OpenDecoder(const AVStream* stream);
    void Add(Caption caption);

    const std::string palette_;
    const bool forcedOnly_;
    const int64_t origin_;
    CodecContextPtr codec_;  // made at the stream's first packet
    bool failed_ = false;    // the decoder could not be made

    mutable std::mutex mutex_;
    std::deque<Caption> held_;  // in order of their start
};

}  // namespace player
