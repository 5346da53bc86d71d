#include "ConverterJob.h"

#include <utility>
#include <vector>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "HandleWatch.h"
#include "JobRoutines.h"
#include "SampleReader.h"
#include "Text.h"
#include "TimeStampGuard.h"
#include "TitleFeeder.h"

namespace {

// One drain reads at most this much, so that a converter that prints faster
// than the window reads cannot hold the window in a single poll.
constexpr size_t kMostPerDrain = 8u << 20;
// The most kept of the encode and check passes' output: their end, where
// the converter reports what went wrong.
constexpr size_t kMostLogKept = 64u << 10;
// A disk with less room than this counts as full.
constexpr uint64_t kNoRoomBytes = 1u << 20;
// How long a feed may take to end once its converter has: a feed held in a
// slow read of the disc is let go after this and the pass judged without it.
constexpr uint64_t kFeedEndWaitMs = 3000;
// How long the end of the output pipe is waited for once the converter has
// ended. Its last words may reach the pipe after the system reports its
// end; a pipe that another program keeps open is not waited for longer.
constexpr uint64_t kPipeEndWaitMs = 2000;

// A clip fed to the converter through Korvane's reader, whose guard mends
// the time stamps a damaged clip carries (TimeStampGuard.h). It tells no
// failure of its own: a clip that cannot be read to its end gives a
// shorter file, which the check of the result reports.
class ClipFeed : public SourceFeed {
public:
    // monoSound: the probe found the clip's sound mono.
    ClipFeed(std::wstring clip, bool monoSound) : clip_(std::move(clip)), monoSound_(monoSound) {}

    std::wstring EncodeCommand(int formatIndex, const std::wstring& appFolder, const std::wstring& outputFile,
                               const std::wstring& sourceBitrate, const picture::PictureDecision& picture,
                               Quality quality) const override {
        return FedClipEncodeCommand(formatIndex, appFolder, outputFile, sourceBitrate, picture, monoSound_, quality);
    }
    OwnedHandle Start() override {
        feeder_.reset();
        OwnedHandle readEnd, writeEnd;
        if (!CreateFeedPipe(readEnd, writeEnd)) return OwnedHandle();
        DiscTitle clip;
        feeder_ = std::make_unique<TitleFeeder>(
            [path = clip_]() -> std::unique_ptr<BlockSource> { return std::make_unique<FileBlockSource>(path); }, clip,
            std::move(writeEnd));
        return readEnd;
    }
    void Stop() override {
        if (feeder_) feeder_->Stop();
    }
    bool Done() const override { return !feeder_ || feeder_->Done(); }
    std::wstring Failure() const override { return std::wstring(); }
    double FedSeconds() const override { return 0; }

private:
    std::wstring clip_;
    bool monoSound_;
    std::unique_ptr<TitleFeeder> feeder_;
};

void KeepTail(std::wstring& log, const std::wstring& chunk) {
    log += chunk;
    if (log.size() > kMostLogKept) log.erase(0, log.size() - kMostLogKept);
}

}  // namespace

ConverterJob::ConverterJob(JobListener& listener) : listener_(listener) {}

ConverterJob::~ConverterJob() {
    // A converter that still runs is ended, and the unfinished file with it.
    EndAndWait();
    working_.Delete();
}

bool ConverterJob::Start(const JobDescription& description) {
    if (busy_) return false;
    description_ = description;
    durationSeconds_ = description.durationSeconds;
    sourceBitrate_ = description.sourceBitrate;
    monoSound_ = false;
    probeLog_.clear();
    encodeLog_.clear();
    checkLog_.clear();
    working_ = output::WorkingFile();
    encodeStartedAt_ = 0;
    feedWaitStartedAt_ = 0;
    readBack_ = job::ReadBack::Ran;
    readBackReason_.clear();
    savedPath_.clear();
    cancelled_ = false;
    busy_ = true;
    picture_ = picture::PictureDecision();
    pass_ = durationSeconds_ != 0 ? PassAfterProbe() : JobPass::kProbe;
    // Feeds from before end first (stopped ones at once, one held in a read
    // is let go).
    feed_.reset();
    analysis_.reset();
    if (description.sourceFeed) feed_ = description.sourceFeed();
    // A file's length known up front is the one to match; a feed measures
    // the length of what it fed.
    expectedSeconds_ = feed_ ? 0 : durationSeconds_;
    const bool sourceThere =
        description.sourceFeed ? feed_ && durationSeconds_ != 0
                               : !description.sourceFile.empty() && FileExists(description.sourceFile);
    if (!sourceThere || description.outputFile.empty()) {
        Finish(JobOutcome::kFailed, L"the source file is gone");
        return false;
    }
    if (pass_ != JobPass::kProbe && !PrepareOutput()) return false;
    return StartPass();
}

