// How long the video of an MPEG program stream lasts, measured from the
// bytes themselves: the presentation times of the video stream's packets,
// read as the bytes go by. What a DVD's tables declare for a title can be
// wrong; the times of what was actually fed cannot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the pack and PES headers of an MPEG-2 program stream fed to it in
// pieces of any size, and keeps the span of presentation times (PTS) of
// the video stream 0xE0. The times of a title may start again at a cell
// boundary (a new VOB id), or jump; the span is the sum of the runs
// between such breaks, each from its first to its last picture plus one
// picture's time, the way the converter joins them. PTS wrap at 2^33.
class VideoSpanMeter {
public:
    // The next bytes of the stream.
    void Feed(const unsigned char* data, size_t size);

    // Whether any video presentation time was seen.
    bool Known() const { return started_; }
    // The seconds of video seen so far; 0 when none.
    double Seconds() const;

    // Times are in 90 kHz ticks.
    static constexpr int64_t kTicksPerSecond = 90000;
    // A step back by more than this ends a run (pictures out of order
    // within a group step back by a few frames only).
    static constexpr int64_t kMostStepBack = kTicksPerSecond;
    // A step forward by more than this ends a run: the converter treats a
    // larger jump in a program stream as a new start of its times.
    static constexpr int64_t kMostStepForward = 10 * kTicksPerSecond;

private:
    // Reads what units it can from data; returns the bytes used.
    size_t Parse(const unsigned char* data, size_t size);
    void VideoPacket(const unsigned char* packet, size_t available, size_t total);
    void AddTime(int64_t pts);

    std::string carry_;  // the bytes of a unit's start that came without its end
    uint64_t skip_ = 0;                 // payload still to pass over
    bool started_ = false;
    int64_t lastRaw_ = 0;       // the last PTS as read (33 bits)
    int64_t lastUnwrapped_ = 0; // the same on a line that does not wrap
    int64_t runFirst_ = 0;      // the current run's earliest and latest time
    int64_t runLast_ = 0;
    int64_t closedTicks_ = 0;   // the runs before it
    int closedRuns_ = 0;
    int64_t frameTicks_ = 0;    // one picture's time, from the sequence header; 0 unknown
};
