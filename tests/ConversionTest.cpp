// Conversion jobs under the window, against the scripted stand-in converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <cstring>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "PictureAnalysis.h"
#include "JobSupport.h"
#include "TestSupport.h"

namespace {

// ---------------------------------------------------------------------------
// The monitor against the stand-in converter.

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen.PixelsPerInch = 120;
        ASSERT_TRUE(FileExists(StandInTool())) << "build the fakeconv target first";
        ASSERT_TRUE(InstallStandIn(app.Path()));
        // Spaces and brackets in both names make the command lines depend on correct quoting.
        clip = data.Path() + L"VTS 01 (1).VOB";
        // The bytes are no real video. What the converter reports about the clip comes from the
        // script alone.
        ASSERT_TRUE(WriteBytes(clip, std::string(600000, 'v')));
        output = data.Path() + L"out put(divx).avi";
        SystemSeams.AppFolder = app.Path();
        form = std::make_unique<TestConvertForm>();
        form->Show();
    }

    void Script(const std::string& text) { ASSERT_TRUE(WriteStandInScript(app.Path(), text)); }

    // Starts a job as the Convert request leaves it: probe pass first.
    void StartJob(int format = 0) {
        // An index of -1 selects no row, which lets the probe pass start but not the encode pass.
        form->FormatRadioGroup.SetItemIndex(format);
        form->StartClipJob(clip, output);
    }

    // The log gains one line for each converter run, in the order of the runs, so its length also
    // tells how many passes were started.
    std::vector<std::string> CommandLines() { return ReadLines(app.Path() + L"fakeconv.log"); }

    // These checks hold after a failed job as well as a successful one: nothing of the finished
    // job may stay behind to block the next one.
    void ExpectIdleAfterJob() {
        EXPECT_FALSE(form->Timer.Enabled());
        EXPECT_TRUE(form->ConvertButton.Enabled());
        EXPECT_TRUE(form->CloseButton.Enabled());
        EXPECT_EQ(form->ProgressBar.Position(), 0);
        EXPECT_TRUE(form->OutputFile().empty());
        EXPECT_EQ(Screen.Cursor(), crDefault);
        EXPECT_FALSE(form->Job().Polling());
    }

    // The recorder keeps adding boxes, so a test that runs several jobs must clear it before each
    // one. The count is asserted first because index 0 is read right after it, and a failed assert
    // leaves this helper only, not the calling test.
    void ExpectOneBox(const std::wstring& text, const std::wstring& caption, UINT flags) {
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].text, text);
        EXPECT_EQ(recorder.boxes[0].caption, caption);
        EXPECT_EQ(recorder.boxes[0].flags, flags);
        EXPECT_EQ(recorder.boxes[0].owner, form->Handle());
    }

    // A failure names the source clip, a success the output file.
    std::wstring Failure() const { return L"Can't decode \"" + clip + L"\"."; }
    std::wstring Success() const { return L"Success saving as \"" + output + L"\"."; }

    SeamsGuard seams;
    MessageBoxRecorder recorder;
    TempFolder app;
    TempFolder data;
    std::wstring clip;
    std::wstring output;
    // Declared last and so destroyed first: the form ends while the folders, the recorder and the
    // seams still exist.
    std::unique_ptr<TestConvertForm> form;
};

// An exit code of 1 is normal for a probe and must not fail the job. The values to be read from
// this text are 8 seconds and 6000 kb/s.
const char kProbe[] =
    "[probe]\n"
    "eprint Input #0, mpeg, from 'clip.VOB':\\r\\n  Duration: 00:00:08.00, start: 0.280000, bitrate: 6000 kb/s\\r\\n"
    "eprint     Stream #0:1[0x1e0]: Video: mpeg2video (Main), yuv420p(tv), 720x576 [SAR 16:15 DAR 4:3]\\r\\n"
    "exit 1\n";

