// A job's verdict and its time-left estimate.
#include "JobRoutines.h"

#include <algorithm>
#include <cmath>

#include "ConvertRoutines.h"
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
// The two limits meet at 40 s. With 600 s shown, the share allows a rise of 30 s; with 20 s shown,
// the fixed 2 s apply.
constexpr double kMostRiseShare = 0.05;
// An output may be this much shorter than its source and still be whole.
constexpr double kShortBySeconds = 1.0;
// The two limits meet at a source of 100 s.
constexpr double kShortByShare = 0.01;

bool Contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

// A rank per fault: the lower, the more telling.
int Rank(LogFault fault) {
    // The enum's own values can't serve as ranks because None comes first there; here it gets 6,
    // so that every fault beats it.
    switch (fault) {
    case LogFault::DiskFull: return 0;
    case LogFault::AccessDenied: return 1;
    case LogFault::FolderGone: return 2;
    case LogFault::TrailerError: return 3;
    case LogFault::WriteError: return 4;
    case LogFault::ConversionFailed: return 5;
    case LogFault::None: break;
    }
    return 6;
}

// The first match decides, so the order of the tests matters: a line with both "Error writing
// trailer" and "No space left on device" counts as a full disk, the cause rather than the effect.
LogFault FaultOfLine(const std::wstring& line, const std::wstring& outputName) {
    if (Contains(line, L"No space left on device")) return LogFault::DiskFull;
    // An empty name must be left out, since find would report it in every line and tie faults of
    // the clip to the output.
    const bool aboutOutput =
        (!outputName.empty() && line.find(outputName) != std::wstring::npos) || Contains(line, L"output");
    if (aboutOutput && Contains(line, L"Permission denied")) return LogFault::AccessDenied;
    if (aboutOutput && Contains(line, L"No such file or directory")) return LogFault::FolderGone;
    if (Contains(line, L"Error writing trailer")) return LogFault::TrailerError;
    if (Contains(line, L"av_interleaved_write_frame()") || Contains(line, L"I/O error")) return LogFault::WriteError;
    // Tested after the trailer, so a trailer line that ends in "Invalid argument" stays a
    // TrailerError.
    if (aboutOutput && Contains(line, L"Invalid argument")) return LogFault::WriteError;
    if (Contains(line, L"Conversion failed!")) return LogFault::ConversionFailed;
    return LogFault::None;
}

const wchar_t* FaultWords(LogFault fault) {
    switch (fault) {
    case LogFault::DiskFull: return L"the disk is full";
    case LogFault::AccessDenied: return L"writing to it was refused";
    case LogFault::FolderGone: return L"its folder is gone";
    case LogFault::TrailerError: return L"its end could not be written";
    case LogFault::WriteError:
    case LogFault::ConversionFailed:
    case LogFault::None: break;
    }
    return L"the converter reported a write error";
}

}  // namespace

LogFault ReadLogFault(const std::wstring& log, const std::wstring& outputPath) {
    // Only the file name is searched for, so a line counts whichever way it writes the folder.
    const std::wstring outputName = FileNameOf(outputPath);
    LogFault worst = LogFault::None;
    size_t begin = 0;
    while (begin < log.size()) {
        // A lone carriage return ends a line too. The pair "\r\n" gives an extra empty line, which
        // FaultOfLine answers with None.
        size_t end = log.find_first_of(L"\r\n", begin);
        if (end == std::wstring::npos) end = log.size();
        const LogFault fault = FaultOfLine(log.substr(begin, end - begin), outputName);
        if (Rank(fault) < Rank(worst)) worst = fault;
        begin = end + 1;
    }
    return worst;
}

// ConversionFailed says that the pass failed but not on which side, so it is not held against the
// output.
bool IsOutputFault(LogFault fault) { return fault != LogFault::None && fault != LogFault::ConversionFailed; }

