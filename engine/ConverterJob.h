// A conversion job: runs the converter over one source, pass after pass,
// reads what it prints, and decides how the job went. It owns the
// converter's process, pipes and the job object that ends the converter
// should Korvane itself be ended. A conversion (Conversion.h) starts it,
// polls it from its front end's loop and hears what it reports; the job
// needs no window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Handle.h"
#include "JobRoutines.h"
#include "Launcher.h"
#include "OutputFiles.h"
#include "PicturePass.h"
#include "Quality.h"

// The converter pass a job is at: the probe of the source, the analysis of
// its picture (formats with a picture only), the encode into the working
// file, and the check that reads the finished file back.
enum class JobPass { kIdle, kProbe, kAnalyse, kEncode, kCheck };

enum class JobOutcome {
    kSucceeded,   // the output file is whole and has its final name
    kWarning,     // a file came out, but not one known to be whole; `message` says what
    kFailed,      // the converter did not make the file; `reason` says why
    kNotStarted,  // a pass could not be started; `reason` holds the system's text
    kCancelled,   // ended by Cancel() or Stop(); the working file is gone
};

struct JobVerdict {
    JobOutcome outcome = JobOutcome::kFailed;
    JobPass pass = JobPass::kIdle;  // the pass the job ended in
    std::wstring reason;
    // What to tell the user, ending with a sentence naming a working file
    // that could not be deleted; empty for a job not started, and for one
    // stopped that left nothing behind.
    std::wstring message;
    // The file saved under its final name; empty when none was.
    std::wstring savedPath;
};

// Bytes the caller may write in a folder; false when that can't be told.
using FreeSpaceQuery = std::function<bool(const std::wstring& folder, uint64_t& freeBytes)>;

// A source the converter reads from its standard input rather than from a
// file (a title of a disc, say), fed from a thread of the source's own.
class SourceFeed {
public:
    virtual ~SourceFeed() = default;
    // The encode command that reads standard input, with the picture made
    // as decided.
    virtual std::wstring EncodeCommand(int formatIndex, const std::wstring& appFolder, const std::wstring& outputFile,
                                       const std::wstring& sourceBitrate, const picture::PictureDecision& picture,
                                       Quality quality) const = 0;
    // Starts the feed; the pipe's read end for the converter's
    // standard input, empty when the feed could not start (Failure() then
    // says why).
    virtual OwnedHandle Start() = 0;
    // Asks the feed to end; returns at once.
    virtual void Stop() = 0;
    virtual bool Done() const = 0;
    // Once done: the message for the user when the source could not be
    // read; empty when it was fed whole, stopped, or its reader went away.
    virtual std::wstring Failure() const = 0;
    // Once done: the seconds of video it measured in what it wrote, when it
    // fed the whole source; 0 when that is not known.
    virtual double FedSeconds() const = 0;
    // What the finished file lacks of the tracks and chapter marks the
    // command asked for, as the converter's listing of it (checkLog) shows:
    // the parts of a sentence ("the sound track "German (MPEG-1, 2.0)""),
    // joined; empty when nothing is missing or nothing was asked.
    virtual std::wstring MissingTracks(const std::wstring& checkLog) const {
        (void)checkLog;
        return std::wstring();
    }
};

// How long the read-back of a finished file may take. It reads the file's
// header, and the index or the end where the container keeps its length:
// a few megabytes of a two-hour file. A slow disk (a network share, an old
// USB stick) gives that in seconds; the rest is room for the converter's
// start on a busy machine.
constexpr uint64_t kCheckTimeLimitMs = 120000;

// How long the analysis of the picture may take. It reads twelve short
// samples of the source: a few megabytes, which a DVD drive gives in some
// seconds even with a seek before each. A scratched disc can spend minutes
// on one sample; the analysis then ends, the picture is made from what it
// saw (or left as it is), and the encode goes ahead.
constexpr uint64_t kAnalysisTimeLimitMs = 60000;

// What a job is asked to do.
struct JobDescription {
    std::wstring sourceFile;
    int formatIndex = 0;
    // For a row of constant quality.
    Quality quality = kDefaultQuality;
    std::wstring outputFile;
    // Where ffmpeg.exe lies, with its trailing backslash.
    std::wstring appFolder;
    // Known up front, they make the probe pass needless. The duration shows
    // the progress; for a file it is also the length the result is held
    // against (a feed measures its own).
    unsigned durationSeconds = 0;
    std::wstring sourceBitrate;
    // Asked before the encode pass and when it has ended.
    FreeSpaceQuery freeSpace = output::FreeBytesInFolder;
    uint64_t checkTimeLimitMs = kCheckTimeLimitMs;
    uint64_t analysisTimeLimitMs = kAnalysisTimeLimitMs;
    // When set, the converter reads the feed this makes instead of
    // sourceFile; the job owns the feed. It needs the duration up front, as
    // a feed cannot be probed.
    std::function<std::unique_ptr<SourceFeed>()> sourceFeed;
    // Opens the samples of the source the analysis pass reads; empty for
    // samples of sourceFile.
    BlockSourceOpener pictureSamples;
    // How messages name the source; empty for sourceFile.
    std::wstring sourceName;
    // The name the output's was made from, for the next free name should
    // the output's be taken by the end; empty for sourceFile.
    std::wstring namingSource;
};