JobPass ConverterJob::PassAfterProbe() const {
    const OutputFormat* format = FormatRow(description_.formatIndex);
    return format && format->picture != PictureShape::None ? JobPass::kAnalyse : JobPass::kEncode;
}

bool ConverterJob::PrepareOutput() {
    const std::wstring& output = description_.outputFile;
    const std::wstring folder = FolderOf(output);
    DWORD folderError = ERROR_SUCCESS;
    if (!folder.empty() && !output::FolderThere(folder, folderError)) {
        Finish(JobOutcome::kFailed, L"the output folder is gone",
               output::OutputFaultText(output::OutputFault::FolderGone, output, folderError));
        return false;
    }
    if (DirectoryExists(output)) {
        Finish(JobOutcome::kFailed, L"a folder bears the output's name",
               output::OutputFaultText(output::OutputFault::FolderInTheWay, output, ERROR_SUCCESS));
        return false;
    }
    // Room for the file, as far as its bitrates and the source's length tell.
    const uint64_t needed = EstimatedOutputBytes(description_.formatIndex, sourceBitrate_, durationSeconds_);
    uint64_t freeBytes = 0;
    if (needed > 0 && description_.freeSpace && description_.freeSpace(folder, freeBytes) && needed > freeBytes) {
        Finish(JobOutcome::kFailed, L"not enough space", output::NotEnoughSpaceText(folder, freeBytes, needed));
        return false;
    }
    working_ = output::WorkingFile::Reserve(output);
    if (!working_.Reserved()) {
        const DWORD error = working_.Error();
        const output::OutputFault fault = output::ClassifyOutputError(error, output::WorkingPath(output, 0));
        Finish(JobOutcome::kFailed, L"no working file", output::OutputFaultText(fault, output, error));
        return false;
    }
    return true;
}

bool ConverterJob::StartPass() {
    const JobDescription& d = description_;
    std::wstring command;
    if (pass_ == JobPass::kProbe) {
        command = ProbeCommand(d.appFolder, d.sourceFile);
    } else if (pass_ == JobPass::kAnalyse) {
        // Samples of a title, or of the clip's file.
        BlockSourceOpener samples = d.pictureSamples;
        if (!samples) samples = [file = d.sourceFile] { return OpenFileSamples(file); };
        analysis_ = std::make_unique<PictureAnalysisPass>(std::move(samples));
        command = PictureAnalysisPass::Command(d.appFolder);
        analysisStartedAt_ = ::GetTickCount64();
    } else if (pass_ == JobPass::kEncode) {
        // A clip comes through a feed of its own, its time stamps mended.
        if (!feed_) feed_ = std::make_unique<ClipFeed>(d.sourceFile, monoSound_);
        command = feed_ ? feed_->EncodeCommand(d.formatIndex, d.appFolder, working_.Path(), sourceBitrate_, picture_,
                                               d.quality)
                        : EncodeCommand(d.formatIndex, d.appFolder, d.sourceFile, working_.Path(), sourceBitrate_,
                                        picture_, monoSound_, d.quality);
        encodeStartedAt_ = ::GetTickCount64();
    } else {
        // The finished file read back: the converter describes it and stops.
        command = ProbeCommand(d.appFolder, working_.Path());
        checkStartedAt_ = ::GetTickCount64();
    }
    EndProcess(0);
    if (command.empty()) {
        Finish(JobOutcome::kNotStarted, L"there is no output format " + std::to_wstring(d.formatIndex));
        return false;
    }
    pipeEnded_ = false;
    endSeenAt_ = 0;
    LaunchOptions options = ConsoleOnPipes(&job_);
    // A fed source: the encode pass's standard input is the feed's pipe; our
    // copy of its read end closes once the converter holds its own.
    OwnedHandle feedInput;
    if (pass_ == JobPass::kAnalyse) {
        // The samples come on standard input. Without a pipe for them the
        // encode goes ahead with nothing decided.
        feedInput = analysis_->Start();
        if (!feedInput) {
            analysis_.reset();
            pass_ = JobPass::kEncode;
            return StartPass();
        }
        options.input = ChildStream::kFile;
        options.inputFile = feedInput.Get();
    } else if (feed_ && pass_ == JobPass::kEncode) {
        feedInput = feed_->Start();
        if (!feedInput) {
            Finish(JobOutcome::kFailed, L"the source could not be read", feed_->Failure());
            return false;
        }
        options.input = ChildStream::kFile;
        options.inputFile = feedInput.Get();
    }
    child_ = StartChild(command, options);
    if (!child_.Started() && feedInput) {
        if (analysis_) analysis_->Stop();
        if (feed_) feed_->Stop();
    }
    if (!child_.Started() && pass_ == JobPass::kCheck) {
        // The file is there all the same: it is kept, unchecked.
        readBack_ = job::ReadBack::NotStarted;
        readBackReason_ = child_.errorText;
        CheckEnded();
        return false;
    }
    if (!child_.Started()) {
        Finish(JobOutcome::kNotStarted, child_.errorText);
        return false;
    }
    const DWORD processId = child_.processId;
    MainLoop.Watch(child_.process.Get(), [this, processId] { ConverterEnded(processId); });
    listener_.JobPassStarted(pass_);
    return true;
}