TEST_F(MonitorTest, ProbeThenEncodeWithMovingProgress) {
    Script(std::string(kProbe) +
           "[encode]\n"
           "eprint Output #0, avi:\\r\\n\n"
           "status 8 8 120\n"
           "write 5000\n");
    StartJob(0);
    EXPECT_FALSE(form->ConvertButton.Enabled()) << "busy from the start of the probe pass";
    const JobTrace trace = RunJob(*form);
    ASSERT_TRUE(trace.finished);
    EXPECT_EQ(form->Job().DurationSeconds(), 8u);
    EXPECT_EQ(form->Job().SourceBitrate(), L"6000");
    // The last verdict belongs to the check pass, the second probe, which looks at the finished
    // working file and not at the clip.
    EXPECT_EQ(form->Job().LastVerdict().pass, JobPass::kCheck);
    EXPECT_GE(trace.lowestProgress, 1);
    EXPECT_LE(trace.highestProgress, 100);
    EXPECT_GT(trace.highestProgress, trace.lowestProgress) << "the bar moved";
    ExpectOneBox(Success(), L"INFORMATION", MB_OK | MB_ICONINFORMATION);
    ExpectIdleAfterJob();
    // All 5000 bytes written by the encode pass arrive under the final name, although the
    // converter itself wrote to the working file.
    EXPECT_EQ(FileSizeOf(output), 5000u);

    // The converter saw the probe line, the analysis of the picture (which
    // found nothing to do), then the encode line of the format with a
    // quarter of the source's bitrate, reading the clip fed on its standard
    // input and writing the working file, then the probe of that file.
    const std::wstring working = output + L".partial.avi";
    const std::vector<std::string> lines = CommandLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], ToUtf8(ProbeCommand(app.Path(), clip)));
    EXPECT_EQ(lines[1], ToUtf8(picture::AnalysisCommand(app.Path())));
    EXPECT_EQ(lines[2], ToUtf8(FedClipEncodeCommand(0, app.Path(), working, L"6000")));
    // 6000 / 4 = 1500. The literal pins the value itself, since the line above compares against
    // the command builder and would follow a change made there.
    EXPECT_NE(lines[2].find("-b 1500k  -acodec"), std::string::npos);
    EXPECT_EQ(lines[3], ToUtf8(ProbeCommand(app.Path(), working)));
    EXPECT_FALSE(FileExists(working));
}

TEST_F(MonitorTest, ValuesSplitAcrossTicksAndLongOutputStillRead) {
    struct Case {
        const char* name;
        const char* probe;
        unsigned duration;
        const wchar_t* bitrate;
    };
    // The pauses of 350 ms are longer than the timer's interval of 100 ms, so the pieces reach the
    // monitor in different ticks. In the first case "Dura" and "tion: 00:00:0" and "8.00" have to
    // be joined before they are read: taken piece by piece, the marker would be missed or the
    // value read as 0. The last case puts a flood of 20000 before the duration, against a read
    // chunk of 4096.
    const Case cases[] = {
        {"duration split inside the marker and the value",
         "[probe]\n"
         "eprint   Dura\n"
         "sleep 350\n"
         "eprint tion: 00:00:0\n"
         "sleep 350\n"
         "eprint 8.00, start: 0.28, bitrate: 6000 kb/s\\r\\n\n",
         8, L"6000"},
        {"bitrate split while no duration is known",
         "[probe]\n"
         "eprint   Duration: N/A, start: 0.28, bitr\n"
         "sleep 350\n"
         "eprint ate: 60\n"
         "sleep 350\n"
         "eprint 00 kb/s\\r\\n\n",
         0, L"6000"},
        {"far more than one read's worth in one tick",
         "[probe]\n"
         "flood 20000\n"
         "eprint   Duration: 00:00:08.00, start: 0.28, bitrate: 6000 kb/s\\r\\n\n",
         8, L"6000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.boxes.clear();
        // One [probe] section answers for the clip and for the working file, so whenever a
        // duration is given both have the same length and the check passes.
        Script(std::string(c.probe) + "[encode]\nwrite 10\n");
        StartJob(0);
        ASSERT_TRUE(RunJob(*form).finished);
        EXPECT_EQ(form->Job().DurationSeconds(), c.duration);
        EXPECT_EQ(form->Job().SourceBitrate(), c.bitrate);
        // Without the source's length the file's cannot be checked.
        if (c.duration == 0) {
            // An unknown length is no failure: the file is kept and the user is warned.
            ExpectOneBox(L"Saved as \"" + output + L"\", but its length could not be checked: the source's length is "
                         L"not known.", L"WARNING", MB_OK | MB_ICONWARNING);
        } else {
            ExpectOneBox(Success(), L"INFORMATION", MB_OK | MB_ICONINFORMATION);
        }
        ::DeleteFileW(output.c_str());
    }
}

TEST_F(MonitorTest, FailedEncodesReportFailureAndLeaveNoFile) {
    struct Case {
        const char* name;
        const char* encode;
    };
    // Neither sign is enough alone. The first case has no failing exit code but an empty file, the
    // third has 100 bytes but a failing exit code, and the second has no file at all.
    const Case cases[] = {
        {"an empty output file", "[encode]\nwrite 0\n"},
        {"no output file",
         "[encode]\neprint Error while decoding stream #0:0: Invalid data found when processing input\\r\\n\nexit 1\n"},
        {"a partial file and a non-zero exit", "[encode]\nstatus 8 2 50\nwrite 100\nexit 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.boxes.clear();
        Script(std::string(kProbe) + c.encode);
        StartJob(1);
        ASSERT_TRUE(RunJob(*form).finished);
        ExpectOneBox(Failure(), L"ERROR", MB_OK | MB_ICONERROR);
        ExpectIdleAfterJob();
        // Even the partial file of the third case must not appear under the final name.
        EXPECT_FALSE(FileExists(output));
    }
}

TEST_F(MonitorTest, ConverterEndedFromOutside) {
    Script(std::string(kProbe) + "[encode]\nwrite 100\nhang\n");
    StartJob(0);
    // Wait for the encode pass, then end it as another program would.
    const DWORD start = ::GetTickCount();
    // All three conditions are needed, so that the converter is ended with part of its output on
    // disk. The size is asked for only once the file exists.
    while (form->Job().Pass() != JobPass::kEncode || !FileExists(form->Job().WorkingFilePath()) ||
           FileSizeOf(form->Job().WorkingFilePath()) == 0) {
        Pump();
        ::Sleep(10);
        // The unsigned difference stays right when the tick count wraps round, and the limit keeps
        // a stuck job from hanging the test run.
        ASSERT_LT(::GetTickCount() - start, 30000u);
    }
    // The test opens a handle of its own by process id, with just the right to terminate.
    OwnedHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, form->Job().ProcessId()));
    ASSERT_TRUE(process);
    ::TerminateProcess(process.Get(), 1);
    ASSERT_TRUE(RunJob(*form).finished);
    ExpectOneBox(Failure(), L"ERROR", MB_OK | MB_ICONERROR);
    EXPECT_FALSE(FileExists(output));
}

