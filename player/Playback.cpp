#include "Playback.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace player {

SystemClock::SystemClock() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    frequency_ = static_cast<double>(f.QuadPart);
}

double SystemClock::Now() const {
    return running_ ? base_ + static_cast<double>(Ticks() - start_) / frequency_ : base_;
}

void SystemClock::Set(double seconds) {
    base_ = seconds;
    start_ = Ticks();
}

void SystemClock::Run(bool running) {
    if (running == running_) return;
    Set(Now());
    running_ = running;
}

long long SystemClock::Ticks() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// ---------------------------------------------------------------------------

Playback::Playback(const std::wstring& ffmpeg, const std::wstring& clip, int audioStreamId, HANDLE wake)
    : video_(job_, ffmpeg, clip, wake), audio_(wake) {
    // The video decoder is starting on its own thread meanwhile; the sound's
    // starts alongside it once there is a device to play it on.
    if (!audio_.Opened()) return;
    audioProc_ = StartDecoder(job_, ffmpeg, AudioCommandLine(ffmpeg, clip, audioStreamId), false);
    if (audioProc_.Started()) audio_.Play(std::move(audioProc_.output));
}

Playback::~Playback() {
    // The decoders end first, so that the threads reading their pipes see
    // the pipes end.
    job_.TerminateAll(1);
    if (audioProc_.Started()) TerminateProcess(audioProc_.process.Get(), 1);
}

std::optional<ClipInfo> Playback::WaitForDescription(DWORD timeoutMs) {
    info_ = video_.WaitForDescription(timeoutMs);
    return info_;
}

Playback::Step Playback::Advance(std::vector<uint8_t>& frame) {
    Step step;
    if (!started_) {
        // The first picture shows as soon as it is there; the clock starts
        // once the sound is ready as well.
        if (shown_ == 0) {
            if (video_.Pop(frame)) {
                step.newFrame = true;
                shown_ = next_ = 1;
            } else if (video_.Finished()) {
                step.failed = true;
            }
        }
        if (shown_ > 0 && SoundReady()) {
            started_ = true;
            clock_.Set(0);
            clock_.Run(!paused_);
            if (!paused_) audio_.Start();
        }
        return step;
    }
    if (paused_) return step;
    double now = Clock();
    while (video_.FrameWaiting() && DueTime(next_) <= now) {
        if (step.newFrame) ++dropped_;
        video_.Pop(frame);
        ++next_;
        step.newFrame = true;
    }
    if (step.newFrame) ++shown_;
    step.ended = video_.Finished();
    // With no frame decoded yet the decoder's signal ends the wait.
    if (video_.FrameWaiting()) {
        double until = DueTime(next_) - now;
        step.waitMs = static_cast<DWORD>(std::max(1.0, std::min(50.0, std::ceil(until * 1000))));
    }
    return step;
}

void Playback::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (!started_) return;
    clock_.Run(!paused);
    if (paused) audio_.Pause();
    else audio_.Resume();
}

bool Playback::SoundReady() const { return !audio_.Opened() || !audioProc_.Started() || audio_.Ready(); }

// Frame n is due n frame durations after the start.
double Playback::DueTime(long long frameIndex) const {
    return static_cast<double>(frameIndex) * info_->rate.den / info_->rate.num;
}

// The sound's position while sound is playing, else the system clock, which
// follows the sound so that it goes on from where the sound ended.
double Playback::Clock() {
    if (audio_.HasSound() && !audio_.Finished()) {
        double t = audio_.Position();
        clock_.Set(t);
        return t;
    }
    return clock_.Now();
}

}  // namespace player
