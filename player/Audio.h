// Sound through waveOut: the sound decoder's PCM (16-bit stereo, 48 kHz)
// played on the default device, whose position is the playback clock.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "Handle.h"

namespace player {

// Where the sound comes from.
class PcmSource {
public:
    virtual ~PcmSource() = default;
    // Fills `data` with the next PCM, waiting for it; fewer bytes only at
    // the end of the sound, none once it has ended.
    virtual size_t Read(uint8_t* data, size_t size) = 0;
};

struct WaveOutTraits {
    using Type = HWAVEOUT;
    static Type None() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static void Close(Type h) {
        waveOutReset(h);
        waveOutClose(h);
    }
};
using WaveOutHandle = UniqueHandle<WaveOutTraits>;

class AudioOutput {
public:
    // Opens the default device, held paused until Start(). `wake` is set
    // when enough sound is queued to start and when the sound has ended.
    explicit AudioOutput(HANDLE wake);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // False when there is no device to play on.
    bool Opened() const { return static_cast<bool>(device_); }

    // Queues the source's PCM, read on a worker thread, until it ends. The
    // source must outlive this object, and a Read that waits must be ended
    // before this object is destroyed.
    void Play(PcmSource& source);

    // Enough is queued to start, or the stream has ended (perhaps empty).
    bool Ready() const { return ready_; }
    // Some sound has come.
    bool HasSound() const { return hasSound_; }
    // The stream has ended and all of it has been played.
    bool Finished() const { return finished_; }

    void Start();
    void Pause();
    void Resume();
    // Seconds of sound played since Start().
    double Position();

private:
    static constexpr size_t kBlockCount = 10;
    static constexpr size_t kBlockBytes = 48000 * 4 / 25;  // 40 ms each

    struct Block {
        std::vector<uint8_t> data;
        WAVEHDR header{};
        bool queued = false;
    };

    void Feed();
    bool WaitUntilPlayed(Block& block);

    HANDLE wake_;
    OwnedHandle blockDone_;
    WaveOutHandle device_;
    PcmSource* source_ = nullptr;
    std::array<Block, kBlockCount> blocks_;
    std::thread feeder_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ready_{false};
    std::atomic<bool> hasSound_{false};
    std::atomic<bool> finished_{false};
    uint64_t positionBase_ = 0;  // for the 32-bit byte count wrapping around
    DWORD lastPosition_ = 0;
};

}  // namespace player