TEST_F(MonitorTest, ClipGoneBeforeTheEncodePass) {
    // The pause of half a second keeps the probe pass running while the clip is deleted.
    Script("[probe]\nsleep 500\n[encode]\nwrite 100\n");
    StartJob(0);
    ASSERT_TRUE(::DeleteFileW(clip.c_str()));
    ASSERT_TRUE(RunJob(*form).finished);
    ExpectOneBox(Failure(), L"ERROR", MB_OK | MB_ICONERROR);
    ExpectIdleAfterJob();
    // The single line is the probe's.
    EXPECT_EQ(CommandLines().size(), 1u) << "no encode pass ran";
}

TEST_F(MonitorTest, FailedStartsEndTheJobWithOneMessage) {
    // The probe pass cannot start: the message, and the window stays idle.
    ASSERT_TRUE(::DeleteFileW((app.Path() + L"ffmpeg.exe").c_str()));
    StartJob(0);
    // The box is already there when StartJob returns: a failed start is reported at once, not by a
    // later tick.
    ExpectOneBox(L"Can't start to codec video.", L"ERROR", MB_OK | MB_ICONERROR);
    EXPECT_TRUE(form->ConvertButton.Enabled());
    EXPECT_FALSE(form->Timer.Enabled());

    // The encode pass cannot start (no format row): one message, then the
    // next tick ends the job quietly.
    recorder.boxes.clear();
    ASSERT_TRUE(InstallStandIn(app.Path()));
    Script(std::string(kProbe));
    // The probe pass runs normally here, and the failure comes only when the job moves on to the
    // encode pass.
    StartJob(-1);
    ASSERT_TRUE(RunJob(*form).finished);
    ExpectOneBox(L"Can't start to codec video.", L"ERROR", MB_OK | MB_ICONERROR);
    ExpectIdleAfterJob();
}

