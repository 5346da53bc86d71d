#include "ConverterJob.h"

#include <utility>
#include <vector>

#include "Application.h"
#include "ConvertRoutines.h"
#include "Files.h"
#include "Text.h"

namespace {

// One drain reads at most this much, so that a converter that prints faster
// than the window reads cannot hold the window in a single poll.
constexpr size_t kMostPerDrain = 8u << 20;

}  // namespace

ConverterJob::ConverterJob(JobListener& listener) : listener_(listener) {}

ConverterJob::~ConverterJob() { EndProcess(0); }

bool ConverterJob::Start(const JobDescription& description) {
    if (busy_) return false;
    description_ = description;
    durationSeconds_ = description.durationSeconds;
    sourceBitrate_ = description.sourceBitrate;
    probeLog_.clear();
    cancelled_ = false;
    busy_ = true;
    pass_ = durationSeconds_ != 0 ? JobPass::kEncode : JobPass::kProbe;
    // A feed from before ends first (a stopped one at once).
    feed_.reset();
    sourceFailure_.clear();
    if (description.sourceFeed) feed_ = description.sourceFeed();
    const bool sourceThere =
        description.sourceFeed ? feed_ && durationSeconds_ != 0
                               : !description.sourceFile.empty() && FileExists(description.sourceFile);
    if (!sourceThere || description.outputFile.empty()) {
        Finish(JobOutcome::kFailed, L"the source file is gone");
        return false;
    }
    return StartPass();
}

bool ConverterJob::StartPass() {
    const JobDescription& d = description_;
    const std::wstring command =
        pass_ == JobPass::kProbe ? ProbeCommand(d.appFolder, d.sourceFile)
        : feed_ ? feed_->EncodeCommand(d.formatIndex, d.appFolder, d.outputFile, sourceBitrate_)
                       : EncodeCommand(d.formatIndex, d.appFolder, d.sourceFile, d.outputFile, sourceBitrate_);
    EndProcess(0);
    if (command.empty()) {
        Finish(JobOutcome::kNotStarted, L"there is no output format " + std::to_wstring(d.formatIndex));
        return false;
    }
    LaunchOptions options = ConsoleOnPipes(&job_);
    // A fed source: the converter's standard input is the feed's pipe; our
    // copy of its read end closes once the converter holds its own.
    OwnedHandle feedInput;
    if (feed_) {
        feedInput = feed_->Start();
        if (!feedInput) {
            sourceFailure_ = feed_->Failure();
            Finish(JobOutcome::kFailed, sourceFailure_);
            return false;
        }
        options.input = ChildStream::kFile;
        options.inputFile = feedInput.Get();
    }
    child_ = StartChild(command, options);
    if (!child_.Started() && feed_) feed_->Stop();
    if (!child_.Started()) {
        Finish(JobOutcome::kNotStarted, child_.errorText);
        return false;
    }
    const DWORD processId = child_.processId;
    Application.WatchHandle(child_.process.Get(), [this, processId] { ConverterEnded(processId); });
    return true;
}

void ConverterJob::Cancel() {
    if (!busy_ || !child_.process) return;
    cancelled_ = true;
    if (feed_) feed_->Stop();
    ::TerminateProcess(child_.process.Get(), 0);
}

void ConverterJob::ConverterEnded(DWORD processId) {
    // Once the converter has ended, all it printed waits in the pipe: one
    // poll reads it, the next finds the pipe empty and closes the pass.
    for (int poll = 0; poll < 3; ++poll) {
        if (!busy_ || polling_ || child_.processId != processId) return;
        Poll();
    }
}

void ConverterJob::Poll() {
    if (!busy_ || polling_) return;
    PollScope atWork(*this);

    const std::wstring chunk = Drain();
    if (chunk.empty()) {
        if (!child_.process) return;
        DWORD exitCode = 0;
        const bool codeKnown = ::GetExitCodeProcess(child_.process.Get(), &exitCode) != FALSE;
        if (!codeKnown) exitCode = 0;
        if (exitCode == STILL_ACTIVE) return;
        // A feed that still runs (its reader gone) is judged once it has
        // ended; it is not waited for here.
        if (feed_ && !feed_->Done()) {
            feed_->Stop();
            return;
        }
        PassEnded(exitCode, codeKnown);
        return;
    }
    if (pass_ == JobPass::kProbe && durationSeconds_ == 0) {
        ReadProbe(chunk);
    } else if (pass_ == JobPass::kEncode && durationSeconds_ != 0) {
        ReadProgress(chunk);
    }
}