void ConverterJob::Cancel() {
    if (!busy_ || !child_.process) return;
    cancelled_ = true;
    if (feed_) feed_->Stop();
    if (analysis_) analysis_->Stop();
    ::TerminateProcess(child_.process.Get(), 0);
}

void ConverterJob::Stop() {
    if (!busy_) return;
    cancelled_ = true;
    if (feed_) feed_->Stop();
    if (analysis_) analysis_->Stop();
    // The converter holds the working file open until it has gone.
    EndAndWait();
    Finish(JobOutcome::kCancelled, L"the job was stopped");
}

void ConverterJob::EndAndWait() {
    if (!child_.process) return;
    EndProcess(1);
    if (::WaitForSingleObject(child_.process.Get(), kStopWaitMs / 2) == WAIT_OBJECT_0) return;
    // A converter that does not go (held in the system by a slow disk, say)
    // is ended with its job object, with anything it started.
    job_.TerminateAll(1);
    ::WaitForSingleObject(child_.process.Get(), kStopWaitMs / 2);
}

void ConverterJob::ConverterEnded(DWORD processId) {
    // Once the converter has ended, what it printed waits in the pipe: one
    // poll reads it, the next finds the pipe at its end and closes the pass
    // (words that come late are left to the timer's polls).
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
        if (exitCode == STILL_ACTIVE) {
            if (pass_ == JobPass::kCheck && ::GetTickCount64() - checkStartedAt_ > description_.checkTimeLimitMs) {
                readBack_ = job::ReadBack::TimedOut;
                EndProcess(1);
            }
            // An analysis that takes too long ends with what it has seen:
            // its feed is let go, its converter ended.
            if (pass_ == JobPass::kAnalyse &&
                ::GetTickCount64() - analysisStartedAt_ > description_.analysisTimeLimitMs) {
                analysis_->Stop();
                EndProcess(1);
            }
            return;
        }
        // All it printed is read first: the pipe tells when it has all come.
        if (!pipeEnded_) {
            if (endSeenAt_ == 0) endSeenAt_ = ::GetTickCount64();
            if (::GetTickCount64() - endSeenAt_ < kPipeEndWaitMs) return;
        }
        // A feed that still runs (its reader gone) is judged once it has
        // ended; it is not waited for here, and one held in a read of the
        // disc is let go after a while.
        if (pass_ == JobPass::kEncode && feed_ && !feed_->Done()) {
            feed_->Stop();
            if (feedWaitStartedAt_ == 0) feedWaitStartedAt_ = ::GetTickCount64();
            if (::GetTickCount64() - feedWaitStartedAt_ < kFeedEndWaitMs) return;
            feed_.reset();
        }
        PassEnded(exitCode, codeKnown);
        return;
    }
    if (pass_ == JobPass::kProbe) {
        ReadProbe(chunk);
    } else if (pass_ == JobPass::kAnalyse) {
        analysis_->Read(chunk);
    } else if (pass_ == JobPass::kEncode) {
        KeepTail(encodeLog_, chunk);
        if (durationSeconds_ != 0) ReadProgress(chunk);
    } else if (pass_ == JobPass::kCheck) {
        KeepTail(checkLog_, chunk);
    }
}

