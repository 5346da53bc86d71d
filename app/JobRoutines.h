// Pure routines of a job's end and of its progress: reading the encode
// pass's log for output errors, judging the finished file from a short
// probe of it, the warning texts, and the time-left estimate shown in
// the progress caption.
#pragma once

#include <cstdint>
#include <string>

namespace job {

// ---------------------------------------------------------------------------
// The encode pass's log.

// What the converter's log says went wrong on the output side, the most
// telling first.
enum class LogFault {
    None,
    DiskFull,          // "No space left on device"
    AccessDenied,      // "Permission denied" on the output
    FolderGone,        // "No such file or directory" on the output
    TrailerError,      // "Error writing trailer"
    WriteError,        // "av_interleaved_write_frame()", "I/O error", "Invalid argument" on the output
    ConversionFailed,  // "Conversion failed!" and nothing more telling
};

// The most telling output fault in the log. Errors the converter ties to
// a file ("Invalid argument", "Permission denied", "No such file or
// directory") count only on lines naming the output file or an output.
LogFault ReadLogFault(const std::wstring& log, const std::wstring& outputPath);

// Whether the fault lies with the output (folder, disk, file) rather than
// with the clip.
bool IsOutputFault(LogFault fault);

// The message of an encode pass that failed (exit code other than 0). A
// fault of the output, told by the log or by the state of the folder,
// names the folder or file (finalPath) and the system's reason; anything
// else is the clip's: Can't decode "<clip>".
// folderExists: the output folder is still there; diskFull: its disk had
// no room left when the converter ended.
std::wstring EncodeFailureText(LogFault fault, const std::wstring& clip, const std::wstring& finalPath,
                               bool folderExists, bool diskFull);

// ---------------------------------------------------------------------------
// The finished file.

// The duration the converter gives for a file it reads ("Duration:
// 00:00:24.00,"); false for "N/A", a missing or unreadable duration, or 0.
bool ReadProbedDuration(const std::wstring& probeLog, double& seconds);

// Whether an output of outputSeconds holds all of a source of
// sourceSeconds: shorter by at most 1 s or 1 % of the source, whichever
// is more. Any length passes when the source's is unknown (0).
bool HoldsWholeSource(double outputSeconds, unsigned sourceSeconds);

enum class Verdict {
    Whole,       // plain success
    Short,       // readable but shorter than the source
    NoDuration,  // the file's length can't be read: unfinished
    WriteError,  // the log reports a write or trailer error
};

struct ResultCheck {
    Verdict verdict = Verdict::Whole;
    LogFault fault = LogFault::None;
    double outputSeconds = 0;
    bool diskFull = false;  // the output's disk had no room left at the end
};

// Judges a file the converter finished with exit code 0: its log first,
// then the probe of the file, then its length against the source's. When
// the source's length is unknown there is nothing to hold the file's
// against, and a file without one passes too.
// diskFull tells that the output's disk had no room left when the
// converter ended; a plain write error then counts as a full disk, and a
// short file names the disk rather than the disc.
ResultCheck CheckResult(const std::wstring& encodeLog, const std::wstring& outputPath,
                        const std::wstring& outputProbeLog, unsigned sourceSeconds, bool diskFull = false);

// A length as m:ss, or h:mm:ss from one hour on; the fraction dropped.
std::wstring ClockText(double seconds);

// The warning for a verdict other than Whole. finalPath is the name the
// job announced; keptAs is the working name the file is kept under, or
// empty when it was deleted. For example:
//   "C:\V\X(divx).avi" holds only 0:24 of 2:00. The disc could not be read
//   to the end. What was converted is kept as "C:\V\X(divx).avi.partial.avi".
std::wstring WarningText(const ResultCheck& check, unsigned sourceSeconds, const std::wstring& finalPath,
                         const std::wstring& keptAs);

// The success text, saying when the announced name was taken meanwhile:
//   Success saving as "C:\V\X(divx).avi".
//   Success saving as "C:\V\X(1)(divx).avi". The name "X(divx).avi" was taken meanwhile.
std::wstring SuccessText(const std::wstring& savedPath, const std::wstring& announcedPath);

// ---------------------------------------------------------------------------
// Time left.

// "about 45 s left", "about 2 min left", "about 1 h 5 min left", or
// "almost done" below one second. Seconds are rounded up to steps of 5,
// minutes to the nearest minute.
std::wstring TimeLeftText(double seconds);

struct ProgressEstimate {
    bool ready = false;     // two reports are in: the caption shows the figures
    int percent = -1;       // -1 when there is none to show
    double secondsLeft = -1;  // -1 when there is none to show
    std::wstring timeLeft;  // TimeLeftText of secondsLeft; empty when none
};

// Turns the encode pass's progress reports into a percentage and a time
// left from the rate so far. The estimate is smoothed: it follows the
// clock down between reports, moves only part of the way to each new
// raw figure, and never rises by more than a little from one report to
// the next.
class TimeLeftEstimator {
public:
    // elapsedMs: since the encode pass started; reachedSeconds: media time
    // the converter reported; durationSeconds: the source's (0 unknown).
    ProgressEstimate Report(uint64_t elapsedMs, double reachedSeconds, unsigned durationSeconds);
    void Reset();

private:
    int reports_ = 0;
    bool shown_ = false;
    double shownSeconds_ = 0;
    uint64_t lastElapsedMs_ = 0;
};

// The progress group's caption: `Convert to "<file>" ...`, then, once
// the estimate is ready, ` 37%` and `, about 2 min left`.
std::wstring ProgressCaption(const std::wstring& outputFile, const ProgressEstimate& estimate);

}  // namespace job