std::wstring ConverterJob::Drain() {
    std::wstring text;
    const HANDLE pipe = child_.output.Get();
    if (!pipe) return text;
    std::vector<char> buffer(kReadChunk + 1);
    size_t total = 0;
    for (;;) {
        DWORD waiting = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) break;
        DWORD read = 0;
        if (!::ReadFile(pipe, buffer.data(), static_cast<DWORD>(kReadChunk), &read, nullptr) || read == 0) break;
        text += DecodeConsoleText(buffer.data(), read);
        total += read;
        if (total >= kMostPerDrain) break;
    }
    return text;
}

void ConverterJob::ReadProbe(const std::wstring& chunk) {
    // The values may come split over several reads: they are looked for in
    // everything the probe pass printed so far.
    probeLog_ += chunk;
    std::wstring value;
    if (CutValue(probeLog_, L"Duration:", L",", value) && !value.empty()) {
        const unsigned seconds = ReadDurationSeconds(value);
        if (seconds != 0) durationSeconds_ = seconds;
    }
    if (sourceBitrate_.empty() && CutValue(probeLog_, L"bitrate:", L"kb/s", value) && ReadWholeNumber(value) > 0) {
        sourceBitrate_ = value;
    }
}

void ConverterJob::ReadProgress(const std::wstring& chunk) {
    std::wstring value;
    if (!CutValue(chunk, L"time=", L"bitrate=", value)) return;
    const double reached = ReadTimeReached(value);
    const int percent = ProgressPercent(reached, durationSeconds_, kJobProgressMax);
    if (percent >= 0 && percent <= kJobProgressMax) listener_.JobProgress(percent, reached);
}

void ConverterJob::PassEnded(DWORD exitCode, bool codeKnown) {
    EndProcess(0);
    const JobPass ended = pass_;
    listener_.JobPassEnded(ended);
    if (cancelled_) {
        Finish(JobOutcome::kCancelled, L"the job was stopped");
        return;
    }
    if (ended == JobPass::kProbe) {
        pass_ = JobPass::kEncode;
        if (!FileExists(description_.sourceFile)) {
            Finish(JobOutcome::kFailed, L"the source file is gone");
            return;
        }
        StartPass();
        return;
    }

    // The encode pass has ended. An empty file, or what a failed converter
    // left, is no result.
    const std::wstring& output = description_.outputFile;
    // A source that could not be read whole leaves no file, however the
    // converter took the early end of its input.
    if (feed_) sourceFailure_ = feed_->Failure();
    if (!sourceFailure_.empty()) {
        ::DeleteFileW(output.c_str());
        Finish(JobOutcome::kFailed, sourceFailure_);
        return;
    }
    std::wstring reason;
    if (codeKnown && exitCode != 0) reason = L"the converter ended with code " + std::to_wstring(exitCode);
    if (FileExists(output) && (FileSizeOf(output) == 0 || !reason.empty())) {
        if (reason.empty()) reason = L"the converter wrote an empty file";
        ::DeleteFileW(output.c_str());
    }
    if (!FileExists(output)) {
        Finish(JobOutcome::kFailed, reason.empty() ? L"the converter wrote no file" : reason);
    } else {
        Finish(JobOutcome::kSucceeded, std::wstring());
    }
}

void ConverterJob::Finish(JobOutcome outcome, std::wstring reason) {
    EndProcess(0);
    child_ = ChildProcess{};
    lastVerdict_ = JobVerdict{outcome, pass_, std::move(reason)};
    pass_ = JobPass::kIdle;
    // Busy until the listener has taken the verdict in, so that no new job
    // starts from inside it.
    listener_.JobFinished(lastVerdict_);
    busy_ = false;
}

void ConverterJob::EndProcess(UINT exitCode) {
    if (!child_.process) return;
    Application.UnwatchHandle(child_.process.Get());
    DWORD code = 0;
    if (::GetExitCodeProcess(child_.process.Get(), &code) && code == STILL_ACTIVE) {
        ::TerminateProcess(child_.process.Get(), exitCode);
    }
}