// Told of a job's way. Called from ConverterJob::Poll (and Start), on the
// thread that polls.
class JobListener {
public:
    // The encode pass has reached `percent` (0 to kJobProgressMax) of the
    // duration, at `secondsReached` of the source.
    virtual void JobProgress(int percent, double secondsReached) = 0;
    // A pass's converter has started.
    virtual void JobPassStarted(JobPass) {}
    // A pass is over (the next starts, or the job ends).
    virtual void JobPassEnded(JobPass) {}
    // The job is over: its converter has ended, and the job is no longer
    // busy. The verdict is the job's LastVerdict(): a listener that starts
    // a new job from here takes a copy first.
    virtual void JobFinished(const JobVerdict& verdict) = 0;

protected:
    ~JobListener() = default;
};

constexpr int kJobProgressMax = 100;

class ConverterJob {
public:
    explicit ConverterJob(JobListener& listener);
    // A converter that still runs is ended.
    ~ConverterJob();
    ConverterJob(const ConverterJob&) = delete;
    ConverterJob& operator=(const ConverterJob&) = delete;

    // Starts the first pass. False when the job did not start; the listener
    // has heard the verdict then.
    bool Start(const JobDescription& description);
    // Reads what the converter printed since the last poll; at the end of a
    // pass starts the next or finishes the job. A poll inside another (from
    // a message box the listener shows, say) returns at once.
    void Poll();
    // Ends the converter; the next poll finishes the job as cancelled.
    void Cancel();
    // Ends the converter, waits for it to go (kStopWaitMs at most, then
    // ends it with its job object), deletes the working file and finishes
    // the job as cancelled, all before it returns. A feed held in a slow
    // read is let go, not waited for.
    void Stop();
    // The longest Stop() and the destructor wait for the converter.
    static constexpr DWORD kStopWaitMs = 800;

    bool Busy() const { return busy_; }
    JobPass Pass() const { return pass_; }
    bool Polling() const { return polling_; }
    DWORD ProcessId() const { return child_.processId; }
    HANDLE Process() const { return child_.process.Get(); }
    // What the probe pass found out.
    unsigned DurationSeconds() const { return durationSeconds_; }
    // The source's length the finished file is held against: the probe's,
    // or what the feed measured once it has ended; 0 when not known.
    double ExpectedSeconds() const { return expectedSeconds_; }
    const std::wstring& SourceBitrate() const { return sourceBitrate_; }
    const std::wstring& ProbeLog() const { return probeLog_; }
    // What the analysis pass decided for the picture.
    const picture::PictureDecision& Picture() const { return picture_; }
    // The verdict of the job that ended last.
    const JobVerdict& LastVerdict() const { return lastVerdict_; }
    // The file the encode pass writes; empty outside it and the check.
    const std::wstring& WorkingFilePath() const { return working_.Path(); }
    // When the encode pass started (GetTickCount64).
    uint64_t EncodeStartedAt() const { return encodeStartedAt_; }

    // Bytes asked for by one read of the output pipe.
    static constexpr size_t kReadChunk = 4096;

    // Holds a poll as at work while it lives: polls inside return at once.
    class PollScope {
    public:
        explicit PollScope(ConverterJob& job) : job_(job), outer_(job.polling_) { job_.polling_ = true; }
        ~PollScope() { job_.polling_ = outer_; }
        PollScope(const PollScope&) = delete;
        PollScope& operator=(const PollScope&) = delete;

    private:
        ConverterJob& job_;
        bool outer_;
    };

private:
    bool StartPass();
    // The pass after the probe (or in its place): the analysis of the
    // picture, or for a format without one the encode.
    JobPass PassAfterProbe() const;
    // Before the encode pass: the folder, the space and the working file.
    bool PrepareOutput();
    void EncodeEnded(DWORD exitCode, bool codeKnown);
    void CheckEnded();
    // Gives the finished file its final name and finishes with the text of
    // the check.
    void CommitResult(const job::ResultCheck& check);
    // Whether the output's disk has no room left.
    bool NoRoomLeft() const;
    std::wstring Drain();
    void ReadProbe(const std::wstring& chunk);
    void ReadProgress(const std::wstring& chunk);
    void PassEnded(DWORD exitCode, bool codeKnown);
    void Finish(JobOutcome outcome, std::wstring reason, std::wstring message = {});
    void EndProcess(UINT exitCode);
    // Ends the converter and waits for it, kStopWaitMs at most.
    void EndAndWait();
    // How messages name the source.
    const std::wstring& SourceName() const;
    // The converter has ended: close its pass now rather than at the next
    // polls of the timer.
    void ConverterEnded(DWORD processId);

    JobListener& listener_;
    KillOnCloseJob job_;
    ChildProcess child_;
    JobDescription description_;
    JobPass pass_ = JobPass::kIdle;
    bool busy_ = false;
    bool polling_ = false;
    bool cancelled_ = false;
    unsigned durationSeconds_ = 0;
    double expectedSeconds_ = 0;
    std::wstring sourceBitrate_;
    // The probe found the source's sound mono.
    bool monoSound_ = false;
    std::wstring probeLog_;
    std::wstring encodeLog_;
    std::wstring checkLog_;
    output::WorkingFile working_;
    uint64_t encodeStartedAt_ = 0;
    uint64_t checkStartedAt_ = 0;
    uint64_t analysisStartedAt_ = 0;
    // The converter's output pipe has reported its end (all writers gone,
    // all read); when the converter was first found ended, 0 before.
    bool pipeEnded_ = false;
    uint64_t endSeenAt_ = 0;
    // When the converter of the encode pass was found ended with its feed
    // still at work; 0 before.
    uint64_t feedWaitStartedAt_ = 0;
    job::ReadBack readBack_ = job::ReadBack::Ran;
    std::wstring readBackReason_;
    JobVerdict lastVerdict_;
    std::wstring savedPath_;
    std::unique_ptr<SourceFeed> feed_;
    std::unique_ptr<PictureAnalysisPass> analysis_;
    picture::PictureDecision picture_;
};