std::wstring ConverterJob::Drain() {
    std::wstring text;
    const HANDLE pipe = child_.output.Get();
    if (!pipe) {
        pipeEnded_ = true;
        return text;
    }
    std::vector<char> buffer(kReadChunk + 1);
    size_t total = 0;
    for (;;) {
        DWORD waiting = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) {
            // Every writer has gone and nothing is left.
            pipeEnded_ = ::GetLastError() == ERROR_BROKEN_PIPE;
            break;
        }
        if (waiting == 0) break;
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
    if (durationSeconds_ == 0 && CutValue(probeLog_, L"Duration:", L",", value) && !value.empty()) {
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
    // The analysis decides however the converter ended: what it could not
    // tell leaves the picture as it is. Its feed, with the converter gone,
    // has nothing left to do; it ends on its own thread and is not waited
    // for (the next job's start or the job's end lets it go).
    if (ended == JobPass::kAnalyse) {
        analysis_->Stop();
        picture_ = analysis_->Decision();
    }
    listener_.JobPassEnded(ended);
    if (cancelled_) {
        Finish(JobOutcome::kCancelled, L"the job was stopped");
        return;
    }
    if (ended == JobPass::kProbe) {
        ReadProbedDuration(probeLog_, expectedSeconds_);
        monoSound_ = ProbedSoundIsMono(probeLog_);
        pass_ = PassAfterProbe();
        if (!FileExists(description_.sourceFile)) {
            Finish(JobOutcome::kFailed, L"the source file is gone");
            return;
        }
        if (PrepareOutput()) StartPass();
        return;
    }
    if (ended == JobPass::kAnalyse) {
        pass_ = JobPass::kEncode;
        StartPass();
        return;
    }
    if (ended == JobPass::kEncode) {
        EncodeEnded(exitCode, codeKnown);
    } else {
        CheckEnded();
    }
}

bool ConverterJob::NoRoomLeft() const {
    uint64_t freeBytes = 0;
    return description_.freeSpace && description_.freeSpace(FolderOf(description_.outputFile), freeBytes) &&
           freeBytes < kNoRoomBytes;
}

void ConverterJob::EncodeEnded(DWORD exitCode, bool codeKnown) {
    const std::wstring& output = description_.outputFile;
    const std::wstring& working = working_.Path();
    // A source that could not be read whole leaves no file, however the
    // converter took the early end of its input.
    const std::wstring sourceFailure = feed_ ? feed_->Failure() : std::wstring();
    if (!sourceFailure.empty()) {
        Finish(JobOutcome::kFailed, L"the source could not be read", sourceFailure);
        return;
    }
    // A clip's length is the one its probe read.
    if (feed_ && description_.sourceFeed) expectedSeconds_ = feed_->FedSeconds();
    // The exit code is this pass's own: a failed converter leaves no result.
    if (codeKnown && exitCode != 0) {
        job::EncodeFailure failure;
        failure.log = job::ReadLog(encodeLog_, working);
        failure.source = SourceName();
        failure.finalPath = output;
        failure.folderExists = output::FolderThere(FolderOf(output), failure.folderError);
        failure.diskFull = failure.folderExists && NoRoomLeft();
        Finish(JobOutcome::kFailed, L"the converter ended with code " + std::to_wstring(exitCode),
               job::EncodeFailureText(failure));
        return;
    }
    // An empty file, or none (ours gone or replaced), is no result.
    if (!working_.IsOurs() || FileSizeOf(working) == 0) {
        // The working file was there from the start: writing nothing and
        // writing an empty file look the same.
        Finish(JobOutcome::kFailed, L"the converter wrote no file (or an empty one)");
        return;
    }
    pass_ = JobPass::kCheck;
    StartPass();
}

void ConverterJob::CheckEnded() {
    const std::wstring& output = description_.outputFile;
    const std::wstring working = working_.Path();
    const job::ResultCheck check =
        job::CheckResult(encodeLog_, working, checkLog_, expectedSeconds_, NoRoomLeft(), readBack_);
    if (job::KeepsFinalName(check.verdict)) {
        CommitResult(check);
    } else if (check.verdict == job::Verdict::Short) {
        // What was read is kept, under the working name, for the user to judge.
        working_.Keep();
        Finish(JobOutcome::kWarning, L"the file is short", job::WarningText(check, output, working));
    } else {
        Finish(JobOutcome::kWarning, L"the file is unfinished", job::WarningText(check, output, L""));
    }
}

void ConverterJob::CommitResult(const job::ResultCheck& check) {
    const std::wstring& output = description_.outputFile;
    const std::wstring working = working_.Path();
    const output::Commit commit =
        working_.CommitTo(output, description_.namingSource.empty() ? description_.sourceFile : description_.namingSource,
                          kOutputFormats[description_.formatIndex].suffix);
    if (commit.path.empty()) {
        working_.Keep();
        const output::OutputFault fault = output::ClassifyOutputError(commit.error, output);
        Finish(JobOutcome::kFailed, L"the file could not be renamed",
               output::OutputFaultText(fault, output, commit.error) + L" What was converted is kept as \"" + working +
                   L"\".");
        return;
    }
    const std::wstring text = job::SavedText(check, commit.path, output, readBackReason_);
    savedPath_ = commit.path;
    // A file that keeps the tracks is whole only with every one asked for.
    const std::wstring missing =
        feed_ && check.verdict == job::Verdict::Whole ? feed_->MissingTracks(checkLog_) : std::wstring();
    if (!missing.empty()) {
        Finish(JobOutcome::kWarning, L"the file lacks tracks",
               Fill("Saved as \"%1\", but it lacks %2.", {commit.path, missing}));
        return;
    }
    if (check.verdict == job::Verdict::Whole) {
        Finish(JobOutcome::kSucceeded, std::wstring(), text);
    } else {
        const wchar_t* reason = check.verdict == job::Verdict::Long ? L"the file is long" : L"the file is unchecked";
        Finish(JobOutcome::kWarning, reason, text);
    }
}

void ConverterJob::Finish(JobOutcome outcome, std::wstring reason, std::wstring message) {
    EndProcess(0);
    child_ = ChildProcess{};
    if (outcome == JobOutcome::kFailed && message.empty()) message = Fill("Can't decode \"%1\".", {SourceName()});
    // A working file neither committed nor kept is no result; one that
    // cannot be deleted is named.
    const std::wstring working = working_.Path();
    if (!working_.Delete())
        message = Fill(message.empty() ? "%2" : "%1 %2", {message, job::UndeletedText(working, working_.Error())});
    lastVerdict_ = JobVerdict{outcome, pass_, std::move(reason), std::move(message), std::move(savedPath_)};
    savedPath_.clear();
    pass_ = JobPass::kIdle;
    // A feed still held in a read of the disc is let go, the analysis' too.
    feed_.reset();
    analysis_.reset();
    // The converter has ended: the job is over before the listener shows
    // anything, so that nothing of it holds Windows while a box waits.
    busy_ = false;
    listener_.JobFinished(lastVerdict_);
}

const std::wstring& ConverterJob::SourceName() const {
    return description_.sourceName.empty() ? description_.sourceFile : description_.sourceName;
}

void ConverterJob::EndProcess(UINT exitCode) {
    if (!child_.process) return;
    MainLoop.Unwatch(child_.process.Get());
    DWORD code = 0;
    if (::GetExitCodeProcess(child_.process.Get(), &code) && code == STILL_ACTIVE) {
        ::TerminateProcess(child_.process.Get(), exitCode);
    }
}
