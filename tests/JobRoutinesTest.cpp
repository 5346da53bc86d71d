// A job's verdict, its time left and its task bar progress.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "JobRoutines.h"
#include "OutputFiles.h"
#include "Taskbar.h"
#include "Text.h"

namespace {

using namespace job;

// Gives the job's routines fixed inputs and compares their results with tables of expected values;
// no converter runs. Log text goes through ReadLog to a fault and a line to quote, which
// EncodeFailureText words for a failed encode. For a finished file CheckResult weighs the log
// against the probe's text, and WarningText or SavedText words the verdict. Progress reports pass
// in series through a TimeLeftEstimator, whose state carries from one report to the next, and the
// task bar's calls are recorded to compare their order. The verdict and caption tests share the
// paths below.
const std::wstring kFinal = LR"(C:\Videos\VTS_01_1(divx).avi)";
// The name the converter writes under until the file is accepted. ReadLog is given it to tell the
// output's errors from the clip's: "Permission denied" after this path is AccessDenied, after the
// VOB's path it is no fault.
const std::wstring kWorking = LR"(C:\Videos\VTS_01_1(divx).avi.partial.avi)";

// ---------------------------------------------------------------------------
// The verdict.

TEST(JobVerdict, LogFaultsAndTheConvertersLine) {
    // Where several lines could be quoted, the cases fix which one is: a full disk named in the
    // first line wins over the trailer error and "Conversion failed!" after it. A prefix such as
    // "[avi @ 01] " is dropped from the quoted line, while "[out#0/avi] " stays.
    const struct {
        const wchar_t* log;
        LogFault expected;
        // The single line to quote to the user, without its line end; empty when the fault is
        // None.
        const wchar_t* line;
    } cases[] = {
        {L"", LogFault::None, L""},
        {L"frame=  100 fps= 50 q=2.0 size=    1024kB time=00:00:04.00 bitrate=2097.2kbits/s", LogFault::None, L""},
        {L"av_interleaved_write_frame(): No space left on device\r\n"
         LR"(Error writing trailer of C:\Videos\VTS_01_1(divx).avi.partial.avi: No space left on device)"
         L"\r\nConversion failed!\r\n",
         LogFault::DiskFull, L"av_interleaved_write_frame(): No space left on device"},
        {LR"([avi @ 01] Error writing trailer of C:\Videos\VTS_01_1(divx).avi.partial.avi: Invalid argument)",
         LogFault::TrailerError,
         LR"(Error writing trailer of C:\Videos\VTS_01_1(divx).avi.partial.avi: Invalid argument)"},
        {L"av_interleaved_write_frame(): I/O error\nConversion failed!", LogFault::WriteError,
         L"av_interleaved_write_frame(): I/O error"},
        {L"[avi @ 01] VTS_01_1(divx).avi.partial.avi: Invalid argument", LogFault::WriteError,
         L"VTS_01_1(divx).avi.partial.avi: Invalid argument"},
        {LR"(C:\Videos\VTS_01_1(divx).avi.partial.avi: Permission denied)", LogFault::AccessDenied,
         LR"(C:\Videos\VTS_01_1(divx).avi.partial.avi: Permission denied)"},
        {LR"([out#0/avi] Error opening output C:\Gone\x.avi: No such file or directory)", LogFault::FolderGone,
         LR"([out#0/avi] Error opening output C:\Gone\x.avi: No such file or directory)"},
        // The converter refusing the format for the source: its component's
        // own words, not the general ones after them, and never a write error.
        {L"Press [q] to stop, [?] for help\r\n"
         L"[psp @ 0000000000cba940] PSP mode need one video and one audio stream\r\n"
         L"Could not write header for output file #0 (incorrect codec parameters ?): Invalid argument\r\n"
         L"Error initializing output stream 0:0 -- \r\nConversion failed!\r\n",
         LogFault::ConverterComplaint, L"PSP mode need one video and one audio stream"},
        {L"Could not write header for output file #0 (incorrect codec parameters ?): Invalid argument\r\n",
         LogFault::ConverterComplaint,
         L"Could not write header for output file #0 (incorrect codec parameters ?): Invalid argument"},
        {L"Stream map '0:i:0x80' matches no streams.\r\n", LogFault::ConverterComplaint,
         L"Stream map '0:i:0x80' matches no streams."},
        {L"Output file #0 does not contain any stream\r\n", LogFault::ConverterComplaint,
         L"Output file #0 does not contain any stream"},
        // Errors of the clip are not the output's.
        {LR"(D:\VIDEO_TS\VTS_01_1.VOB: Invalid argument)", LogFault::None, L""},
        {LR"(D:\VIDEO_TS\VTS_01_1.VOB: Permission denied)", LogFault::None, L""},
        {L"Error while decoding stream #0:0: Invalid data found when processing input\r\nConversion failed!",
         LogFault::ConversionFailed, L"Conversion failed!"},
    };
    for (const auto& c : cases) {
        const LogReading reading = ReadLog(c.log, kWorking);
        EXPECT_EQ(c.expected, reading.fault) << c.log;
        EXPECT_EQ(c.line, reading.line) << c.log;
    }
    // An output fault is one of writing the file. A converter's complaint and a bare "Conversion
    // failed!" are not, so neither may be blamed on the folder or the disk.
    EXPECT_TRUE(IsOutputFault(LogFault::DiskFull));
    EXPECT_TRUE(IsOutputFault(LogFault::TrailerError));
    EXPECT_FALSE(IsOutputFault(LogFault::ConverterComplaint));
    EXPECT_FALSE(IsOutputFault(LogFault::ConversionFailed));
    EXPECT_FALSE(IsOutputFault(LogFault::None));
}

// Checks which cause wins when the log, the folder and the disk's free space point different ways.
// A missing folder outranks a bare "Conversion failed!", and a full disk turns a write error into
// "is full", but it changes neither a converter's complaint nor a failure for which the log names
// no output fault.
TEST(JobVerdict, FailureNamesTheRealCause) {
    const std::wstring clip = LR"(D:\VIDEO_TS\VTS_01_1.VOB)";
    using output::OutputFault;
    using output::OutputFaultText;
    const std::wstring io = L"av_interleaved_write_frame(): I/O error";
    const struct {
        const char* what;
        LogFault fault;
        std::wstring line;
        // What was found on the disk after the failure, apart from what the log says. In the case
        // "folder named gone by the log" the folder exists again, and the log's word still
        // decides.
        bool folderExists, diskFull;
        std::wstring expected;
    } cases[] = {
        {"the clip's fault", LogFault::ConversionFailed, L"Conversion failed!", true, false,
         LR"(Can't decode "D:\VIDEO_TS\VTS_01_1.VOB".)"},
        {"nothing said", LogFault::None, L"", true, false, LR"(Can't decode "D:\VIDEO_TS\VTS_01_1.VOB".)"},
        {"no room, but the clip's fault", LogFault::None, L"", true, true,
         LR"(Can't decode "D:\VIDEO_TS\VTS_01_1.VOB".)"},
        {"a complaint on a full disk is still the converter's", LogFault::ConverterComplaint,
         L"PSP mode need one video and one audio stream", true, true,
         LR"(The chosen format cannot be made from "D:\VIDEO_TS\VTS_01_1.VOB". The converter said: )"
         LR"("PSP mode need one video and one audio stream".)"},
        {"folder removed: the system's reason", LogFault::ConversionFailed, L"", false, false,
         OutputFaultText(OutputFault::FolderGone, kFinal, ERROR_FILE_NOT_FOUND)},
        {"folder named gone by the log", LogFault::FolderGone, L"x.avi: No such file or directory", true, false,
         LR"(The folder "C:\Videos\" is no longer there. The converter said: "x.avi: No such file or directory".)"},
        {"disk full", LogFault::DiskFull, L"No space left on device", true, false,
         LR"(The disk of the folder "C:\Videos\" is full. The converter said: "No space left on device".)"},
        {"write error on a full disk", LogFault::WriteError, io, true, true,
         LR"(The disk of the folder "C:\Videos\" is full. The converter said: ")" + io + L"\"."},
        {"read-only folder", LogFault::AccessDenied, L"x.avi: Permission denied", true, false,
         LR"(Can't write in the folder "C:\Videos\". The converter said: "x.avi: Permission denied".)"},
        {"write error", LogFault::WriteError, io, true, false,
         LR"(Can't write "C:\Videos\VTS_01_1(divx).avi". The converter said: ")" + io + L"\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EncodeFailure failure;
        failure.log = LogReading{c.fault, c.line};
        failure.source = clip;
        failure.finalPath = kFinal;
        failure.folderExists = c.folderExists;
        // The system's error goes with a missing folder only; it supplies the reason that the
        // "folder removed" case expects in place of a quoted converter line.
        failure.folderError = c.folderExists ? 0 : ERROR_FILE_NOT_FOUND;
        failure.diskFull = c.diskFull;
        EXPECT_EQ(c.expected, EncodeFailureText(failure));
    }
    // The "folder removed" case takes its expected text from OutputFaultText itself, so this pins
    // that text to literal words. A find result of 0 means that the text begins with them.
    EXPECT_EQ(0u, OutputFaultText(OutputFault::FolderGone, kFinal, ERROR_FILE_NOT_FOUND)
                      .find(LR"(The folder "C:\Videos\" is no longer there. )" +
                            output::SystemErrorText(ERROR_FILE_NOT_FOUND)));
}

