#include "Playback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace player {

namespace {

unsigned long long Ticks(const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace

double ProcessMilliseconds() {
    FILETIME created, exited, kernel, user, now;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimeAsFileTime(&now);
    return static_cast<double>(Ticks(now) - Ticks(created)) / 10000.0;
}

double ProcessCpuMilliseconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return static_cast<double>(Ticks(kernel) + Ticks(user)) / 10000.0;
}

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
Playback::Playback(PlaySource source, int soundStreamId, HANDLE wake)
    : source_(std::move(source)), soundStreamId_(soundStreamId), wake_(wake) {
    reader_ = std::thread([this] { Read(); });
}

Playback::~Playback() {
    // Every wait on the packets ends, then each thread in turn.
    stop_ = true;
    packets_.Stop();
    if (reader_.joinable()) reader_.join();
    if (deviceOpener_.joinable()) deviceOpener_.join();
    audio_.reset();
    video_.reset();
    sound_.reset();
    captions_.reset();
}

// Opening the sound device takes a while, on a machine without sound some
// seconds under Wine, which holds its loader's lock meanwhile: no thread
// can start until it is done, not the decoders' nor the filters'. So it is
// opened once the first picture is there, and the sound starts when it is.
void Playback::OpenDevice() {
    auto audio = std::make_unique<AudioOutput>(wake_);
    deviceOpenedAt_ = ProcessMilliseconds();
    std::lock_guard<std::mutex> lock(mutex_);
    audio_ = std::move(audio);
    audioTried_ = true;
    DecideSound();
}

void Playback::DecideSound() {
    if (!audioTried_ || !described_ || soundDecided_) return;
    if (sound_ && audio_->Opened()) audio_->Play(*sound_);
    else packets_.Drop(PacketQueues::kSound);
    soundDecided_ = true;
    SetEvent(wake_);
}

void Playback::Read() {
    MediaInput input;
    std::wstring reason;
    const bool opened = input.Open(source_, soundStreamId_, stop_, reason);
    sourceOpenedAt_ = ProcessMilliseconds();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (opened) {
            const int64_t origin = input.Origin();
            if (source_.captionStreamId >= 0)
                captions_ = std::make_unique<Captions>(source_.captionPalette, source_.forcedCaptionsOnly, origin);
            video_ = std::make_unique<VideoDecoder>(input.Picture(), origin, input.Description(), packets_, wake_,
                                                    captions_.get());
            // Its packets are held from the start until the device is
            // known to play them.
            if (input.Sound()) sound_ = std::make_unique<SoundDecoder>(input.Sound(), origin, packets_);
            info_ = input.Description();
        } else {
            failure_ = reason;
        }
        described_ = true;
        DecideSound();
    }
    changed_.notify_all();
    SetEvent(wake_);
    if (!opened) return;

    // The one reader of the source: each packet goes to its decoder; the
    // captions, few and small, are decoded here, ahead of their pictures.
    PacketPtr packet(av_packet_alloc());
    while (packet && !stop_) {
        const PacketKind kind = input.ReadPacket(packet.get());
        if (kind == PacketKind::End) break;
        if (kind == PacketKind::Caption) {
            if (captions_) captions_->Decode(input.CaptionStream(), packet.get());
            av_packet_unref(packet.get());
        } else if (!packets_.Put(kind == PacketKind::Picture ? PacketQueues::kPicture : PacketQueues::kSound,
                                 packet.get())) {
            break;
        }
    }
    packets_.End();
}

std::optional<ClipInfo> Playback::WaitForDescription(DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return described_; });
    playable_ = info_.has_value();
    return info_;
}

bool Playback::Described() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return described_;
}

std::wstring Playback::Failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!described_) return L"the decoder did not answer in time";
    if (info_) return L"its pictures could not be decoded";
    return failure_;
}

bool Playback::PopInto(std::vector<uint8_t>& frame) {
    // The picture shown so far gives its buffer back for a later one.
    std::swap(current_.pixels, frame);
    const bool popped = video_->Pop(current_);
    std::swap(current_.pixels, frame);
    return popped;
}

Playback::Step Playback::Advance(std::vector<uint8_t>& frame) {
    Step step;
    if (!playable_) return step;
    if (!started_) {
        // The first picture shows as soon as it is there; the clock starts
        // once the sound is ready as well.
        if (shown_ == 0) {
            if (PopInto(frame)) {
                step.newFrame = true;
                shown_ = 1;
                packets_.Started();
                deviceOpener_ = std::thread([this] { OpenDevice(); });
            } else if (video_->Finished()) {
                step.failed = true;
            }
        }
        if (shown_ > 0 && SoundReady()) {
            started_ = true;
            clock_.Set(0);
            clock_.Run(!paused_);
            if (!paused_) audio_->Start();
        }
        return step;
    }
    if (paused_) return step;
    const double now = Clock();
    double due = 0;
    while (video_->NextTime(due) && due <= now) {
        if (step.newFrame) ++dropped_;
        PopInto(frame);
        step.newFrame = true;
    }
    if (step.newFrame) ++shown_;
    step.ended = video_->Finished();
    // With no picture decoded yet the decoder's signal ends the wait.
    if (video_->NextTime(due)) {
        step.waitMs = static_cast<DWORD>(std::max(1.0, std::min(50.0, std::ceil((due - now) * 1000))));
    }
    return step;
}

void Playback::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (!started_) return;
    clock_.Run(!paused);
    if (paused) audio_->Pause();
    else audio_->Resume();
}

bool Playback::SoundReady() const {
    return soundDecided_ && (!audio_->Opened() || !sound_ || audio_->Ready());
}

// The sound's position while sound is playing, else the system clock, which
// follows the sound so that it goes on from where the sound ended.
double Playback::Clock() {
    if (audio_->HasSound() && !audio_->Finished()) {
        const double t = audio_->Position();
        clock_.Set(t);
        return t;
    }
    return clock_.Now();
}

}  // namespace player
