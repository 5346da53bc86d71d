// One run of a clip from its start: the thread that opens and reads it,
// the two decoders it feeds and the captions it burns in, the sound output, the clock, and which
// picture is due when.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Audio.h"
#include "Captions.h"
#include "Input.h"
#include "Packets.h"
#include "PlayerRoutines.h"
#include "SoundDecoder.h"
#include "VideoDecoder.h"

namespace player {

// Milliseconds since the process was created, and of processor time it
// has taken so far: the timing lines of the benchmark.
double ProcessMilliseconds();
double ProcessCpuMilliseconds();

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
    // Starts reading the source on a thread of its own, which opens it and
    // starts the decoders; the sound device is opened on another once the
    // first picture is there, and the sound plays once both are open.
    // `soundStreamId` is the program stream id of the sound to play, below
    // 0 for the one the converter takes. `wake` is set whenever there is
    // something new to look at.
    Playback(PlaySource source, int soundStreamId, HANDLE wake);
    // Ends the reading and the decoders.
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // How long opening the source may take: a slow drive spinning up.
    static constexpr DWORD kDescriptionTimeoutMs = 30000;

    // The clip's description, waited for up to the time given; nothing when
    // the clip cannot be played, Failure() then says why, or when the time
    // is up before it has been opened.
    std::optional<ClipInfo> WaitForDescription(DWORD timeoutMs = kDescriptionTimeoutMs);
    // The source has been opened, or could not be.
    bool Described() const;
    std::wstring Failure() const;

    struct Step {
        bool newFrame = false;  // `frame` holds a new picture to show
        bool failed = false;    // not one picture could be decoded
        bool ended = false;     // every picture has been shown
        DWORD waitMs = 50;      // when to look again at the latest
    };

    // Moves the picture that is due into `frame`, skipping those that are
    // late.
    Step Advance(std::vector<uint8_t>& frame);
    void SetPaused(bool paused);

    bool Started() const { return started_; }
    bool WithSound() const { return soundDecided_ && audio_ && audio_->HasSound(); }
    long long Shown() const { return shown_; }
    long long Dropped() const { return dropped_; }
    // When (ProcessMilliseconds) the sound device and the source were
    // opened, or found not to be; 0 before.
    double DeviceOpenedAt() const { return deviceOpenedAt_; }
    double SourceOpenedAt() const { return sourceOpenedAt_; }
    // Seconds of the clip played so far.
    double MediaTime() { return started_ ? Clock() : 0; }

private:
    void Read();
    void OpenDevice();
    // Once the source and the device are both open (or found not to be),
    // under the lock: the sound plays, or its packets are dropped.
    void DecideSound();
    bool PopInto(std::vector<uint8_t>& frame);
    bool SoundReady() const;
    double Clock();

    const PlaySource source_;
    const int soundStreamId_;
    HANDLE wake_;
    PacketQueues packets_;
    std::atomic<bool> stop_{false};

    // Set up by the reading thread once the source is open, under the lock;
    // used by the caller once it is described.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool audioTried_ = false;
    std::atomic<bool> soundDecided_{false};
    std::atomic<double> deviceOpenedAt_{0};
    std::atomic<double> sourceOpenedAt_{0};
    bool described_ = false;
    std::optional<ClipInfo> info_;
    std::wstring failure_;
    std::unique_ptr<AudioOutput> audio_;
    std::unique_ptr<SoundDecoder> sound_;
    std::unique_ptr<Captions> captions_;  // burned in by the picture's decoder
    std::unique_ptr<VideoDecoder> video_;
    std::thread reader_;
    std::thread deviceOpener_;

    bool playable_ = false;  // described as playable, as the caller has seen
    Picture current_;
    SystemClock clock_;
    bool started_ = false;
    bool paused_ = false;
    long long shown_ = 0;
    long long dropped_ = 0;
};

}  // namespace player
