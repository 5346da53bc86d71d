/*
 * Plays PCM through waveOut from a feeder thread that goes round a ring of blocks. The device is
 * opened paused; Play starts the thread, which sets wake_ once the whole ring is queued or the
 * sound has ended sooner, and Start then lets it be heard. Each block is taken back and refilled
 * after the device has played it, and wake_ is set again when the last one is done. If the device
 * cannot be opened, the public methods do nothing and Position stays 0.
 */
#include "Audio.h"

#include "PlayerRoutines.h"

namespace player {

namespace {

// The device sets WHDR_DONE from its own thread.
bool IsDone(const WAVEHDR& header) {
    // The flag changes outside this thread, so it must be read from memory each time.
    MemoryBarrier();
    return (*static_cast<const volatile DWORD*>(&header.dwFlags) & WHDR_DONE) != 0;
}

}  // namespace

AudioOutput::AudioOutput(HANDLE wake) : wake_(wake), blockDone_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    if (!blockDone_) return;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kAudioChannels;
    format.nSamplesPerSec = kAudioRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = kAudioBytesPerFrame;
    format.nAvgBytesPerSec = kAudioRate * kAudioBytesPerFrame;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(blockDone_.Get()), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR)
        return;
    device_.Reset(device);
    // Nothing plays until the picture is ready too.
    waveOutPause(device_.Get());
    // Sized once, here: queued headers point into these buffers, so they must not be reallocated.
    for (Block& block : blocks_) block.data.resize(kBlockBytes);
}

AudioOutput::~AudioOutput() {
    // The order matters: the flag is set before the event, so the woken feeder sees it; the feeder
    // is joined before the reset, so it can queue nothing afterwards; and the reset makes the
    // device return its blocks, which cannot be unprepared while queued.
    stopping_ = true;
    if (blockDone_) SetEvent(blockDone_.Get());
    if (feeder_.joinable()) feeder_.join();
    if (!device_) return;
    waveOutReset(device_.Get());
    for (Block& block : blocks_)
        if (block.queued) waveOutUnprepareHeader(device_.Get(), &block.header, sizeof(block.header));
}

void AudioOutput::Play(PcmSource& source) {
    // Only the first call takes effect, as the thread stays joinable after the sound ends. The
    // source is kept by pointer and must outlive the thread.
    if (!device_ || feeder_.joinable()) return;
    source_ = &source;
    feeder_ = std::thread([this] { Feed(); });
}

// Waits until the device is done with the block and takes it back; false
// when the player is stopping.
bool AudioOutput::WaitUntilPlayed(Block& block) {
    while (block.queued) {
        if (IsDone(block.header)) {
            waveOutUnprepareHeader(device_.Get(), &block.header, sizeof(block.header));
            block.queued = false;
            break;
        }
        if (stopping_) return false;
        // The event does not tell which block is done, so the loop checks the header again. The
        // timeout limits the wait if a signal was used up earlier.
        WaitForSingleObject(blockDone_.Get(), 50);
    }
    return !stopping_;
}

void AudioOutput::Feed() {
    size_t queuedAtStart = 0;
    for (size_t next = 0;; next = (next + 1) % kBlockCount) {
        Block& block = blocks_[next];
        if (!WaitUntilPlayed(block)) return;
        size_t got = source_->Read(block.data.data(), kBlockBytes);
        // Drops a trailing part of a frame: with 4-byte frames, 4099 bytes become 4096.
        got -= got % kAudioBytesPerFrame;
        if (got == 0) break;
        block.header = WAVEHDR{};
        block.header.lpData = reinterpret_cast<LPSTR>(block.data.data());
        block.header.dwBufferLength = static_cast<DWORD>(got);
        if (waveOutPrepareHeader(device_.Get(), &block.header, sizeof(block.header)) != MMSYSERR_NOERROR) break;
        if (waveOutWrite(device_.Get(), &block.header, sizeof(block.header)) != MMSYSERR_NOERROR) {
            waveOutUnprepareHeader(device_.Get(), &block.header, sizeof(block.header));
            break;
        }
        block.queued = true;
        hasSound_ = true;
        // Signalled before the next wait, because the paused device returns no block until Start
        // is called.
        if (!ready_ && ++queuedAtStart == kBlockCount) {
            ready_ = true;
            SetEvent(wake_);
        }
        // A short read counts as the end, so the source must fill whole blocks until then.
        if (got < kBlockBytes) break;
    }
    // Sound shorter than the ring, or a device error, must also release whoever waits for
    // readiness.
    ready_ = true;
    SetEvent(wake_);
    for (Block& block : blocks_)
        if (!WaitUntilPlayed(block)) return;
    finished_ = true;
    SetEvent(wake_);
}

void AudioOutput::Start() {
    if (device_) waveOutRestart(device_.Get());
}

void AudioOutput::Pause() {
    if (device_) waveOutPause(device_.Get());
}

void AudioOutput::Resume() {
    if (device_) waveOutRestart(device_.Get());
}

double AudioOutput::Position() {
    if (!device_) return 0;
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(device_.Get(), &time, sizeof(time)) != MMSYSERR_NOERROR) return 0;
    // The device may answer in another unit than the one asked for.
    switch (time.wType) {
    case TIME_SAMPLES:
        return static_cast<double>(time.u.sample) / kAudioRate;
    case TIME_MS:
        return time.u.ms / 1000.0;
    case TIME_BYTES:
        // The byte count has 32 bits, so a smaller reading than the last means it wrapped. At
        // 192000 bytes a second that takes about 6.2 hours; Position must be called at least once
        // in each such span.
        if (time.u.cb < lastPosition_) positionBase_ += uint64_t(1) << 32;
        lastPosition_ = time.u.cb;
        return static_cast<double>(positionBase_ + time.u.cb) / (kAudioRate * kAudioBytesPerFrame);
    default:
        return 0;
    }
}

}  // namespace player
