// A job's verdict and its time-left estimate.
#include "JobRoutines.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "ConverterText.h"
#include "Files.h"
#include "OutputFiles.h"
#include "Text.h"

namespace job {

namespace {

// How far the estimate moves towards each new raw figure.
constexpr double kSmoothing = 0.4;
// The most the estimate may rise between two reports: this many seconds,
// or this share of the figure shown, whichever is more.
constexpr double kMostRiseSeconds = 2.0;
// The share takes over above 40 s, where 0.05 * 40 equals the 2 s. With 600 s shown, the figure
// may rise by 30 s.
constexpr double kMostRiseShare = 0.05;
// The longest line of the converter's quoted in a message.
constexpr size_t kMostQuoted = 200;

bool Contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

// A rank per fault: the lower, the more telling.
int Rank(LogFault fault) {
    switch (fault) {
    case LogFault::DiskFull: return 0;
    case LogFault::AccessDenied: return 1;
    case LogFault::FolderGone: return 2;
    case LogFault::TrailerError: return 3;
    case LogFault::WriteError: return 4;
    case LogFault::ConverterComplaint: return 5;
    case LogFault::ConversionFailed: return 6;
    case LogFault::None: break;
    }
    // None ranks behind every fault, so the first line that shows one replaces it in ReadLog.
    return 7;
}

// Lines where the converter gives up on its arguments or on the streams
// the source offers for the chosen format. The first four are its general
// words after a component (a muxer, an encoder) said what it needs.
const wchar_t* const kGeneralComplaints[] = {
    L"Could not write header for output file",
    L"Error initializing output stream",  // "-- Error while opening encoder ..."
};
// These lines name the trouble themselves, so ReadLog quotes them as they are and not the
// component's line before them.
const wchar_t* const kComplaints[] = {
    L"matches no streams",
    L"does not contain any stream",
    L"Unrecognized option",
    L"Unknown encoder",
};

// The count comes separately because an array passed as a pointer no longer knows its length.
bool ContainsAny(const std::wstring& line, const wchar_t* const* parts, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (Contains(line, parts[i])) return true;
    return false;
}

bool IsGeneralComplaint(const std::wstring& line) {
    return ContainsAny(line, kGeneralComplaints, sizeof kGeneralComplaints / sizeof *kGeneralComplaints);
}

// A component's message: "[psp @ 0000000000cba940] PSP mode need ...".
bool IsComponentLine(const std::wstring& line) {
    const size_t close = line.find(L"] ");
    // The " @ " has to come before the first "] ". When it is absent, find gives npos, which is
    // never less than close, so a line with plain brackets does not pass.
    return !line.empty() && line[0] == L'[' && close != std::wstring::npos && line.find(L" @ ") < close;
}

// The first test that matches decides, so the order matters where a line fits several. The
// comparisons are case-sensitive.
LogFault FaultOfLine(const std::wstring& line, const std::wstring& outputName) {
    if (Contains(line, L"No space left on device")) return LogFault::DiskFull;
    // An empty name would be found in every line, hence the test for it.
    const bool namesOutput = !outputName.empty() && line.find(outputName) != std::wstring::npos;
    const bool aboutOutput = namesOutput || Contains(line, L"output");
    // Refusals and missing files count only when the line speaks of the output. The same words
    // about the source must not be blamed on the place the file is written to.
    if (aboutOutput && Contains(line, L"Permission denied")) return LogFault::AccessDenied;
    if (aboutOutput && Contains(line, L"No such file or directory")) return LogFault::FolderGone;
    if (Contains(line, L"Error writing trailer")) return LogFault::TrailerError;
    if (Contains(line, L"av_interleaved_write_frame()") || Contains(line, L"I/O error")) return LogFault::WriteError;
    // "Could not write header for output file #0 (incorrect codec
    // parameters ?): Invalid argument" is the converter refusing the
    // format, not a write that failed.
    if (IsGeneralComplaint(line) || ContainsAny(line, kComplaints, sizeof kComplaints / sizeof *kComplaints))
        return LogFault::ConverterComplaint;
    // This has to stay behind the complaints: a refused header also ends in "Invalid argument",
    // and would be taken for a failed write if its line named the output file.
    if (namesOutput && Contains(line, L"Invalid argument")) return LogFault::WriteError;
    // Tested last because it only says that the run failed. A line that also gives a cause is
    // ranked by the cause.
    if (Contains(line, L"Conversion failed!")) return LogFault::ConversionFailed;
    return LogFault::None;
}

// The line as a message quotes it: without the component's prefix and the
// blanks around it, and not too long.
std::wstring CleanLine(const std::wstring& line) {
    // The 2 steps over the "] " that IsComponentLine has just found.
    const size_t start = IsComponentLine(line) ? line.find(L"] ") + 2 : 0;
    // Dashes are dropped along with blanks, so "-- Error while opening encoder" is quoted from
    // "Error". A line of nothing else gives an empty string, and past that check the last kept
    // character cannot lie before the first, so the length below is at least 1.
    const size_t first = line.find_first_not_of(L" \t-", start);
    if (first == std::wstring::npos) return std::wstring();
    return line.substr(first, std::min(kMostQuoted, line.find_last_not_of(L" \t-") - first + 1));
}

const wchar_t* FaultWords(LogFault fault) {
    switch (fault) {
    case LogFault::DiskFull: return L"the disk is full";
    case LogFault::AccessDenied: return L"writing to it was refused";
    case LogFault::FolderGone: return L"its folder is gone";
    case LogFault::TrailerError: return L"its end could not be written";
    default: break;
    }
    // Covers WriteError and any fault without words of its own. The phrases complete "was not
    // written completely: " in WarningText, so they start in lower case and have no full stop.
    return L"writing it failed";
}

// Says when the file did not get the name announced for it.
std::wstring TakenMeanwhile(const std::wstring& savedPath, const std::wstring& announcedPath) {
    // The sentence starts with a blank and is empty when there is nothing to tell, so callers
    // append it without a test.
    if (announcedPath.empty() || savedPath == announcedPath) return std::wstring();
    return Fill(" The name \"%1\" was taken meanwhile.", {FileNameOf(announcedPath)});
}

}  // namespace

// Goes through the log line by line and keeps the most telling fault with the line to quote for
// it. The output path serves only to recognise lines that name the file, and only its file name is
// compared.
LogReading ReadLog(const std::wstring& log, const std::wstring& outputPath) {
    const std::wstring outputName = FileNameOf(outputPath);
    LogReading worst;
    std::wstring previous;  // the last line that was not blank
    size_t begin = 0;
    while (begin < log.size()) {
        size_t end = log.find_first_of(L"\r\n", begin);
        // The last line may lack a line end. Setting begin to end + 1 then moves it past the log's
        // size and ends the loop.
        if (end == std::wstring::npos) end = log.size();
        const std::wstring line = log.substr(begin, end - begin);
        begin = end + 1;
        // A CR LF pair is cut twice and leaves an empty line between. Skipping it here also keeps
        // it from replacing the previous line.
        if (line.find_first_not_of(L" \t") == std::wstring::npos) continue;
        const LogFault fault = FaultOfLine(line, outputName);
        // Strictly lower, so among lines of equal rank the first is kept. Later ones are often
        // only consequences of it.
        if (Rank(fault) < Rank(worst.fault)) {
            worst.fault = fault;
            // The general words come after the component's own message.
            const bool fromComponent =
                fault == LogFault::ConverterComplaint && IsGeneralComplaint(line) && IsComponentLine(previous);
            // After "[psp @ ...] PSP mode need ..." and then "Could not write header for output
            // file", the message quotes "PSP mode need ...", which tells the user more.
            worst.line = CleanLine(fromComponent ? previous : line);
        }
        // Remembered whatever its fault, since a component's message usually matches none of the
        // known phrases.
        previous = line;
    }
    return worst;
}

bool IsOutputFault(LogFault fault) {
    // What is left are the faults of writing the file. "Conversion failed!" alone does not say
    // that writing was the trouble, so CheckResult goes on to judge such a file by its length.
    return fault != LogFault::None && fault != LogFault::ConversionFailed && fault != LogFault::ConverterComplaint;
}

std::wstring ConverterSaid(const std::wstring& line) {
    // The leading blank lets the sentence follow another directly, and an empty line adds nothing.
    return line.empty() ? std::wstring() : Fill(" The converter said: \"%1\".", {line});
}

// Chooses the message for an encode that failed, from the surest cause to the vaguest. The state
// of the folder comes before anything the log says, and the source is blamed only when no other
// cause is left.
std::wstring EncodeFailureText(const EncodeFailure& failure) {
    using output::OutputFault;
    using output::OutputFaultText;
    const LogFault fault = failure.log.fault;
    const std::wstring said = ConverterSaid(failure.log.line);
    const std::wstring& path = failure.finalPath;
    if (!failure.folderExists) return OutputFaultText(OutputFault::FolderGone, path, failure.folderError);
    if (fault == LogFault::FolderGone) return OutputFaultText(OutputFault::FolderGone, path, ERROR_SUCCESS) + said;
    // A full disk explains a failed or refused write, but not a format the converter will not
    // make. The flag therefore counts only together with an output fault.
    if (fault == LogFault::DiskFull || (failure.diskFull && IsOutputFault(fault)))
        return OutputFaultText(OutputFault::DiskFull, path, ERROR_SUCCESS) + said;
    if (fault == LogFault::AccessDenied)
        return OutputFaultText(OutputFault::FolderNotWritable, path, ERROR_SUCCESS) + said;
    if (fault == LogFault::WriteError || fault == LogFault::TrailerError)
        return OutputFaultText(OutputFault::Other, path, ERROR_SUCCESS) + said;
    if (fault == LogFault::ConverterComplaint)
        return Fill("The chosen format cannot be made from \"%1\".%2", {failure.source, said});
    // Reached with ConversionFailed or no fault at all. The log's line is not quoted here.
    return Fill("Can't decode \"%1\".", {failure.source});
}

// Judges a finished encode in steps: write faults in the log first, then whether the read-back
// ran, then the length measured against the source's. A length within the slack on both sides
// changes nothing, so the verdict stays as ResultCheck starts it.
ResultCheck CheckResult(const std::wstring& encodeLog, const std::wstring& outputPath,
                        const std::wstring& outputProbeLog, double expectedSeconds, bool diskFull,
                        ReadBack readBack) {
    ResultCheck check;
    check.diskFull = diskFull;
    check.readBack = readBack;
    // Zero stands for an unknown length. Negative values become zero too, and so does NaN, for
    // which the comparison is false.
    check.expectedSeconds = expectedSeconds > 0 ? expectedSeconds : 0;
    const LogReading log = ReadLog(encodeLog, outputPath);
    // A write fault settles the matter even if the file's length would look right, so the probe is
    // not consulted and outputSeconds is not filled in.
    if (IsOutputFault(log.fault)) {
        check.fault = log.fault;
        check.faultLine = log.line;
        // Some runtimes report a full disk as a plain write error.
        if (diskFull && (check.fault == LogFault::WriteError || check.fault == LogFault::TrailerError))
            check.fault = LogFault::DiskFull;
        check.verdict = Verdict::WriteError;
        return check;
    }
    // A read-back that could not run says nothing about the file.
    if (readBack != ReadBack::Ran) {
        check.verdict = Verdict::Unchecked;
        return check;
    }
    const bool hasDuration = ReadProbedDuration(outputProbeLog, check.outputSeconds);
    // Comes before the missing duration: with no source length there is nothing to compare, so the
    // file is Unchecked even when its own length cannot be read.
    if (check.expectedSeconds == 0)
        check.verdict = Verdict::Unchecked;
    else if (!hasDuration)
        check.verdict = Verdict::NoDuration;
    else if (check.outputSeconds + kLengthSlackSeconds < check.expectedSeconds)
        check.verdict = Verdict::Short;
    else if (check.outputSeconds > check.expectedSeconds + kLengthSlackSeconds)
        check.verdict = Verdict::Long;
    return check;
}

// The verdicts listed here are the ones SavedText has words for. The others belong to WarningText,
// and each of the two returns an empty string for the other's verdicts, so a new verdict needs a
// place in both.
bool KeepsFinalName(Verdict verdict) {
    return verdict == Verdict::Whole || verdict == Verdict::Long || verdict == Verdict::Unchecked;
}

std::wstring WarningText(const ResultCheck& check, const std::wstring& finalPath, const std::wstring& keptAs) {
    // The patterns share one list of values and each uses only some of them. %5 and %6 bring their
    // own leading blank, so none stands before them.
    const char* pattern;
    switch (check.verdict) {
    case Verdict::Short:
        pattern = check.diskFull ? "\"%1\" holds only %2 of %3. The disk is full.%5"
                                 : "\"%1\" holds only %2 of %3. The disc could not be read to the end.%5";
        break;
    case Verdict::NoDuration:
        pattern = "\"%1\" was not finished: its length can't be read, so it would not play.%5";
        break;
    case Verdict::WriteError:
        // The converter's words (%6) come before what became of the file (%5), next to the fault
        // they explain.
        pattern = "\"%1\" was not written completely: %4.%6%5";
        break;
    default:
        return std::wstring();
    }
    // An empty keptAs means that the file was deleted, so the caller has to pass the name whenever
    // something was kept.
    const std::wstring end = keptAs.empty() ? std::wstring(L" The unfinished file was deleted.")
                                            : Fill(" What was converted is kept as \"%1\".", {keptAs});
    return Fill(pattern, {finalPath, ClockText(check.outputSeconds), ClockText(check.expectedSeconds),
                          FaultWords(check.fault), end, ConverterSaid(check.faultLine)});
}

std::wstring SuccessText(const std::wstring& savedPath, const std::wstring& announcedPath) {
    return Fill("Success saving as \"%1\".%2", {savedPath, TakenMeanwhile(savedPath, announcedPath)});
}

std::wstring SavedText(const ResultCheck& check, const std::wstring& savedPath, const std::wstring& announcedPath,
                       const std::wstring& readBackReason) {
    const char* pattern;
    switch (check.verdict) {
    case Verdict::Whole:
        // Only a whole file gets the plain success text. The other verdicts that keep the name add
        // what is doubtful about the file.
        return SuccessText(savedPath, announcedPath);
    case Verdict::Long:
        pattern = "\"%1\" lasts %2, longer than its source (%3). Parts of it may be repeated or out of order.%4";
        break;
    case Verdict::Unchecked:
        // The last text fits a read-back that ran, because CheckResult then gives Unchecked only
        // for an expected length of 0. The reason (%5) appears only when the converter did not
        // start.
        pattern = check.readBack == ReadBack::NotStarted
                      ? "Saved as \"%1\", but its length could not be checked: the converter could not be started "
                        "to read it back (%5).%4"
                  : check.readBack == ReadBack::TimedOut
                      ? "Saved as \"%1\", but its length could not be checked: reading it back took too long.%4"
                      : "Saved as \"%1\", but its length could not be checked: the source's length is not known.%4";
        break;
    default:
        return std::wstring();
    }
    return Fill(pattern, {savedPath, ClockText(check.outputSeconds), ClockText(check.expectedSeconds),
                          TakenMeanwhile(savedPath, announcedPath), readBackReason});
}

std::wstring UndeletedText(const std::wstring& path, unsigned long error) {
    // Without an error code the pattern has no %2, so the system's text is left out.
    return Fill(error != 0 ? "The unfinished file \"%1\" could not be deleted. %2"
                           : "The unfinished file \"%1\" could not be deleted.",
                {path, output::SystemErrorText(error)});
}

std::wstring AboutTimeText(double seconds, bool twoDigitMinutes) {
    // Written as a negation so that NaN gives an empty text too, like anything under one second.
    if (!(seconds >= 1)) return std::wstring();
    wchar_t text[64];
    // Below 6e10 seconds the minutes stay under 1e9, which fits the 32-bit long that lround
    // returns on Windows. Larger values, infinity included, take the fixed figure and are never
    // converted.
    const unsigned minutes =
        seconds < 6e10 ? std::max(1u, static_cast<unsigned>(std::lround(seconds / 60))) : 1000000000u;
    // Seconds go up to the next multiple of five: 12 gives "about 15 s". Stopping at 55 avoids
    // "about 60 s", since 56 already reads "about 1 min". Further up, 3570 s rounds to 60 minutes
    // and so reads "about 1 h".
    if (seconds <= 55)
        std::swprintf(text, 64, L"about %u s", static_cast<unsigned>(std::ceil(seconds / 5)) * 5);
    else if (minutes < 60)
        std::swprintf(text, 64, L"about %u min", minutes);
    else if (minutes % 60 != 0)
        std::swprintf(text, 64, twoDigitMinutes ? L"about %u h %02u min" : L"about %u h %u min", minutes / 60,
                      minutes % 60);
    else
        std::swprintf(text, 64, L"about %u h", minutes / 60);
    return text;
}

std::wstring TimeLeftText(double seconds) {
    const std::wstring about = AboutTimeText(seconds, false);
    // An empty text means under one second here, so the line never shows "about 0 s left".
    return about.empty() ? L"almost done" : about + L" left";
}

// Each call depends on the ones before it: the figure last shown, the clock at that report and the
// number of reports are carried along. Use one estimator per run and report in order, or call
// Reset in between.
ProgressEstimate TimeLeftEstimator::Report(uint64_t elapsedMs, double reachedSeconds, unsigned durationSeconds) {
    ProgressEstimate estimate;
    ++reports_;
    estimate.percent = ProgressPercent(reachedSeconds, durationSeconds, 100);
    // A clock reading that is not later than the last counts as no time passed. The plain
    // subtraction would wrap round to a huge unsigned number.
    const uint64_t sinceLast = elapsedMs > lastElapsedMs_ ? elapsedMs - lastElapsedMs_ : 0;
    lastElapsedMs_ = std::max(lastElapsedMs_, elapsedMs);
    // Without a duration, progress or elapsed time there is no rate to work from. The percentage
    // is still returned, and the time left stays empty.
    if (durationSeconds == 0 || !(reachedSeconds > 0) || elapsedMs == 0) {
        estimate.ready = reports_ >= 2;
        return estimate;
    }

    // The rate so far: media seconds per second of the clock.
    const double remaining = std::max(0.0, static_cast<double>(durationSeconds) - reachedSeconds);
    // The time left is the remaining media divided by the rate. With 120 of 600 s reached after 60
    // s of clock time, 480 * 60 / 120 gives 240 s.
    const double raw = remaining * (static_cast<double>(elapsedMs) / 1000.0) / reachedSeconds;
    double next = raw;
    if (shown_) {
        // Had the last figure been right, it would have shrunk by the time passed since. With 240
        // s shown and a report 1 s later, 239 s is expected, and a raw 250 s moves it to 239 + 0.4
        // * 11 = 243.4 s.
        const double expected = std::max(0.0, shownSeconds_ - static_cast<double>(sinceLast) / 1000.0);
        next = expected + kSmoothing * (raw - expected);
        // The limit is measured from the figure shown, not the expected one. After 240 s a raw 400
        // s would give 303.4 s, but 240 + 12 = 252 s is shown. Falls are not limited.
        next = std::min(next, shownSeconds_ + std::max(kMostRiseSeconds, kMostRiseShare * shownSeconds_));
    }
    // Smoothing alone would leave some seconds on show after the end is reached. Zero makes the
    // text "almost done".
    if (remaining == 0) next = 0;
    shownSeconds_ = std::max(0.0, next);
    shown_ = true;

    // One report is too little to show a figure from, so the captions wait for the second.
    estimate.ready = reports_ >= 2;
    estimate.secondsLeft = shownSeconds_;
    estimate.timeLeft = TimeLeftText(shownSeconds_);
    return estimate;
}

// Assigning a fresh object clears every field at once, so the next run's first estimate is taken
// raw and not smoothed towards the old one.
void TimeLeftEstimator::Reset() { *this = TimeLeftEstimator(); }

std::wstring ProgressCaption(const std::wstring& outputFile, const ProgressEstimate& estimate) {
    std::wstring caption = Fill("Convert to \"%1\" ...", {outputFile});
    if (!estimate.ready) return caption;
    // A negative percentage means that there is none to show. The time left then follows after a
    // blank instead of a comma, and with both it reads "42%, about 5 min left".
    if (estimate.percent >= 0) caption += L" " + std::to_wstring(estimate.percent) + L"%";
    if (!estimate.timeLeft.empty()) caption += (estimate.percent >= 0 ? L", " : L" ") + estimate.timeLeft;
    return caption;
}

std::wstring AnalysisCaption(const std::wstring& outputFile) {
    return Fill("Convert to \"%1\" ... looking at the picture", {outputFile});
}

// Gives the figures of ProgressCaption without the file name, and an empty string while the
// estimate is not ready. The comma is put in only when a percentage stands before it.
std::wstring ProgressLine(const ProgressEstimate& estimate) {
    if (!estimate.ready) return std::wstring();
    std::wstring line = estimate.percent >= 0 ? std::to_wstring(estimate.percent) + L"%" : std::wstring();
    if (!estimate.timeLeft.empty()) line += (line.empty() ? L"" : L", ") + estimate.timeLeft;
    return line;
}

}  // namespace job