TEST_F(MonitorTest, TicksInsideAPumpOrABoxReturnAtOnce) {
    Script(std::string(kProbe) + "[encode]\nstatus 8 4 50\nwrite 10\n");
    int nestedTicks = 0;
    // While the result box is open its own loop would deliver ticks.
    recorder.whileOpen = [&] {
        // A nested tick that handled the finished job again would open a second box and call this
        // hook again, so a count of 1 proves that it returned early.
        ++nestedTicks;
        form->TimerTimer(nullptr);
        Pump();
    };
    StartJob(0);
    ASSERT_TRUE(RunJob(*form).finished);
    EXPECT_EQ(nestedTicks, 1);
    ExpectOneBox(Success(), L"INFORMATION", MB_OK | MB_ICONINFORMATION);

    // A tick arriving while another is at work reads nothing.
    recorder.boxes.clear();
    ::DeleteFileW(output.c_str());
    StartJob(0);
    {
        // While this scope lives the job counts as being polled. The probe's output piles up
        // during the sleep, and the tick must leave it unread.
        ConverterJob::PollScope atWork(form->Job());
        ::Sleep(300);
        form->TimerTimer(nullptr);
        EXPECT_EQ(form->Job().DurationSeconds(), 0u);
        EXPECT_EQ(form->Job().ProbeLog().size(), 0u);
    }
    ASSERT_TRUE(RunJob(*form).finished);
    // Nothing was lost by the refused tick: the waiting output is read once the scope has ended.
    EXPECT_EQ(form->Job().DurationSeconds(), 8u);
}

TEST_F(MonitorTest, CloseIsRefusedDuringAJobAndAllowedAfter) {
    Script(std::string(kProbe) + "[encode]\nstatus 8 4 100\nwrite 10\n");
    StartJob(0);
    // The handle is kept because the window is to be asked about after it is gone.
    HWND hwnd = form->Handle();
    form->Close();
    Pump();
    EXPECT_TRUE(::IsWindow(hwnd));
    ASSERT_TRUE(RunJob(*form).finished);
    form->Close();
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(MonitorTest, DestroyingTheWindowEndsARunningConverter) {
    Script("[probe]\nhang\n");
    StartJob(0);
    ASSERT_TRUE(form->Job().Process());
    // A handle opened while the converter runs keeps its exit code readable after the form, and
    // the form's own handle, are gone.
    OwnedHandle process(
        ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, form->Job().ProcessId()));
    ASSERT_TRUE(process);
    form.reset();
    ASSERT_EQ(::WaitForSingleObject(process.Get(), 10000), WAIT_OBJECT_0);
    // The start value differs from the expected 0, so a code that was never filled in would show.
    DWORD code = 99;
    ASSERT_TRUE(::GetExitCodeProcess(process.Get(), &code));
    EXPECT_EQ(code, 0u);
}

// Run by the test below in a child process: holds a converter that never
// ends, and says which one it is.
TEST_F(MonitorTest, DISABLED_HoldsAHangingConverterForTheParent) {
    Script("[probe]\nhang\n");
    StartJob(0);
    wchar_t pidFile[MAX_PATH] = {};
    ASSERT_TRUE(::GetEnvironmentVariableW(L"KORVANE_PID_FILE", pidFile, MAX_PATH));
    // The file is written only after the job has started, so its presence tells the parent that
    // the converter was launched.
    ASSERT_TRUE(WriteBytes(pidFile, std::to_string(form->Job().ProcessId())));
    // There is no way out of this loop: the parent ends the process from outside.
    for (;;) {
        Pump();
        ::Sleep(50);
    }
}

TEST(MonitorJobObject, NoConverterOutlivesAKilledKorvane) {
    TempFolder dir;
    const std::wstring pidFile = dir.Path() + L"converter.pid";
    ::SetEnvironmentVariableW(L"KORVANE_PID_FILE", pidFile.c_str());
    ChildProcess started = StartDisabledTest(L"MonitorTest.DISABLED_HoldsAHangingConverterForTheParent");
    ASSERT_TRUE(started.Started()) << started.errorText;
    const OwnedHandle& child = started.process;
    ::SetEnvironmentVariableW(L"KORVANE_PID_FILE", nullptr);

    const DWORD pid = WaitForPidFile(pidFile, 60000);
    ASSERT_NE(pid, 0u) << "the child never started its converter";
    // The handle is opened while the child still lives. From then on it refers to this very
    // process, even if the id is used again later.
    OwnedHandle converter(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
    ASSERT_TRUE(converter);
    // The wait has to time out. A converter that had already ended by itself would make the last
    // check pass without proving anything.
    ASSERT_EQ(::WaitForSingleObject(converter.Get(), 500), static_cast<DWORD>(WAIT_TIMEOUT));

    // Korvane is killed; its converter goes with it.
    ::TerminateProcess(child.Get(), 1);
    // Terminating a process runs none of its destructors, so the converter's end cannot come from
    // the form's own clean-up as it does in the test above.
    EXPECT_EQ(::WaitForSingleObject(converter.Get(), 20000), WAIT_OBJECT_0);
    ::TerminateProcess(converter.Get(), 1);  // should the test fail, leave nothing behind
}

}  // namespace
