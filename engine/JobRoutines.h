// Pure routines of a job's end and of its progress: reading the encode
// pass's log for output errors and the converter's complaints, judging the
// finished file from a short probe of it against the source's length, the
// warning texts, and the time-left estimate shown in the progress caption.
#pragma once

#include <cstdint>
#include <string>

namespace job {

// ---------------------------------------------------------------------------
// The encode pass's log.

// What the converter's log says went wrong, the most telling first.
enum class LogFault {
    None,
    DiskFull,            // "No space left on device"
    AccessDenied,        // "Permission denied" on the output
    FolderGone,          // "No such file or directory" on the output
    TrailerError,        // "Error writing trailer"
    WriteError,          // "av_interleaved_write_frame()", "I/O error", "Invalid argument" on the output file
    ConverterComplaint,  // the converter refused its arguments or the source's streams for the format
    ConversionFailed,    // "Conversion failed!" and nothing more telling
};

// The most telling fault of a log and the converter's own line about it.
struct LogReading {
    LogFault fault = LogFault::None;
    // The line as the converter printed it, without its "[name @ address] "
    // prefix; for a complaint the component's own message where it gave
    // one ("PSP mode need one video and one audio stream"). Empty for None.
    std::wstring line;
};

// Reads the log. Errors the converter ties to a file ("Permission denied",
// "No such file or directory") count only on lines naming the output file
// or an output; "Invalid argument" only on lines naming the output file.
LogReading ReadLog(const std::wstring& log, const std::wstring& outputPath);

// Whether the fault lies with the output (folder, disk, file) rather than
// with the source or the converter's arguments.
bool IsOutputFault(LogFault fault);

// ` The converter said: "<line>".` (with its leading blank); empty for an
// empty line.
std::wstring ConverterSaid(const std::wstring& line);

// What is known of an encode pass that failed (exit code other than 0).
struct EncodeFailure {
    LogReading log;
    std::wstring source;     // how messages name the source
    std::wstring finalPath;  // the output's announced name
    // Whether the output folder was still there at the end, and the error
    // of asking for it when it was not.
    bool folderExists = true;
    unsigned long folderError = 0;
    bool diskFull = false;   // its disk had no room left when the converter ended
};

// The message of an encode pass that failed. A fault of the output names
// the folder or file and the error that happened: the system's text for
// the folder found gone, the converter's line for what its log says. A
// complaint of the converter about the format and the source quotes it:
//   The chosen format cannot be made from "<source>". The converter said: "<line>".
// Anything else is the source's: Can't decode "<source>".
std::wstring EncodeFailureText(const EncodeFailure& failure);

// ---------------------------------------------------------------------------
// The finished file.

// An output within this many seconds of its source's length holds it
// whole, whatever the length.
constexpr double kLengthSlackSeconds = 2.0;

enum class Verdict {
    Whole,       // plain success: the length was checked and matches
    Short,       // readable but shorter than the source
    Long,        // longer than the source: parts may be doubled or mixed up
    NoDuration,  // the file's length can't be read: unfinished
    WriteError,  // the log reports a write or trailer error
    Unchecked,   // kept, but its length could not be held against the source's
};

// How the read-back of the finished file went.
enum class ReadBack { Ran, NotStarted, TimedOut };

struct ResultCheck {
    Verdict verdict = Verdict::Whole;
    LogFault fault = LogFault::None;
    std::wstring faultLine;   // the converter's line about the fault
    double outputSeconds = 0;
    double expectedSeconds = 0;  // the source's; 0 when not known
    bool diskFull = false;    // the output's disk had no room left at the end
    ReadBack readBack = ReadBack::Ran;
};

// Judges a file the converter finished with exit code 0: its log first,
// then whether it could be read back, then the probe of the file, then its
// length against the source's (expectedSeconds; 0 when not known, and then
// the file is Unchecked, never Whole).
// diskFull tells that the output's disk had no room left when the
// converter ended; a plain write error then counts as a full disk, and a
// short file names the disk rather than the disc.
ResultCheck CheckResult(const std::wstring& encodeLog, const std::wstring& outputPath,
                        const std::wstring& outputProbeLog, double expectedSeconds, bool diskFull = false,
                        ReadBack readBack = ReadBack::Ran);

// Whether a verdict leaves the file under its final name.
bool KeepsFinalName(Verdict verdict);

// The warning for a verdict that leaves no file under the final name
// (Short, NoDuration, WriteError). finalPath is the name the job
// announced; keptAs is the working name the file is kept under, or empty
// when it was deleted. For example:
//   "C:\V\X(divx).avi" holds only 0:24 of 2:00. The disc could not be read
//   to the end. What was converted is kept as "C:\V\X(divx).avi.partial.avi".
std::wstring WarningText(const ResultCheck& check, const std::wstring& finalPath, const std::wstring& keptAs);

// The success text, saying when the announced name was taken meanwhile:
//   Success saving as "C:\V\X(divx).avi".
//   Success saving as "C:\V\X(1)(divx).avi". The name "X(divx).avi" was taken meanwhile.
std::wstring SuccessText(const std::wstring& savedPath, const std::wstring& announcedPath);

// The text for a file saved under its final name: the success text when
// Whole, else the warning of a Long or Unchecked file, for example:
//   "C:\V\X(divx).avi" lasts 2:05, longer than its source (2:00). Parts of
//   it may be repeated or out of order.
//   Saved as "C:\V\X(divx).avi", but its length could not be checked: the
//   source's length is not known.
// readBackReason is the system's text (without its full stop) when the
// read-back could not start.
std::wstring SavedText(const ResultCheck& check, const std::wstring& savedPath, const std::wstring& announcedPath,
                       const std::wstring& readBackReason);

// The sentence for a working file that could not be deleted:
//   The unfinished file "C:\V\X(divx).avi.partial.avi" could not be deleted. <reason>
std::wstring UndeletedText(const std::wstring& path, unsigned long error);

// ---------------------------------------------------------------------------
// Time left.

// A time to come as the captions give it: "about 45 s", "about 2 min",
// "about 1 h 5 min" (with twoDigitMinutes "about 1 h 05 min"), "about 2 h";
// empty below one second. Seconds are rounded up to steps of 5, minutes to
// the nearest minute.
std::wstring AboutTimeText(double seconds, bool twoDigitMinutes);

// "about 45 s left", "about 2 min left", "about 1 h 5 min left", or
// "almost done" below one second.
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
// The caption while the picture's analysis runs:
// `Convert to "<file>" ... looking at the picture`.
std::wstring AnalysisCaption(const std::wstring& outputFile);
// The command line's progress: "37%, about 2 min left" once the estimate
// is ready, "looking at the picture" during the analysis, else empty.
std::wstring ProgressLine(const ProgressEstimate& estimate);

}  // namespace job