std::wstring EncodeFailureText(LogFault fault, const std::wstring& clip, const std::wstring& finalPath,
                               bool folderExists, bool diskFull) {
    using output::OutputFault;
    // The state of the folder outranks what the log says: with the folder gone, the other messages
    // would name a place that no longer exists.
    if (!folderExists || fault == LogFault::FolderGone)
        return output::OutputFaultText(OutputFault::FolderGone, finalPath, ERROR_PATH_NOT_FOUND);
    // A full disk alone is not enough: if the log shows no fault at all, the failure is still put
    // down to the clip. With any logged fault, even ConversionFailed or AccessDenied, the full
    // disk is named.
    if (fault == LogFault::DiskFull || (diskFull && fault != LogFault::None))
        return output::OutputFaultText(OutputFault::DiskFull, finalPath, ERROR_DISK_FULL);
    if (fault == LogFault::AccessDenied)
        return output::OutputFaultText(OutputFault::FolderNotWritable, finalPath, ERROR_ACCESS_DENIED);
    // ERROR_SUCCESS makes OutputFaultText leave out the system's reason, as there is no error code
    // to explain; the fixed sentence takes its place.
    if (fault == LogFault::WriteError || fault == LogFault::TrailerError)
        return output::OutputFaultText(OutputFault::Other, finalPath, ERROR_SUCCESS) +
               L" The converter reported a write error.";
    return L"Can't decode " + Quoted(clip) + L".";
}

bool ReadProbedDuration(const std::wstring& probeLog, double& seconds) {
    std::wstring value;
    if (!CutValue(probeLog, L"Duration:", L",", value)) return false;
    const double read = ReadTimeReached(value);
    // Written as a negation so that a NaN is refused along with zero and negative values. The
    // caller's seconds stay as they were on each false return, and CheckResult counts on that.
    if (!(read > 0)) return false;
    seconds = read;
    return true;
}

bool HoldsWholeSource(double outputSeconds, unsigned sourceSeconds) {
    if (sourceSeconds == 0) return true;
    // A source of 7200 s may lose 72 s, so 7128 s still passes; one of 30 s may lose only 1 s.
    const double slack = std::max(kShortBySeconds, kShortByShare * sourceSeconds);
    return outputSeconds + slack >= static_cast<double>(sourceSeconds);
}

ResultCheck CheckResult(const std::wstring& encodeLog, const std::wstring& outputPath,
                        const std::wstring& outputProbeLog, unsigned sourceSeconds, bool diskFull) {
    ResultCheck check;
    check.diskFull = diskFull;
    check.fault = ReadLogFault(encodeLog, outputPath);
    // Some runtimes report a full disk as a plain write error.
    if (diskFull && (check.fault == LogFault::WriteError || check.fault == LogFault::TrailerError))
        check.fault = LogFault::DiskFull;
    // Without a readable duration outputSeconds stays 0.
    const bool hasDuration = ReadProbedDuration(outputProbeLog, check.outputSeconds);
    // Any fault left in the log counts here, ConversionFailed included, although the converter
    // ended normally. If none of the branches applies, the verdict keeps its initial Whole.
    if (check.fault != LogFault::None)
        check.verdict = Verdict::WriteError;
    else if (!hasDuration && sourceSeconds != 0)
        check.verdict = Verdict::NoDuration;
    else if (!HoldsWholeSource(check.outputSeconds, sourceSeconds))
        check.verdict = Verdict::Short;
    return check;
}

std::wstring ClockText(double seconds) {
    // Negative values and NaN become 0. As an example, 3725.9 is cut to 3725, which gives h = 1, m
    // = 62 % 60 = 2 and s = 5, so "1:02:05".
    const long long whole = seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
    const long long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
    auto twoDigits = [](long long n) { return (n < 10 ? L"0" : L"") + std::to_wstring(n); };
    if (h > 0) return std::to_wstring(h) + L":" + twoDigits(m) + L":" + twoDigits(s);
    return std::to_wstring(m) + L":" + twoDigits(s);
}

std::wstring WarningText(const ResultCheck& check, unsigned sourceSeconds, const std::wstring& finalPath,
                         const std::wstring& keptAs) {
    std::wstring text;
    switch (check.verdict) {
    case Verdict::Short:
        text = Quoted(finalPath) + L" holds only " + ClockText(check.outputSeconds) + L" of " +
               ClockText(sourceSeconds) +
               (check.diskFull ? L". The disk is full." : L". The disc could not be read to the end.");
        break;
    case Verdict::NoDuration:
        text = Quoted(finalPath) + L" was not finished: its length can't be read, so it would not play.";
        break;
    case Verdict::WriteError:
        text = Quoted(finalPath) + L" was not written completely: " + FaultWords(check.fault) + L".";
        break;
    case Verdict::Whole:
        // Returns at once, so that a good file never gets the sentence about being deleted or
        // kept.
        return std::wstring();
    }
    if (keptAs.empty())
        text += L" The unfinished file was deleted.";
    else
        text += L" What was converted is kept as " + Quoted(keptAs) + L".";
    return text;
}