// The length may differ from the source's by 2 s either way, limits included: against 120 s, 118
// and 122 are Whole, 117.9 is Short and 122.1 is Long. The log is judged before the length, so a
// disk-full line makes a file of 119.5 s a WriteError although its length would pass.
TEST(JobVerdict, ResultOfAFinishedFile) {
    const std::wstring diskFull = L"av_interleaved_write_frame(): No space left on device\n";
    // Builds what the converter prints when it is given an input and no output: the duration is
    // the part that varies, and "N/A" stands for a header without one. The closing complaint about
    // the output file belongs to every such listing and must not count as a fault.
    auto probe = [](const wchar_t* duration) {
        return std::wstring(L"Input #0, avi, from 'x':\r\n  Duration: ") + duration +
               L", start: 0.000000, bitrate: 1502 kb/s\r\nAt least one output file must be specified\r\n";
    };
    const struct {
        const char* what;
        std::wstring log, probe;
        // The source's length in seconds; 0 means that it is not known, which gives Unchecked even
        // when the output's own length was read.
        double source;
        // Free space as found after the encode. It turns the trailer error "Invalid argument",
        // which does not name the cause, into DiskFull; with room left the same line stays
        // TrailerError.
        bool noRoomLeft;
        // Tells whether the probe text may be used. After TimedOut the 24 s in it are ignored: the
        // verdict is Unchecked, not Short.
        ReadBack readBack;
        Verdict expected;
        LogFault fault;
        // The output's length as read back. It stays 0 when the log already decided or the
        // read-back did not run to its end, even if the probe text holds a duration.
        double seconds;
    } cases[] = {
        {"whole", L"", probe(L"00:02:00.04"), 120, false, ReadBack::Ran, Verdict::Whole, LogFault::None, 120.04},
        {"2 s short", L"", probe(L"00:01:58.00"), 120, false, ReadBack::Ran, Verdict::Whole, LogFault::None, 118},
        {"2.1 s short", L"", probe(L"00:01:57.90"), 120, false, ReadBack::Ran, Verdict::Short, LogFault::None, 117.9},
        {"2 s long", L"", probe(L"00:02:02.00"), 120, false, ReadBack::Ran, Verdict::Whole, LogFault::None, 122},
        {"2.1 s long", L"", probe(L"00:02:02.10"), 120, false, ReadBack::Ran, Verdict::Long, LogFault::None, 122.1},
        {"cut short", L"", probe(L"00:00:24.00"), 120, false, ReadBack::Ran, Verdict::Short, LogFault::None, 24},
        // No share of the length is forgiven: 72 s of a two-hour film is a
        // loss, 1 % of five minutes too.
        {"two-hour film, 1 % short", L"", probe(L"01:58:48.00"), 7200, false, ReadBack::Ran, Verdict::Short,
         LogFault::None, 7128},
        {"five minutes, 1 % short", L"", probe(L"00:04:57.00"), 300, false, ReadBack::Ran, Verdict::Short,
         LogFault::None, 297},
        {"two-hour film, a second short", L"", probe(L"01:59:59.00"), 7200, false, ReadBack::Ran, Verdict::Whole,
         LogFault::None, 7199},
        {"source length unknown", L"", probe(L"00:00:05.00"), 0, false, ReadBack::Ran, Verdict::Unchecked,
         LogFault::None, 5},
        {"header never finished", L"", probe(L"N/A"), 120, false, ReadBack::Ran, Verdict::NoDuration, LogFault::None,
         0},
        {"neither length known", L"", probe(L"N/A"), 0, false, ReadBack::Ran, Verdict::Unchecked, LogFault::None, 0},
        {"not readable", L"", L"x.avi: Invalid data found when processing input", 120, false, ReadBack::Ran,
         Verdict::NoDuration, LogFault::None, 0},
        // A read-back that could not run judges nothing; the log still does.
        {"read-back not started", L"", L"", 120, false, ReadBack::NotStarted, Verdict::Unchecked, LogFault::None, 0},
        {"read-back timed out", L"", probe(L"00:00:24.00"), 120, false, ReadBack::TimedOut, Verdict::Unchecked,
         LogFault::None, 0},
        {"read-back timed out after a write error", diskFull, L"", 120, false, ReadBack::TimedOut,
         Verdict::WriteError, LogFault::DiskFull, 0},
        {"disk full in the last kilobytes", diskFull, probe(L"00:01:59.50"), 120, false, ReadBack::Ran,
         Verdict::WriteError, LogFault::DiskFull, 0},
        {"trailer error on a full disk", L"Error writing trailer of x: Invalid argument", probe(L"N/A"), 120, true,
         ReadBack::Ran, Verdict::WriteError, LogFault::DiskFull, 0},
        {"trailer error", L"Error writing trailer of x: Invalid argument", probe(L"N/A"), 120, false, ReadBack::Ran,
         Verdict::WriteError, LogFault::TrailerError, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ResultCheck check = CheckResult(c.log, kWorking, c.probe, c.source, c.noRoomLeft, c.readBack);
        EXPECT_EQ(c.expected, check.verdict);
        EXPECT_EQ(c.fault, check.fault);
        // Lengths such as 117.9 have no exact binary form, so the comparison allows the last few
        // bits to differ.
        EXPECT_DOUBLE_EQ(c.seconds, check.outputSeconds);
    }
}

TEST(JobVerdict, Texts) {
    const struct {
        // Fractions are dropped, not rounded: 24.9 gives 0:24. Hours appear once there is one:
        // 3723.5 is 3600 + 2 * 60 + 3.5, so 1:02:03.
        double seconds;
        const wchar_t* expected;
    } clocks[] = {{0, L"0:00"}, {24.9, L"0:24"}, {120, L"2:00"}, {3599, L"59:59"}, {3723.5, L"1:02:03"}};
    for (const auto& c : clocks) EXPECT_EQ(c.expected, ClockText(c.seconds)) << c.seconds;
    // The title list and the read failures always give the hours.
    EXPECT_EQ(ClockText(24.9, true), L"0:00:24");
    // 40330 is 11 * 3600 + 12 * 60 + 10.
    EXPECT_EQ(ClockText(40330, true), L"11:12:10");

    // Files that do not get the final name.
    ResultCheck check;
    // The same ResultCheck serves all the warnings below, and each block changes only some fields.
    // What an earlier block set stays in force, so the order of the blocks matters.
    check.verdict = Verdict::Short;
    check.outputSeconds = 24.2;
    check.expectedSeconds = 120;
    EXPECT_EQ(LR"("C:\Videos\VTS_01_1(divx).avi" holds only 0:24 of 2:00. The disc could not be read to the end. )"
              LR"(What was converted is kept as "C:\Videos\VTS_01_1(divx).avi.partial.avi".)",
              WarningText(check, kFinal, kWorking));
    // With diskFull set, the reason for a short file changes from the unreadable disc to the full
    // disk. The empty third argument means that no partial file was kept, which changes the last
    // sentence to "was deleted".
    check.diskFull = true;
    check.outputSeconds = 117.5;
    EXPECT_EQ(LR"("C:\Videos\VTS_01_1(divx).avi" holds only 1:57 of 2:00. The disk is full. )"
              L"The unfinished file was deleted.",
              WarningText(check, kFinal, L""));
    // Without a readable length the text gives no times, although outputSeconds and
    // expectedSeconds still hold 117.5 and 120.
    check.verdict = Verdict::NoDuration;
    EXPECT_EQ(LR"("C:\Videos\VTS_01_1(divx).avi" was not finished: its length can't be read, so it would not play. )"
              L"The unfinished file was deleted.",
              WarningText(check, kFinal, L""));
    check.verdict = Verdict::WriteError;
    check.fault = LogFault::DiskFull;
    check.faultLine = L"No space left on device";
    EXPECT_EQ(LR"("C:\Videos\VTS_01_1(divx).avi" was not written completely: the disk is full. The converter )"
              LR"(said: "No space left on device". The unfinished file was deleted.)",
              WarningText(check, kFinal, L""));
    // diskFull is still true here, yet the text says "writing it failed": for a WriteError verdict
    // the words follow the fault, not the flag.
    check.fault = LogFault::WriteError;
    check.faultLine = L"av_interleaved_write_frame(): I/O error";
    EXPECT_EQ(LR"("C:\Videos\VTS_01_1(divx).avi" was not written completely: writing it failed. The converter )"
              LR"(said: "av_interleaved_write_frame(): I/O error". The unfinished file was deleted.)",
              WarningText(check, kFinal, L""));

    // Files saved under the final name (or the next free one).
    const std::wstring counted = LR"(C:\Videos\VTS_01_1(1)(divx).avi)";
    // Added to each saved text because the name used, with "(1)", differs from the final name
    // asked for. It gives the file name without the folder.
    const std::wstring taken = LR"( The name "VTS_01_1(divx).avi" was taken meanwhile.)";
    // For Unchecked the read-back state picks the reason: Ran means that the source's length is
    // not known, NotStarted and TimedOut that the file could not be read back.
    const struct {
        Verdict verdict;
        ReadBack readBack;
        double output;
        std::wstring expected;
    } saved[] = {
        {Verdict::Whole, ReadBack::Ran, 120, LR"(Success saving as "C:\Videos\VTS_01_1(1)(divx).avi".)" + taken},
        {Verdict::Long, ReadBack::Ran, 125.5,
         LR"("C:\Videos\VTS_01_1(1)(divx).avi" lasts 2:05, longer than its source (2:00). Parts of it may be )"
         L"repeated or out of order." + taken},
        {Verdict::Unchecked, ReadBack::Ran, 120,
         LR"(Saved as "C:\Videos\VTS_01_1(1)(divx).avi", but its length could not be checked: the source's length )"
         L"is not known." + taken},
        {Verdict::Unchecked, ReadBack::NotStarted, 0,
         LR"(Saved as "C:\Videos\VTS_01_1(1)(divx).avi", but its length could not be checked: the converter could )"
         L"not be started to read it back (The system cannot find the file specified)." + taken},
        {Verdict::Unchecked, ReadBack::TimedOut, 0,
         LR"(Saved as "C:\Videos\VTS_01_1(1)(divx).avi", but its length could not be checked: reading it back took )"
         L"too long." + taken},
    };
    for (const auto& c : saved) {
        ResultCheck result;
        result.verdict = c.verdict;
        result.readBack = c.readBack;
        result.outputSeconds = c.output;
        result.expectedSeconds = 120;
        // The system's reason is passed in each case, but only the NotStarted text may show it. It
        // comes without a full stop, since it is set inside brackets.
        EXPECT_EQ(c.expected, SavedText(result, counted, kFinal, L"The system cannot find the file specified"));
    }

    // When the saved name is the one asked for, there is no sentence about a taken name.
    EXPECT_EQ(LR"(Success saving as "C:\Videos\VTS_01_1(divx).avi".)", SuccessText(kFinal, kFinal));
    EXPECT_EQ(LR"(The unfinished file "C:\Videos\VTS_01_1(divx).avi.partial.avi" could not be deleted. )" +
                  output::SystemErrorText(ERROR_SHARING_VIOLATION),
              UndeletedText(kWorking, ERROR_SHARING_VIOLATION));
}

// ---------------------------------------------------------------------------
// Time left.

TEST(JobTimeLeft, ReadableUnits) {
    // Under a minute the time goes up to the next 5 s: 1 gives 5 and 44 gives 45, while 56 reaches
    // 60 and becomes 1 min. From there it goes to the nearest minute: 89 s is 1 min, 90 s is 2
    // min, and 3590 s rounds to 60 min, shown as 1 h. Below 1 s, negative values included, it is
    // "almost done".
    const struct {
        double seconds;
        const wchar_t* expected;
    } cases[] = {
        {-3, L"almost done"},           {0.5, L"almost done"},          {1, L"about 5 s left"},
        {44, L"about 45 s left"},       {45, L"about 45 s left"},       {55, L"about 55 s left"},
        {56, L"about 1 min left"},      {89, L"about 1 min left"},      {90, L"about 2 min left"},
        {130, L"about 2 min left"},     {3569, L"about 59 min left"},   {3590, L"about 1 h left"},
        {3900, L"about 1 h 5 min left"}, {7200, L"about 2 h left"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, TimeLeftText(c.seconds)) << c.seconds;
}

// One progress report: the time since the encode began, and how far into the source the converter
// has come, both in seconds.
struct Report {
    double elapsedSeconds;
    double reached;
};

// Runs a whole series through one estimator and returns an estimate for each report, in the same
// order. A fresh estimator for each call keeps one series from influencing the next.
std::vector<ProgressEstimate> Feed(const std::vector<Report>& series, unsigned duration) {
    TimeLeftEstimator estimator;
    std::vector<ProgressEstimate> estimates;
    for (const Report& r : series)
        estimates.push_back(estimator.Report(static_cast<uint64_t>(r.elapsedSeconds * 1000), r.reached, duration));
    return estimates;
}

// A steady converter at 1.5 times real time through a 300 s clip, then
// the series continued by the given reports.
std::vector<Report> Steady(double until) {
    // A report every 2 s, the one at until included when it is even. Steady(74) ends with 111 s
    // reached: 37 % of 300 s, with 189 s still to convert at 1.5, so 126 s left.
    std::vector<Report> series;
    for (double t = 2; t <= until; t += 2) series.push_back({t, 1.5 * t});
    return series;
}

TEST(JobTimeLeft, CaptionOfProgressSeries) {
    struct Case {
        const char* what;
        std::vector<Report> series;
        // The source's length in seconds; with 0 there is nothing to measure against, and the
        // caption stays without percent or time.
        unsigned duration;
        const wchar_t* lastCaption;
    };
    // Takes the series by value, so the steady part can be lengthened without touching another
    // case.
    auto extended = [](std::vector<Report> series, std::vector<Report> more) {
        series.insert(series.end(), more.begin(), more.end());
        return series;
    };
    // A single report gives no figures yet; the second does. Steady(4) has reached 6 s, which is 2
    // %, and the other 294 s take 196 s at 1.5, shown as 3 min. In "over 100%" the last report is
    // 330 s of 300, and the percentage is held at 100.
    const std::vector<Case> cases = {
        {"first report", {{2, 3}}, 300, LR"(Convert to "C:\Videos\VTS_01_1(divx).avi" ...)"},
        {"second report", Steady(4), 300, LR"(Convert to "C:\Videos\VTS_01_1(divx).avi" ... 2%, about 3 min left)"},
        {"steady", Steady(74), 300, LR"(Convert to "C:\Videos\VTS_01_1(divx).avi" ... 37%, about 2 min left)"},
        {"steady near the end", Steady(190), 300,
         LR"(Convert to "C:\Videos\VTS_01_1(divx).avi" ... 95%, about 10 s left)"},
        {"over 100%", extended(Steady(190), {{196, 310}, {198, 330}}), 300,
         LR"(Convert to "C:\Videos\VTS_01_1(divx).avi" ... 100%, almost done)"},
        {"no duration", Steady(20), 0, LR"(Convert to "C:\Videos\VTS_01_1(divx).avi" ...)"},
        {"nothing reached yet", {{1, 0}, {2, 0}}, 300, LR"(Convert to "C:\Videos\VTS_01_1(divx).avi" ...)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the caption after the last report is compared; the reports before it serve to build
        // up the estimator's state.
        EXPECT_EQ(c.lastCaption, ProgressCaption(kFinal, Feed(c.series, c.duration).back()));
    }
}

// Checks each estimate of three difficult series, not just the last. The time left may rise, as it
// must when the drive stalls, but only by a small step from one report to the next.
TEST(JobTimeLeft, NeverNegativeAndNeverJumpsUp) {
    struct Case {
        const char* what;
        std::vector<Report> series;
        // Limits for the time left after the last report, in seconds. The step limit alone would
        // also pass an estimate that never moves, so these require it to arrive where the series
        // leads.
        double finalAtMost, finalAtLeast;
    };
    std::vector<Case> cases;
    // Stalled: the disc drive retries and the time reached stays put.
    cases.push_back({"stalled", Steady(74), 1e9, 0});
    // The reached time stays at 111 s for 46 s more. The time left was about 126 s before the
    // stall and must have grown to at least 140 s by its end.
    for (double t = 76; t <= 120; t += 2) cases.back().series.push_back({t, 111});
    cases.back().finalAtLeast = 140;
    // Jumping: the time reached leaps ahead, falls back, leaps again.
    cases.push_back({"jumping", Steady(74), 60, 0});
    // The last report leaves 9 s of the source to convert, so the estimate must have come down to
    // 60 s or less despite the leaps and the fall back to 60 s reached.
    for (const Report& r : std::vector<Report>{{76, 270}, {78, 60}, {80, 280}, {82, 285}, {84, 288}, {86, 291}})
        cases.back().series.push_back(r);
    // Over 100%: the source was longer than the probe said.
    cases.push_back({"over 100%", Steady(200), 0, 0});
    // Steady(200) has already reached 300 s; these go on to 330 s. With both limits at 0 the time
    // left must end at exactly 0, not below it.
    for (double t = 202; t <= 220; t += 2) cases.back().series.push_back({t, 1.5 * t});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ProgressEstimate> estimates = Feed(c.series, 300);
        // A negative value means that there is no earlier estimate to compare with.
        double previous = -1;
        // Starts at the second report, because the first gives no estimate that is ready.
        for (size_t i = 1; i < estimates.size(); ++i) {
            SCOPED_TRACE(i);
            const ProgressEstimate& e = estimates[i];
            ASSERT_TRUE(e.ready);
            ASSERT_GE(e.secondsLeft, 0);
            ASSERT_LE(e.percent, 100);
            if (previous >= 0) {
                // A rise of 2 s or 5 % of the previous value is allowed, whichever is more: from
                // 126 s up to 132.3 s, from 20 s up to 22 s. The tiny extra term absorbs
                // floating-point rounding.
                EXPECT_LE(e.secondsLeft, previous + std::max(2.0, 0.05 * previous) + 1e-9);
            }
            previous = e.secondsLeft;
        }
        EXPECT_LE(previous, c.finalAtMost);
        EXPECT_GE(previous, c.finalAtLeast);
    }
}

// ---------------------------------------------------------------------------
// Task bar.

class RecordingButton : public taskbar::TaskbarButton {
public:
    // Keeps a reference to the test's own list, because the button itself is handed over to
    // TaskbarProgress and the test can no longer reach it.
    explicit RecordingButton(std::vector<std::wstring>& calls) : calls_(calls) {}
    void SetState(HWND, TBPFLAG state) override { calls_.push_back(L"state " + std::to_wstring(state)); }
    void SetValue(HWND, ULONGLONG completed, ULONGLONG total) override {
        calls_.push_back(L"value " + std::to_wstring(completed) + L"/" + std::to_wstring(total));
    }

private:
    std::vector<std::wstring>& calls_;
};

// The recorded list shows what is left out as well as what is sent: a repeated percentage, a
// second ShowError and a Clear when already idle add no call. The normal state is set at the first
// Show and again at the first Show after a Clear, not with each value.
TEST(JobTaskbar, CallsInOrder) {
    // Declared before progress, so it outlives the button that writes to it.
    std::vector<std::wstring> calls;
    taskbar::TaskbarProgress progress(std::make_unique<RecordingButton>(calls));
    // A null window is enough, as the recording button ignores the handle.
    const HWND window = nullptr;
    progress.Clear(window);  // idle already: nothing to clear
    progress.Show(window, 0);
    progress.Show(window, 5);
    progress.Show(window, 5);
    progress.Show(window, 37);
    // An error fills the bar: after 37/100 the value goes to 100/100 along with the error state.
    progress.ShowError(window);
    progress.ShowError(window);
    progress.Clear(window);
    progress.Clear(window);
    // A percentage over 100 is sent as 100/100.
    progress.Show(window, 120);
    const std::vector<std::wstring> expected = {
        L"state " + std::to_wstring(TBPF_NORMAL), L"value 0/100", L"value 5/100", L"value 37/100",
        L"state " + std::to_wstring(TBPF_ERROR), L"value 100/100", L"state " + std::to_wstring(TBPF_NOPROGRESS),
        L"state " + std::to_wstring(TBPF_NORMAL), L"value 100/100",
    };
    EXPECT_EQ(expected, calls);
}

TEST(JobTaskbar, ShellButtonWhereThereIsNone) {
    // Under Wine the shell may have no task bar list: the calls do nothing.
    HWND window = ::CreateWindowExW(0, L"STATIC", L"Korvane", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, window);
    {
        // The inner block destroys the progress object, and the shell button with it, while the
        // window still exists. There is no result to compare; the calls only have to return, with
        // a task bar list or without one.
        taskbar::TaskbarProgress progress(std::make_unique<taskbar::ShellTaskbarButton>());
        progress.Show(window, 37);
        progress.ShowError(window);
        progress.Clear(window);
    }
    ::DestroyWindow(window);
}

}  // namespace
