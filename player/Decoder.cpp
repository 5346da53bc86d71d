#include "Decoder.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace player {

namespace {

std::wstring WideFromUtf8(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// A pipe whose read end stays with the player and whose write end the
// child inherits.
bool MakeChildOutputPipe(KernelHandle& readEnd, KernelHandle& writeEnd) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    if (!CreatePipe(readEnd.put(), writeEnd.put(), &sa, 1 << 20)) return false;
    return SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

}  // namespace

ProcessJob::ProcessJob() : job_(CreateJobObjectW(nullptr, nullptr)) {
    if (!job_) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));
}

bool ProcessJob::Assign(HANDLE process) const {
    return job_ && AssignProcessToJobObject(job_.get(), process);
}

void ProcessJob::TerminateAll() const {
    if (job_) TerminateJobObject(job_.get(), 1);
}

std::optional<DecoderProcess> StartDecoder(const ProcessJob& job, const std::wstring& ffmpeg,
                                           const std::wstring& commandLine, bool wantMessages, DWORD& error) {
    DecoderProcess proc;
    KernelHandle outWrite, errWrite;
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    KernelHandle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                           OPEN_EXISTING, 0, nullptr));
    if (!nul || !MakeChildOutputPipe(proc.output, outWrite) ||
        (wantMessages && !MakeChildOutputPipe(proc.messages, errWrite))) {
        error = GetLastError();
        return std::nullopt;
    }

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    si.hStdInput = nul.get();
    si.hStdOutput = outWrite.get();
    si.hStdError = wantMessages ? errWrite.get() : nul.get();
    PROCESS_INFORMATION pi{};
    std::wstring line = commandLine;  // CreateProcessW may write into it
    // The inheritable handles live only in this call, and decoders are
    // started one after the other on one thread, so no decoder inherits
    // another's pipe (which would keep that pipe from ever ending).
    if (!CreateProcessW(ffmpeg.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                        nullptr, nullptr, &si, &pi)) {
        error = GetLastError();
        return std::nullopt;
    }
    proc.process.reset(pi.hProcess);
    KernelHandle thread(pi.hThread);
    // Inside a job that allows no other (before Windows 8) the assignment
    // fails; the decoder then still ends with the player's own job.
    job.Assign(proc.process.get());
    ResumeThread(thread.get());
    error = 0;
    return proc;
}

size_t ReadFull(HANDLE pipe, uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1 << 20));
        DWORD got = 0;
        if (!ReadFile(pipe, data + done, chunk, &got, nullptr) || got == 0) break;
        done += got;
    }
    return done;
}

std::wstring SystemMessage(DWORD error) {
    wchar_t text[512] = {};
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             512, nullptr);
    std::wstring out(text, n);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ' || out.back() == L'.'))
        out.pop_back();
    if (out.empty()) out = L"error " + std::to_wstring(error);
    return out;
}

// ---------------------------------------------------------------------------

VideoDecoder::VideoDecoder(const ProcessJob& job, const std::wstring& ffmpeg, const std::wstring& clip, HANDLE wake)
    : wake_(wake) {
    proc_ = StartDecoder(job, ffmpeg, VideoCommandLine(ffmpeg, clip), true, startError_);
    if (!proc_) {
        described_ = true;
        ended_ = true;
        return;
    }
    messageThread_ = std::thread([this] { ReadMessages(); });
    frameThread_ = std::thread([this] { ReadFrames(); });
}

VideoDecoder::~VideoDecoder() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Its pipes end with it, which lets the reading threads return.
    if (proc_) TerminateProcess(proc_->process.get(), 1);
    if (frameThread_.joinable()) frameThread_.join();
    if (messageThread_.joinable()) messageThread_.join();
}

void VideoDecoder::ReadMessages() {
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        bool more = ReadFile(proc_->messages.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0;
        std::lock_guard<std::mutex> lock(mutex_);
        if (more) messages_.append(buffer, got);
        if (!described_ && (!more || DescriptionComplete(messages_))) {
            described_ = true;
            info_ = ParseDescription(messages_);
            changed_.notify_all();
        }
        if (described_ && messages_.size() > MessageLimit) messages_.erase(0, messages_.size() - MessageLimit / 2);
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
            changed_.wait(lock, [this] { return queue_.size() < QueueFrames || stopping_; });
            if (stopping_) break;
            if (!spare_.empty()) {
                frame = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        frame.resize(frameBytes);
        if (ReadFull(proc_->output.get(), frame.data(), frameBytes) < frameBytes) break;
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

std::wstring VideoDecoder::Failure() const {
    if (!proc_) return L"ffmpeg.exe could not be started (" + SystemMessage(startError_) + L")";
    std::lock_guard<std::mutex> lock(mutex_);
    if (!described_) return L"the decoder did not answer in time";
    if (info_) return L"its pictures could not be decoded";
    return WideFromUtf8(FailureReason(messages_));
}

bool VideoDecoder::Pop(std::vector<uint8_t>& frame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) return false;
        std::swap(frame, queue_.front());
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