std::wstring SuccessText(const std::wstring& savedPath, const std::wstring& announcedPath) {
    std::wstring text = L"Success saving as " + Quoted(savedPath) + L".";
    if (!announcedPath.empty() && savedPath != announcedPath)
        text += L" The name " + Quoted(FileNameOf(announcedPath)) + L" was taken meanwhile.";
    return text;
}

std::wstring TimeLeftText(double seconds) {
    // The negated comparison sends a NaN here too, before it could reach the conversions to whole
    // numbers.
    if (!(seconds >= 1)) return L"almost done";
    // 41.2 s becomes "45 s". The limit is 55 because anything above it would round up to "60 s";
    // it is shown as 1 min instead.
    if (seconds <= 55) return L"about " + std::to_wstring(static_cast<long long>(std::ceil(seconds / 5)) * 5) + L" s left";
    const long long minutes = std::max(1LL, static_cast<long long>(std::llround(seconds / 60)));
    if (minutes < 60) return L"about " + std::to_wstring(minutes) + L" min left";
    // Minutes are rounded before they are split, so 3590 s becomes 60 minutes and reads "1 h"
    // rather than "60 min".
    const long long hours = minutes / 60, rest = minutes % 60;
    std::wstring text = L"about " + std::to_wstring(hours) + L" h";
    if (rest > 0) text += L" " + std::to_wstring(rest) + L" min";
    return text + L" left";
}

ProgressEstimate TimeLeftEstimator::Report(uint64_t elapsedMs, double reachedSeconds, unsigned durationSeconds) {
    ProgressEstimate estimate;
    ++reports_;
    estimate.percent = ProgressPercent(reachedSeconds, durationSeconds, 100);
    // The values are unsigned: a clock reading earlier than the last one would wrap to a huge gap,
    // so it counts as no time passed.
    const uint64_t sinceLast = elapsedMs > lastElapsedMs_ ? elapsedMs - lastElapsedMs_ : 0;
    lastElapsedMs_ = std::max(lastElapsedMs_, elapsedMs);
    // Without a duration, progress or elapsed time there is no rate to work with, and the division
    // below needs reachedSeconds above 0. The figure shown before is left alone, so a later report
    // carries on from it.
    if (durationSeconds == 0 || !(reachedSeconds > 0) || elapsedMs == 0) {
        estimate.ready = reports_ >= 2;
        return estimate;
    }

    // The rate so far: media seconds per second of the clock.
    const double remaining = std::max(0.0, static_cast<double>(durationSeconds) - reachedSeconds);
    // With 300 s of 1200 s reached after 60 s of clock time, 900 s remain and take 900 * 60 / 300
    // = 180 s.
    const double raw = remaining * (static_cast<double>(elapsedMs) / 1000.0) / reachedSeconds;
    double next = raw;
    if (shown_) {
        // What the last figure should be by now had the clock simply run. From 180 s shown, 1 s
        // later, 179 is expected; a raw 200 moves it to 179 + 0.4 * 21 = 187.4, below the cap of
        // 180 + 9.
        const double expected = std::max(0.0, shownSeconds_ - static_cast<double>(sinceLast) / 1000.0);
        next = expected + kSmoothing * (raw - expected);
        // Only rises are capped, measured from the figure last shown; the estimate may fall
        // freely.
        next = std::min(next, shownSeconds_ + std::max(kMostRiseSeconds, kMostRiseShare * shownSeconds_));
    }
    // Smoothing alone would leave 60 % of the expected time standing after the end was reached.
    if (remaining == 0) next = 0;
    shownSeconds_ = std::max(0.0, next);
    shown_ = true;

    estimate.ready = reports_ >= 2;
    estimate.secondsLeft = shownSeconds_;
    estimate.timeLeft = TimeLeftText(shownSeconds_);
    return estimate;
}

// A fresh object clears the report count, the clock and the shown figure together, so the next
// pass is not smoothed against the last one.
void TimeLeftEstimator::Reset() { *this = TimeLeftEstimator(); }

std::wstring ProgressCaption(const std::wstring& outputFile, const ProgressEstimate& estimate) {
    std::wstring caption = L"Convert to " + Quoted(outputFile) + L" ...";
    if (!estimate.ready) return caption;
    if (estimate.percent >= 0) caption += L" " + std::to_wstring(estimate.percent) + L"%";
    // The comma only joins the time to a percentage; without one, the time follows the dots
    // directly.
    if (!estimate.timeLeft.empty()) caption += (estimate.percent >= 0 ? L", " : L" ") + estimate.timeLeft;
    return caption;
}

}  // namespace job
