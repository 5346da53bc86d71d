/*
 * Runs ffmpeg as a child process and turns its two output pipes into a clip description and a
 * queue of frames. One thread starts it and reads its messages to the end; the other waits for the
 * description, which gives the frame size, then reads frames until the output ends. Pop takes
 * frames and so makes room for more. Queue, flags and messages share one mutex; changed_ wakes
 * waiting threads, the wake event the player's loop.
 */
#include "Decoder.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "Text.h"
#include "TitleSource.h"

namespace player {

ChildProcess StartDecoder(const KillOnCloseJob& job, const std::wstring& ffmpeg, const std::wstring& commandLine,
                          bool wantMessages) {
    LaunchOptions options;
    options.application = ffmpeg;
    // A title of a disc comes on standard input, from a feed of its own.
    OwnedHandle titleFeed = StartTitleFeed();
    options.input = titleFeed ? ChildStream::kFile : ChildStream::kNul;
    options.inputFile = titleFeed.Get();
    options.output = ChildStream::kPipe;
    options.errors = wantMessages ? ChildStream::kPipe : ChildStream::kNul;
    options.noConsole = true;
    // Inside a job that allows no other (before Windows 8) the assignment
    // fails; the decoder then still ends with the player's own job.
    options.job = &job;
    return StartChild(commandLine, options);
}

size_t ReadFull(HANDLE pipe, uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        // A pipe may give less than asked, hence the loop. At most 1 MiB is asked for at once, so
        // a 720x576 frame of 1,658,880 bytes takes at least two reads.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1 << 20));
        DWORD got = 0;
        if (!ReadFile(pipe, data + done, chunk, &got, nullptr) || got == 0) break;
        done += got;
    }
    return done;
}

// ---------------------------------------------------------------------------

VideoDecoder::VideoDecoder(const KillOnCloseJob& job, const std::wstring& ffmpeg, const std::wstring& clip, HANDLE wake)
    : wake_(wake) {
    // Starting ffmpeg takes a while (a large program to load); the caller
    // goes on meanwhile.
    messageThread_ = std::thread([this, &job, ffmpeg, clip] {
        // The job is captured by reference and must outlive the start of ffmpeg; the two strings
        // are copied.
        if (Start(job, ffmpeg, clip)) ReadMessages();
    });
    frameThread_ = std::thread([this] { ReadFrames(); });
}

VideoDecoder::~VideoDecoder() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock Start takes to store the process: either the process is found here,
        // or Start finds this flag and ends it.
        stopping_ = true;
        // Its pipes end with it, which lets the reading threads return. One
        // still being started is ended once it is.
        if (proc_.Started()) TerminateProcess(proc_.process.Get(), 1);
    }
    changed_.notify_all();
    if (frameThread_.joinable()) frameThread_.join();
    if (messageThread_.joinable()) messageThread_.join();
}

bool VideoDecoder::Start(const KillOnCloseJob& job, const std::wstring& ffmpeg, const std::wstring& clip) {
    // Done before taking the lock, so that a slow start does not block the other methods.
    ChildProcess started = StartDecoder(job, ffmpeg, VideoCommandLine(ffmpeg, clip), true);
    std::lock_guard<std::mutex> lock(mutex_);
    proc_ = std::move(started);
    if (proc_.Started() && stopping_) TerminateProcess(proc_.process.Get(), 1);
    if (!proc_.Started()) {
        // Releases whoever waits for a description. As info_ stays empty, ReadFrames gets a frame
        // size of 0 and reads nothing.
        described_ = true;
        ended_ = true;
        changed_.notify_all();
        SetEvent(wake_);
        return false;
    }
    return true;
}

void VideoDecoder::ReadMessages() {
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        bool more = ReadFile(proc_.errors.Get(), buffer, sizeof(buffer), &got, nullptr) && got > 0;
        std::lock_guard<std::mutex> lock(mutex_);
        if (more) messages_.append(buffer, got);
        // The end of the messages settles the description too, or a failed ffmpeg would leave
        // ReadFrames waiting.
        if (!described_ && (!more || DescriptionComplete(messages_))) {
            described_ = true;
            info_ = ParseDescription(messages_);
            changed_.notify_all();
        }
        // Trimmed only once described, since the parser is given the text from its beginning. Past
        // 65,536 bytes the last 32,768 are kept.
        if (described_ && messages_.size() > kMessageLimit) messages_.erase(0, messages_.size() - kMessageLimit / 2);
        if (!more) return;
    }
}

void VideoDecoder::ReadFrames() {
    size_t frameBytes = 0;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return described_ || stopping_; });
        if (info_) frameBytes = static_cast<size_t>(info_->width) * static_cast<size_t>(info_->height) * 4;
    }
    while (frameBytes > 0) {
        std::vector<uint8_t> frame;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // With 6 frames queued reading stops, the pipe fills and ffmpeg has to wait. Only this
            // thread adds frames, so the limit holds after the lock is released.
            changed_.wait(lock, [this] { return queue_.size() < kQueueFrames || stopping_; });
            if (stopping_) break;
            if (!spare_.empty()) {
                frame = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        frame.resize(frameBytes);
        // Needs no lock for proc_, which was set before described_ and is not replaced afterwards.
        // An incomplete last frame is dropped.
        if (ReadFull(proc_.output.Get(), frame.data(), frameBytes) < frameBytes) break;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(frame));
        }
        SetEvent(wake_);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    SetEvent(wake_);
}

std::optional<ClipInfo> VideoDecoder::WaitForDescription(DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return described_; });
    return info_;
}

bool VideoDecoder::Described() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return described_;
}

std::wstring VideoDecoder::Failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!proc_.Started() && described_) {
        return L"ffmpeg.exe could not be started (" + SystemMessage(proc_.error) + L")";
    }
    // Comes before the test of info_, which is also empty while the description is still awaited.
    if (!described_) return L"the decoder did not answer in time";
    if (info_) return L"its pictures could not be decoded";
    return FromUtf8(FailureReason(messages_));
}

bool VideoDecoder::Pop(std::vector<uint8_t>& frame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) return false;
        std::swap(frame, queue_.front());
        // After the swap the front holds the caller's old buffer, kept for ReadFrames to refill;
        // an empty one, as from a new vector, is not worth keeping.
        if (!queue_.front().empty()) spare_.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
    changed_.notify_all();
    return true;
}

bool VideoDecoder::FrameWaiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !queue_.empty();
}

bool VideoDecoder::Finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_ && queue_.empty();
}

}  // namespace player
