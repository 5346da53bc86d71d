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

namespace {

using namespace job;

const std::wstring kFinal = LR"(C:\Videos\VTS_01_1(divx).avi)";
const std::wstring kWorking = LR"(C:\Videos\VTS_01_1(divx).avi.partial.avi)";

// ---------------------------------------------------------------------------
// The verdict.

TEST(JobVerdict, LogFaults) {
    const struct {
        const wchar_t* log;
        LogFault expected;
    } cases[] = {
        {L"", LogFault::None},
        {L"frame=  100 fps= 50 q=2.0 size=    1024kB time=00:00:04.00 bitrate=2097.2kbits/s", LogFault::None},
        {L"av_interleaved_write_frame(): No space left on device\r\n"
         LR"(Error writing trailer of C:\Videos\VTS_01_1(divx).avi.partial.avi: No space left on device)"
         L"\r\nConversion failed!\r\n",
         LogFault::DiskFull},
        {LR"([avi @ 01] Error writing trailer of C:\Videos\VTS_01_1(divx).avi.partial.avi: Invalid argument)",
         LogFault::TrailerError},
        {L"av_interleaved_write_frame(): I/O error\nConversion failed!", LogFault::WriteError},
        {L"[avi @ 01] VTS_01_1(divx).avi.partial.avi: Invalid argument", LogFault::WriteError},
        {LR"(C:\Videos\VTS_01_1(divx).avi.partial.avi: Permission denied)", LogFault::AccessDenied},
        {LR"([out#0/avi] Error opening output C:\Gone\x.avi: No such file or directory)", LogFault::FolderGone},
        // Errors of the clip are not the output's.
        {LR"(D:\VIDEO_TS\VTS_01_1.VOB: Invalid argument)", LogFault::None},
        {LR"(D:\VIDEO_TS\VTS_01_1.VOB: Permission denied)", LogFault::None},
        {L"Error while decoding stream #0:0: Invalid data found when processing input\r\nConversion failed!",
         LogFault::ConversionFailed},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, ReadLogFault(c.log, kWorking)) << c.log;
    EXPECT_TRUE(IsOutputFault(LogFault::DiskFull));
    EXPECT_TRUE(IsOutputFault(LogFault::TrailerError));
    EXPECT_FALSE(IsOutputFault(LogFault::ConversionFailed));
    EXPECT_FALSE(IsOutputFault(LogFault::None));
}

TEST(JobVerdict, FailureNamesTheRealCause) {
    const std::wstring clip = LR"(D:\VIDEO_TS\VTS_01_1.VOB)";
    using output::OutputFault;
    using output::OutputFaultText;
    const struct {
        const char* what;
        LogFault fault;
        bool folderExists, diskFull;
        std::wstring expected;
    } cases[] = {
        {"the clip's fault", LogFault::ConversionFailed, true, false, LR"(Can't decode "D:\VIDEO_TS\VTS_01_1.VOB".)"},
        {"nothing said", LogFault::None, true, false, LR"(Can't decode "D:\VIDEO_TS\VTS_01_1.VOB".)"},
        {"no room, but the clip's fault", LogFault::None, true, true, LR"(Can't decode "D:\VIDEO_TS\VTS_01_1.VOB".)"},
        {"folder removed", LogFault::ConversionFailed, false, false,
         OutputFaultText(OutputFault::FolderGone, kFinal, ERROR_PATH_NOT_FOUND)},
        {"folder named gone by the log", LogFault::FolderGone, true, false,
         OutputFaultText(OutputFault::FolderGone, kFinal, ERROR_PATH_NOT_FOUND)},
        {"disk full", LogFault::DiskFull, true, false, OutputFaultText(OutputFault::DiskFull, kFinal, ERROR_DISK_FULL)},
        {"write error on a full disk", LogFault::WriteError, true, true,
         OutputFaultText(OutputFault::DiskFull, kFinal, ERROR_DISK_FULL)},
        {"read-only folder", LogFault::AccessDenied, true, false,
         OutputFaultText(OutputFault::FolderNotWritable, kFinal, ERROR_ACCESS_DENIED)},
        {"trailer error", LogFault::TrailerError, true, false,
         LR"(Can't write "C:\Videos\VTS_01_1(divx).avi". The converter reported a write error.)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, EncodeFailureText(c.fault, clip, kFinal, c.folderExists, c.diskFull));
    }
    EXPECT_EQ(0u, OutputFaultText(OutputFault::DiskFull, kFinal, ERROR_DISK_FULL)
                      .find(LR"(The disk of the folder "C:\Videos\" is full. )"));
}

TEST(JobVerdict, ResultOfAFinishedFile) {
    const std::wstring diskFull = L"av_interleaved_write_frame(): No space left on device\n";
    auto probe = [](const wchar_t* duration) {
        return std::wstring(L"Input #0, avi, from 'x':\r\n  Duration: ") + duration +
               L", start: 0.000000, bitrate: 1502 kb/s\r\nAt least one output file must be specified\r\n";
    };
    const struct {
        const char* what;
        std::wstring log, probe;
        unsigned source;
        bool noRoomLeft;
        Verdict expected;
        LogFault fault;
        double seconds;
    } cases[] = {
        {"whole", L"", probe(L"00:02:00.04"), 120, false, Verdict::Whole, LogFault::None, 120.04},
        {"a second short", L"", probe(L"00:01:59.00"), 120, false, Verdict::Whole, LogFault::None, 119},
        {"a second and a half short", L"", probe(L"00:01:58.50"), 120, false, Verdict::Short, LogFault::None, 118.5},
        {"cut short", L"", probe(L"00:00:24.00"), 120, false, Verdict::Short, LogFault::None, 24},
        {"long film, 1 % short", L"", probe(L"01:58:50.00"), 7200, false, Verdict::Whole, LogFault::None, 7130},
        {"long film, 100 s short", L"", probe(L"01:58:20.00"), 7200, false, Verdict::Short, LogFault::None, 7100},
        {"source length unknown", L"", probe(L"00:00:05.00"), 0, false, Verdict::Whole, LogFault::None, 5},
        {"header never finished", L"", probe(L"N/A"), 120, false, Verdict::NoDuration, LogFault::None, 0},
        {"neither length known", L"", probe(L"N/A"), 0, false, Verdict::Whole, LogFault::None, 0},
        {"not readable", L"", L"x.avi: Invalid data found when processing input", 120, false, Verdict::NoDuration,
         LogFault::None, 0},
        {"disk full in the last kilobytes", diskFull, probe(L"00:01:59.50"), 120, false, Verdict::WriteError,
         LogFault::DiskFull, 119.5},
        {"trailer error on a full disk", L"Error writing trailer of x: Invalid argument", probe(L"N/A"), 120, true,
         Verdict::WriteError, LogFault::DiskFull, 0},
        {"trailer error", L"Error writing trailer of x: Invalid argument", probe(L"N/A"), 120, false,
         Verdict::WriteError, LogFault::TrailerError, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ResultCheck check = CheckResult(c.log, kWorking, c.probe, c.source, c.noRoomLeft);
        EXPECT_EQ(c.expected, check.verdict);
        EXPECT_EQ(c.fault, check.fault);
        EXPECT_DOUBLE_EQ(c.seconds, check.outputSeconds);
    }
}

TEST(JobVerdict, Texts) {
    const struct {
        double seconds;
        const wchar_t* expected;
    } clocks[] = {{0, L"0:00"}, {24.9, L"0:24"}, {120, L"2:00"}, {3599, L"59:59"}, {3723.5, L"1:02:03"}};
    for (const auto& c : clocks) EXPECT_EQ(c.expected, ClockText(c.seconds)) << c.seconds;

    ResultCheck check;
    check.verdict = Verdict::Short;
    check.outputSeconds = 24.2;
    EXPECT_EQ(LR"("C:\Videos\VTS_01_1(divx).avi" holds only 0:24 of 2:00. The disc could not be read to the end. )"
              LR"(What was converted is kept as "C:\Videos\VTS_01_1(divx).avi.partial.avi".)",
              WarningText(check, 120, kFinal, kWorking));
    check.diskFull = true;
    check.outputSeconds = 118.5;
    EXPECT_EQ(LR"("C:\Videos\VTS_01_1(divx).avi" holds only 1:58 of 2:00. The disk is full. )"
              L"The unfinished file was deleted.",
              WarningText(check, 120, kFinal, L""));
    check.verdict = Verdict::NoDuration;
    EXPECT_EQ(LR"("C:\Videos\VTS_01_1(divx).avi" was not finished: its length can't be read, so it would not play. )"
              L"The unfinished file was deleted.",
              WarningText(check, 120, kFinal, L""));
    check.verdict = Verdict::WriteError;
    check.fault = LogFault::DiskFull;
    EXPECT_EQ(LR"("C:\Videos\VTS_01_1(divx).avi" was not written completely: the disk is full. )"
              L"The unfinished file was deleted.",
              WarningText(check, 120, kFinal, L""));
    check.verdict = Verdict::Whole;
    EXPECT_EQ(L"", WarningText(check, 120, kFinal, L""));

    EXPECT_EQ(LR"(Success saving as "C:\Videos\VTS_01_1(divx).avi".)", SuccessText(kFinal, kFinal));
    EXPECT_EQ(LR"(Success saving as "C:\Videos\VTS_01_1(1)(divx).avi". The name "VTS_01_1(divx).avi" was taken )"
              L"meanwhile.",
              SuccessText(LR"(C:\Videos\VTS_01_1(1)(divx).avi)", kFinal));
}

// ---------------------------------------------------------------------------
// Time left.

TEST(JobTimeLeft, ReadableUnits) {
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

struct Report {
    double elapsedSeconds;
    double reached;
};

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
    std::vector<Report> series;
    for (double t = 2; t <= until; t += 2) series.push_back({t, 1.5 * t});
    return series;
}

TEST(JobTimeLeft, CaptionOfProgressSeries) {
    struct Case {
        const char* what;
        std::vector<Report> series;
        unsigned duration;
        const wchar_t* lastCaption;
    };
    auto extended = [](std::vector<Report> series, std::vector<Report> more) {
        series.insert(series.end(), more.begin(), more.end());
        return series;
    };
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
        EXPECT_EQ(c.lastCaption, ProgressCaption(kFinal, Feed(c.series, c.duration).back()));
    }
}

TEST(JobTimeLeft, NeverNegativeAndNeverJumpsUp) {
    struct Case {
        const char* what;
        std::vector<Report> series;
        double finalAtMost, finalAtLeast;
    };
    std::vector<Case> cases;
    // Stalled: the disc drive retries and the time reached stays put.
    cases.push_back({"stalled", Steady(74), 1e9, 0});
    for (double t = 76; t <= 120; t += 2) cases.back().series.push_back({t, 111});
    cases.back().finalAtLeast = 140;
    // Jumping: the time reached leaps ahead, falls back, leaps again.
    cases.push_back({"jumping", Steady(74), 60, 0});
    for (const Report& r : std::vector<Report>{{76, 270}, {78, 60}, {80, 280}, {82, 285}, {84, 288}, {86, 291}})
        cases.back().series.push_back(r);
    // Over 100%: the source was longer than the probe said.
    cases.push_back({"over 100%", Steady(200), 0, 0});
    for (double t = 202; t <= 220; t += 2) cases.back().series.push_back({t, 1.5 * t});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ProgressEstimate> estimates = Feed(c.series, 300);
        double previous = -1;
        for (size_t i = 1; i < estimates.size(); ++i) {
            SCOPED_TRACE(i);
            const ProgressEstimate& e = estimates[i];
            ASSERT_TRUE(e.ready);
            ASSERT_GE(e.secondsLeft, 0);
            ASSERT_LE(e.percent, 100);
            if (previous >= 0) {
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
    explicit RecordingButton(std::vector<std::wstring>& calls) : calls_(calls) {}
    void SetState(HWND, TBPFLAG state) override { calls_.push_back(L"state " + std::to_wstring(state)); }
    void SetValue(HWND, ULONGLONG completed, ULONGLONG total) override {
        calls_.push_back(L"value " + std::to_wstring(completed) + L"/" + std::to_wstring(total));
    }

private:
    std::vector<std::wstring>& calls_;
};

TEST(JobTaskbar, CallsInOrder) {
    std::vector<std::wstring> calls;
    taskbar::TaskbarProgress progress(std::make_unique<RecordingButton>(calls));
    const HWND window = nullptr;
    progress.Clear(window);  // idle already: nothing to clear
    progress.Show(window, 0);
    progress.Show(window, 5);
    progress.Show(window, 5);
    progress.Show(window, 37);
    progress.ShowError(window);
    progress.ShowError(window);
    progress.Clear(window);
    progress.Clear(window);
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
        taskbar::TaskbarProgress progress(std::make_unique<taskbar::ShellTaskbarButton>());
        progress.Show(window, 37);
        progress.ShowError(window);
        progress.Clear(window);
    }
    ::DestroyWindow(window);
}

}  // namespace
