// One run of a clip from its start: the decoders in their job, the sound,
// the clock, and which frame is due when.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Audio.h"
#include "Decoder.h"
#include "PlayerRoutines.h"

namespace player {

// Seconds of playing time by the system clock, standing still while paused.
class SystemClock {
public:
    SystemClock();
    double Now() const;
    void Set(double seconds);
    void Run(bool running);

private:
    static long long Ticks();
    double frequency_ = 1;
    double base_ = 0;
    long long start_ = 0;
    bool running_ = false;
};

class Playback {
public:
    // Starts the decoders (the sound's only when there is a device to play
    // it on), the video decoder first. `audioStreamId` is the program
    // stream id of the sound to play, below 0 for the one the converter
    // takes. `wake` is set whenever there is something new to look at.
    Playback(const std::wstring& ffmpeg, const std::wstring& clip, int audioStreamId, HANDLE wake);
    // Ends the decoders.
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // How long ffmpeg may take to describe the clip: a slow drive spinning
    // up.
    static constexpr DWORD kDescriptionTimeoutMs = 30000;

    // The clip's description from the video decoder, waited for up to the
    // time given; nothing when the clip cannot be played, Failure() then
    // says why, or when the time is up before the decoder has answered.
    std::optional<ClipInfo> WaitForDescription(DWORD timeoutMs = kDescriptionTimeoutMs);
    bool Described() const { return video_.Described(); }
    std::wstring Failure() const { return video_.Failure(); }

    struct Step {
        bool newFrame = false;  // `frame` holds a new picture to show
        bool failed = false;    // not one frame could be decoded
        bool ended = false;     // every frame has been shown
        DWORD waitMs = 50;      // when to look again at the latest
    };

    // Moves the frame that is due into `frame`, skipping those that are late.
    Step Advance(std::vector<uint8_t>& frame);
    void SetPaused(bool paused);

    bool Started() const { return started_; }
    bool WithSound() const { return audio_.HasSound(); }
    long long Shown() const { return shown_; }
    long long Dropped() const { return dropped_; }
    // Seconds of the clip played so far.
    double MediaTime() { return started_ ? Clock() : 0; }

private:
    bool SoundReady() const;
    double DueTime(long long frameIndex) const;
    double Clock();

    KillOnCloseJob job_;
    // Made in this order: the video decoder, which the first picture waits
    // for, is the first to start.
    VideoDecoder video_;
    ChildProcess audioProc_;
    AudioOutput audio_;
    std::optional<ClipInfo> info_;
    SystemClock clock_;
    bool started_ = false;
    bool paused_ = false;
    long long next_ = 0;  // index of the next frame to show
    long long shown_ = 0;
    long long dropped_ = 0;
};

}  // namespace player
