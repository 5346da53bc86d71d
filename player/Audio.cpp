#include "Audio.h"

#include <utility>

#include "Decoder.h"
#include "PlayerRoutines.h"

namespace player {

namespace {

// The device sets WHDR_DONE from its own thread.
bool IsDone(const WAVEHDR& header) {
    MemoryBarrier();
    return (*static_cast<const volatile DWORD*>(&header.dwFlags) & WHDR_DONE) != 0;
}

}  // namespace

AudioOutput::AudioOutput(HANDLE wake) : wake_(wake), blockDone_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    if (!blockDone_) return;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = AudioChannels;
    format.nSamplesPerSec = AudioRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = AudioBytesPerFrame;
    format.nAvgBytesPerSec = AudioRate * AudioBytesPerFrame;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(blockDone_.get()), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR)
        return;
    device_.reset(device);
    // Nothing plays until the picture is ready too.
    waveOutPause(device_.get());
    for (Block& block : blocks_) block.data.resize(BlockBytes);
}

AudioOutput::~AudioOutput() {
    stopping_ = true;
    if (blockDone_) SetEvent(blockDone_.get());
    if (feeder_.joinable()) feeder_.join();
    if (!device_) return;
    waveOutReset(device_.get());
    for (Block& block : blocks_)
        if (block.queued) waveOutUnprepareHeader(device_.get(), &block.header, sizeof(block.header));
}

void AudioOutput::Play(OwnedHandle pipe) {
    if (!device_ || feeder_.joinable()) return;
    pipe_ = std::move(pipe);
    feeder_ = std::thread([this] { Feed(); });
}

// Waits until the device is done with the block and takes it back; false
// when the player is stopping.
bool AudioOutput::WaitUntilPlayed(Block& block) {
    while (block.queued) {
        if (IsDone(block.header)) {
            waveOutUnprepareHeader(device_.get(), &block.header, sizeof(block.header));
            block.queued = false;
            break;
        }
        if (stopping_) return false;
        WaitForSingleObject(blockDone_.get(), 50);
    }
    return !stopping_;
}

void AudioOutput::Feed() {
    size_t queuedAtStart = 0;
    for (size_t next = 0;; next = (next + 1) % BlockCount) {
        Block& block = blocks_[next];
        if (!WaitUntilPlayed(block)) return;
        size_t got = ReadFull(pipe_.get(), block.data.data(), BlockBytes);
        got -= got % AudioBytesPerFrame;
        if (got == 0) break;
        block.header = WAVEHDR{};
        block.header.lpData = reinterpret_cast<LPSTR>(block.data.data());
        block.header.dwBufferLength = static_cast<DWORD>(got);
        if (waveOutPrepareHeader(device_.get(), &block.header, sizeof(block.header)) != MMSYSERR_NOERROR) break;
        if (waveOutWrite(device_.get(), &block.header, sizeof(block.header)) != MMSYSERR_NOERROR) {
            waveOutUnprepareHeader(device_.get(), &block.header, sizeof(block.header));
            break;
        }
        block.queued = true;
        hasSound_ = true;
        if (!ready_ && ++queuedAtStart == BlockCount) {
            ready_ = true;
            SetEvent(wake_);
        }
        if (got < BlockBytes) break;
    }
    ready_ = true;
    SetEvent(wake_);
    for (Block& block : blocks_)
        if (!WaitUntilPlayed(block)) return;
    finished_ = true;
    SetEvent(wake_);
}

void AudioOutput::Start() {
    if (device_) waveOutRestart(device_.get());
}

void AudioOutput::Pause() {
    if (device_) waveOutPause(device_.get());
}

void AudioOutput::Resume() {
    if (device_) waveOutRestart(device_.get());
}

double AudioOutput::Position() {
    if (!device_) return 0;
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(device_.get(), &time, sizeof(time)) != MMSYSERR_NOERROR) return 0;
    switch (time.wType) {
    case TIME_SAMPLES:
        return static_cast<double>(time.u.sample) / AudioRate;
    case TIME_MS:
        return time.u.ms / 1000.0;
    case TIME_BYTES:
        if (time.u.cb < lastPosition_) positionBase_ += uint64_t(1) << 32;
        lastPosition_ = time.u.cb;
        return static_cast<double>(positionBase_ + time.u.cb) / (AudioRate * AudioBytesPerFrame);
    default:
        return 0;
    }
}

}  // namespace player
