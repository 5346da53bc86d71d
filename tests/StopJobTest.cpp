// Stopping a job: the question a close request asks while a job runs, the
// end of the Windows session, the working file, the time left in the
// caption and the task bar button, against the stand-in converter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SessionRecorder.h"
#include "StandInJob.h"

namespace {

class StopJobTest : public StandInJobTest {
protected:
    std::wstring Question() const { return L"Stop converting \"" + clip + L"\"? The unfinished file will be deleted."; }

    // Works after the window is closed too: hwnd is just the value NewForm stored, so it can still
    // be compared with the owner recorded while the box was up.
    void ExpectQuestion(const ShownBox& box) {
        EXPECT_EQ(box.text, Question());
        EXPECT_EQ(box.caption, L"Korvane");
        EXPECT_EQ(box.flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
        EXPECT_EQ(box.owner, hwnd);
    }
};

// Crosses both passes with both answers. Yes must end the job without a result, while No must
// leave it running in the same pass and let it finish normally.
TEST_F(StopJobTest, YesAndNoInEachPass) {
    struct Case {
        const char* name;
        JobPass pass;
        int answer;
    };
    const Case cases[] = {
        {"probe pass, No", JobPass::kProbe, IDNO},
        {"probe pass, Yes", JobPass::kProbe, IDYES},
        {"encode pass, No", JobPass::kEncode, IDNO},
        {"encode pass, Yes", JobPass::kEncode, IDYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first round uses the window from SetUp; later rounds find form reset by the round
        // before.
        if (!form) NewForm();
        ::DeleteFileW(output.c_str());
        // A probe that takes its time, and an encode that writes, then waits.
        Script(
            "[probe partial]\neprint   Duration: 00:00:08.00, start: 0.0\\r\\n\n"
            "[probe]\neprint   Duration: 00:00:08.00, start: 0.28, bitrate: 6000 kb/s\\r\\nsleep 800\nexit 1\n"
            "[encode]\nstatus 2 1 10\nwrite 5000\nsleep 800\nstatus 8 2 10\n");
        StartJob();
        // For the encode pass this also waits until the working file has bytes, so a Yes there has
        // a file to delete. The script writes before it sleeps for that reason.
        RunUntil(c.pass);
        const DWORD converterId = form->Job().ProcessId();
        // Opened while the converter still runs: an open handle keeps the process id from being
        // reused, so the wait below is on this very process.
        OwnedHandle converter(::OpenProcess(SYNCHRONIZE, FALSE, converterId));
        ASSERT_TRUE(converter);
        recorder.answer = [&](const ShownBox&) { return c.answer; };
        form->Close();
        // A lower bound is enough to read the first box; the branches check the exact count, one
        // after Yes and two after No, where the result box follows.
        ASSERT_GE(recorder.boxes.size(), 1u);
        ExpectQuestion(recorder.boxes[0]);
        if (c.answer == IDYES) {
            // Stopped at once: converter gone, no file left, window closed.
            EXPECT_FALSE(::IsWindow(hwnd));
            EXPECT_EQ(::WaitForSingleObject(converter.Get(), 5000), WAIT_OBJECT_0);
            // Close destroyed the window but not the form object, so the job's state can still be
            // read until form.reset() below.
            EXPECT_FALSE(form->Job().Busy());
            EXPECT_EQ(form->Job().LastVerdict().outcome, JobOutcome::kCancelled);
            EXPECT_EQ(recorder.boxes.size(), 1u) << "no result box after a stop";
            EXPECT_FALSE(FileExists(working));
            EXPECT_FALSE(FileExists(output));
        } else {
            // The job goes on to its end, and the window stays.
            EXPECT_TRUE(::IsWindow(hwnd));
            EXPECT_TRUE(form->Job().Busy());
            // No message is pumped between the answer and this check, so the pass should still be
            // the one the question was asked in.
            EXPECT_EQ(form->Job().Pass(), c.pass);
            ASSERT_TRUE(RunJob(*form).finished);
            ASSERT_EQ(recorder.boxes.size(), 2u);
            EXPECT_EQ(recorder.boxes[1].text, L"Success saving as \"" + output + L"\".");
            EXPECT_EQ(FileSizeOf(output), 5000u);
            EXPECT_FALSE(FileExists(working));
        }
        recorder.boxes.clear();
        // Done after No as well, so that no round inherits a window that has already run a job.
        form.reset();
    }
}

// The job finishes by itself while the question is still open. The answer that comes afterwards
// must be dropped, and the result shown as if nobody had asked.
TEST_F(StopJobTest, JobEndingWhileAskedTakesTheQuestionAway) {
    Script(std::string(kProbe) + "[encode]\nwrite 5000\nstatus 8 4 100\n");
    StartJob();
    RunUntil(JobPass::kEncode);
    bool stillAskedWhenDone = false;
    recorder.answer = [&](const ShownBox& box) {
        // The result box comes through the same callback. Its caption is "INFORMATION", so it gets
        // a plain OK and does not enter the waiting loop.
        if (box.caption != L"Korvane") return IDOK;
        // The question's own loop runs the job to its end.
        const DWORD start = ::GetTickCount();
        // The time limit turns a stuck job into a failed check instead of an endless test.
        while (form->Job().Busy() && ::GetTickCount() - start < 30000) {
            Pump();
            Application.HandleEvents(10);
        }
        // Read after the loop has seen the job end and before Yes is returned: true here proves
        // that the two really overlapped.
        stillAskedWhenDone = form->QuestionOpen();
        return IDYES;  // too late: the question was taken away
    };
    form->Close();
    EXPECT_TRUE(stillAskedWhenDone);
    EXPECT_FALSE(form->QuestionOpen());
    ASSERT_EQ(recorder.boxes.size(), 2u);
    ExpectQuestion(recorder.boxes[0]);
    EXPECT_EQ(recorder.boxes[1].text, L"Success saving as \"" + output + L"\".");
    EXPECT_EQ(recorder.boxes[1].caption, L"INFORMATION");
    EXPECT_TRUE(::IsWindow(hwnd)) << "a late Yes closes nothing";
    EXPECT_TRUE(form->ConvertButton.Enabled());
    EXPECT_EQ(FileSizeOf(output), 5000u);
}

TEST_F(StopJobTest, OneQuestionAtATimeFromEveryRoute) {
    // A probe that never ends keeps the job busy throughout, so no result box can add to the count
    // of questions.
    Script("[probe]\nhang\n");
    StartJob();
    // Close box, system menu, Alt+F4 and Esc each ask once; a request while
    // the question is up asks nothing more.
    int nested = 0;
    // Both requests are sent, not posted, so they are handled while the question is up. If either
    // asked again, this callback would be entered again and the counts would pass four.
    recorder.answer = [&](const ShownBox&) {
        ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
        ::SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
        // Counts questions answered, not the requests made inside them: four routes, one each,
        // give 4.
        ++nested;
        return IDNO;
    };
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    // A posted message waits in the queue, so each one is pumped before the next is posted;
    // otherwise one route's request could arrive during another's question.
    Pump();
    ::PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
    ::PostMessageW(hwnd, WM_SYSKEYDOWN, VK_F4, 1 << 29);
    // Bit 29 of the key message's last parameter says that Alt is down, which is what makes F4 a
    // close request.
    Pump();
    ::SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);  // Esc, as the dialog manager sends it
    EXPECT_EQ(nested, 4);
    ASSERT_EQ(recorder.boxes.size(), 4u);
    for (const ShownBox& box : recorder.boxes) ExpectQuestion(box);
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_TRUE(form->Job().Busy());

    // Idle, Esc does nothing.
    form->Job().Stop();
    // The job was stopped directly, without a question. Clearing the four earlier boxes lets the
    // empty check below speak for Esc alone.
    recorder.boxes.clear();
    ::SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_TRUE(recorder.boxes.empty());
}

// TRUE in reply to WM_QUERYENDSESSION agrees to the end of the session, FALSE objects.
// WM_ENDSESSION with TRUE says it is ending regardless, so the job must be cleaned up inside that
// one message.
TEST_F(StopJobTest, SessionEndWaitsForTheJob) {
    EXPECT_EQ(::SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0), TRUE) << "idle";
    Script(std::string(kProbe) + "[encode]\nwrite 5000\nhang\n");
    StartJob();
    // Nothing has been pumped since StartJob, so the job is still in its first pass.
    EXPECT_EQ(::SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0), FALSE) << "probe pass";
    RunUntil(JobPass::kEncode);
    EXPECT_EQ(::SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE) << "encode pass";
    OwnedHandle converter(::OpenProcess(SYNCHRONIZE, FALSE, form->Job().ProcessId()));
    ASSERT_TRUE(converter);

    // The session ends all the same: converter and unfinished file go.
    ::SendMessageW(hwnd, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(::WaitForSingleObject(converter.Get(), 5000), WAIT_OBJECT_0);
    EXPECT_FALSE(form->Job().Busy());
    EXPECT_FALSE(FileExists(working));
    EXPECT_FALSE(FileExists(output));
    // Neither the refusals nor the forced end may open a box, which would wait for an answer while
    // Windows is shutting down.
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(::SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0), TRUE) << "idle again";
}

// Shutdown is blocked and the system kept awake while the converter runs,
// and both are let go the moment it has ended, however the job ends,
// before any box is shown.
TEST_F(StopJobTest, SessionHeldWhileTheConverterRunsOnly) {
    // Set after SetUp has made the window, so the first round also shows that the replacement
    // reaches a window that already exists.
    SystemSeams.Session = RecordingSessionCalls();
    // How a round brings its job to an end: left to run out, started with no converter to run,
    // closed with Yes, or cut off by WM_ENDSESSION.
    enum Ending { kByItself, kConverterMissing, kStopQuestion, kSessionEnd };
    const struct {
        const char* name;
        // Script text placed ahead of kProbe. It may hold more than the encode section, as in the
        // warning row, or nothing, as where no converter starts.
        std::string encode;
        Ending ending;
        const wchar_t* caption;  // of the result box; null for none
    } cases[] = {
        {"success", "[encode]\nwrite 5000\nstatus 8 2 50\n", kByItself, L"INFORMATION"},
        {"failure", "[encode]\nstatus 8 2 50\nexit 1\n", kByItself, L"ERROR"},
        {"warning", "[probe partial]\neprint   Duration: N/A\\r\\nexit 1\n[encode]\nwrite 5000\n", kByItself,
         L"WARNING"},
        {"not started", "", kConverterMissing, L"ERROR"},
        {"stopped", "[encode]\nwrite 5000\nhang\n", kStopQuestion, nullptr},
        {"session end", "[encode]\nwrite 5000\nhang\n", kSessionEnd, nullptr},
    };
    const std::vector<std::wstring> held = {L"block: Korvane is converting a clip", L"awake"};
    // Released in the reverse order of taking: block, awake, may sleep, unblock. The comparison is
    // exact, so a second release or a missing one fails too.
    const std::vector<std::wstring> whole = {held[0], held[1], L"may sleep", L"unblock"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!form) NewForm();
        RecordedSessionCalls().clear();
        recorder.boxes.clear();
        Script(c.encode + kProbe);
        bool heldWhileShown = false;
        recorder.whileOpen = [&] {
            if (recorder.boxes.back().caption == L"Korvane") return;  // the stop question: the job runs on
            // Has to be checked from inside the box, since by the time the job call returns a late
            // release would look the same as a timely one. Any one of the three signs is enough:
            // calls incomplete, job still busy, or a refused session end.
            heldWhileShown |= RecordedSessionCalls() != whole || form->Job().Busy() ||
                              ::SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0) != TRUE;
        };
        recorder.answer = [](const ShownBox&) { return IDYES; };
        if (c.ending == kConverterMissing) {
            // StartClipJob is called directly because StartJob insists on a busy job, and this one
            // ends at once. The converter is put back for the rounds that follow. The full list of
            // calls is expected even here, so a failed start must also let go of what it took.
            ASSERT_TRUE(::DeleteFileW((app.Path() + L"ffmpeg.exe").c_str()));
            form->StartClipJob(clip, output);
            ASSERT_TRUE(InstallStandIn(app.Path()));
        } else {
            StartJob();
            // Compared before any message is pumped: both holds are taken by the start itself.
            EXPECT_EQ(RecordedSessionCalls(), held);
            if (c.ending == kByItself) {
                ASSERT_TRUE(RunJob(*form).finished);
            } else {
                RunUntil(JobPass::kEncode);
                if (c.ending == kStopQuestion) form->Close();
                if (c.ending == kSessionEnd) ::SendMessageW(hwnd, WM_ENDSESSION, TRUE, 0);
            }
        }
        EXPECT_EQ(RecordedSessionCalls(), whole);
        EXPECT_FALSE(heldWhileShown) << "Windows held while the result was shown";
        const size_t boxes = c.caption ? 1 : 0;
        // Success gives 1 + 0, the stopped job 0 + 1 for its question, and the session end 0 + 0.
        ASSERT_EQ(recorder.boxes.size(), boxes + (c.ending == kStopQuestion ? 1 : 0));
        if (c.caption) {
            EXPECT_EQ(recorder.boxes.back().caption, c.caption);
        }
        // The callback refers to heldWhileShown, which lives for this round only, so it must not
        // stay set after it.
        recorder.whileOpen = nullptr;
        recorder.answer = nullptr;
        // Yes closed this window, so the next round has to make its own; the rounds that end by
        // themselves leave theirs in use.
        if (c.ending == kStopQuestion) form.reset();
        ::DeleteFileW(output.c_str());
    }
}

// A working file that cannot be deleted after a stop (another program
// holds it) is named; it is left with its mark, and the next job into the
// folder deletes it once nobody holds it.
TEST_F(StopJobTest, AWorkingFileThatCannotBeDeletedIsNamedAndClearedLater) {
    Script(std::string(kProbe) + "[encode]\nwrite 5000\nhang\n");
    StartJob();
    RunUntil(JobPass::kEncode);
    {
        // Sharing read and write lets the converter go on writing, while leaving out
        // FILE_SHARE_DELETE makes deletion fail with the sharing violation expected below.
        OwnedHandle player(::CreateFileW(working.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(player);
        recorder.answer = [](const ShownBox&) { return IDYES; };
        form->Close();
        EXPECT_FALSE(::IsWindow(hwnd));
        ASSERT_EQ(recorder.boxes.size(), 2u);
        ExpectQuestion(recorder.boxes[0]);
        EXPECT_EQ(recorder.boxes[1].text, L"The unfinished file \"" + working + L"\" could not be deleted. " +
                                              output::SystemErrorText(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(recorder.boxes[1].caption, L"WARNING");
        EXPECT_TRUE(FileExists(working));
    }
    recorder.boxes.clear();
    recorder.answer = nullptr;
    // The handle above closed with its block, so nothing holds the leftover any more when the next
    // job starts.
    NewForm();
    Script(std::string(kProbe) + "[encode]\nwrite 5000\n");
    StartJob();
    // The new job uses the same working name but is still in its probe pass here, so a file found
    // now could only be the old one.
    EXPECT_FALSE(FileExists(working)) << "the leftover went before the job began";
    ASSERT_TRUE(RunJob(*form).finished);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, L"Success saving as \"" + output + L"\".");
}

// Two windows converting into one folder: the clean-up before the second
// job leaves the first job's working file, which is alive, alone.
TEST_F(StopJobTest, TwoWindowsIntoOneFolderKeepEachOthersFiles) {
    // The sleep keeps the first converter alive while the second job starts and cleans the folder.
    Script(std::string(kProbe) + "[encode]\nwrite 5000\nsleep 1500\n");
    StartJob();
    RunUntil(JobPass::kEncode);
    TestConvertForm other;
    other.Show();
    other.FormatRadioGroup.SetItemIndex(8);
    other.StartClipJob(clip, data.Path() + L"VTS_01_1.mp3");
    EXPECT_TRUE(FileExists(working)) << "the first window's working file";
    const DWORD start = ::GetTickCount();
    // Both windows belong to this thread, so a single loop drives both jobs.
    while ((form->Job().Busy() || other.Job().Busy()) && ::GetTickCount() - start < 60000) {
        Pump();
        Application.HandleEvents(10);
    }
    // One result box per job; which comes first is left open, since the jobs run side by side.
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(FileSizeOf(output), 5000u);
    EXPECT_EQ(FileSizeOf(data.Path() + L"VTS_01_1.mp3"), 5000u);
}

// Unlike the stop tests, nobody asks for the end here: the job learns of it from the converter's
// exit, and has to drop the partial file and report the failure.
TEST_F(StopJobTest, WorkingFileDeletedWheneverNoResultCameOut) {
    struct Case {
        const char* name;
        const char* encode;
        bool killFromOutside;
    };
    const Case cases[] = {
        {"a non-zero exit", "[encode]\nstatus 8 2 10\nwrite 3000\nexit 1\n", false},
        {"a converter killed from outside", "[encode]\nwrite 3000\nhang\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.boxes.clear();
        Script(std::string(kProbe) + c.encode);
        StartJob();
        if (c.killFromOutside) {
            // Waits for bytes in the working file, so the later check that it is gone means
            // something.
            RunUntil(JobPass::kEncode);
            EXPECT_FALSE(FileExists(output)) << "the converter never writes under the final name";
            OwnedHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, form->Job().ProcessId()));
            ASSERT_TRUE(process);
            ::TerminateProcess(process.Get(), 1);
        }
        ASSERT_TRUE(RunJob(*form).finished);
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].text, L"Can't decode \"" + clip + L"\".");
        EXPECT_FALSE(FileExists(working));
        EXPECT_FALSE(FileExists(output));
    }
}

TEST_F(StopJobTest, FinalNameTakenMeanwhile) {
    Script(std::string(kProbe) + "[encode]\nwrite 5000\nsleep 600\n");
    StartJob();
    RunUntil(JobPass::kEncode);
    // Another program takes the final name while the converter works.
    ASSERT_TRUE(WriteBytes(output, std::string(100, 't')));
    ASSERT_TRUE(RunJob(*form).finished);
    // The count goes after the clip's name and before the format's mark: "VTS_01_1(divx).avi"
    // becomes "VTS_01_1(1)(divx).avi".
    const std::wstring counted = data.Path() + L"VTS_01_1(1)(divx).avi";
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text,
              L"Success saving as \"" + counted + L"\". The name \"VTS_01_1(divx).avi\" was taken meanwhile.");
    EXPECT_EQ(FileSizeOf(counted), 5000u);
    // The other program's 100 bytes must be untouched: the job gives way and never overwrites.
    EXPECT_EQ(ReadBytes(output), std::string(100, 't'));
    EXPECT_FALSE(FileExists(working));
}

TEST_F(StopJobTest, CaptionShowsTimeLeftAndTheTaskbarFollows) {
    Script(std::string(kProbe) + "[encode]\nwrite 5000\nstatus 8 8 120\n");
    StartJob();
    std::vector<std::wstring> captions;
    const DWORD start = ::GetTickCount();
    while (form->Job().Busy() && ::GetTickCount() - start < 30000) {
        Pump();
        Application.HandleEvents(10);
        // Keeps a caption only when it differs from the last one, so the list holds the changes
        // and not one entry per turn of the loop.
        if (captions.empty() || captions.back() != form->ProgressGroupBox.Caption())
            captions.push_back(form->ProgressGroupBox.Caption());
    }
    ASSERT_FALSE(form->Job().Busy());
    const std::wstring base = L"Convert to \"" + output + L"\" ...";
    bool sawTimeLeft = false;
    for (const std::wstring& caption : captions) {
        // Needs the base text at the very start, then a space and a percentage followed by a
        // comma, so the plain caption without progress does not count.
        if (caption.find(base + L" ") == 0 && caption.find(L"%, ") != std::wstring::npos) {
            sawTimeLeft |=
                caption.find(L"left") != std::wstring::npos || caption.find(L"almost done") != std::wstring::npos;
        }
    }
    EXPECT_TRUE(sawTimeLeft) << "no caption with a percentage and the time left";
    EXPECT_EQ(form->ProgressGroupBox.Caption(), L"Convert");

    // Normal progress, values going up, then nothing at idle.
    const std::vector<std::wstring>& calls = *taskbarCalls;
    // The least a job can give is the normal state, one value and the final state; the loop below
    // relies on both ends being states.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), L"state " + std::to_wstring(TBPF_NORMAL));
    EXPECT_EQ(calls.back(), L"state " + std::to_wstring(TBPF_NOPROGRESS));
    // Starts below zero so that a first value of 0 counts as rising.
    int last = -1;
    for (size_t i = 1; i + 1 < calls.size(); ++i) {
        ASSERT_EQ(calls[i].rfind(L"value ", 0), 0u) << i;
        // "value " is six characters long, so "value 100" yields 100.
        const int value = std::stoi(calls[i].substr(6));
        EXPECT_GT(value, last);
        last = value;
    }
    EXPECT_EQ(last, 100);

    // A failure shows the error state while its box is up.
    taskbarCalls->clear();
    recorder.boxes.clear();
    Script(std::string(kProbe) + "[encode]\nstatus 8 2 10\nexit 1\n");
    StartJob();
    ASSERT_TRUE(RunJob(*form).finished);
    ASSERT_GE(taskbarCalls->size(), 3u);
    // The size check above makes stepping back three entries valid. The error state comes with a
    // full bar of 100, and is cleared once the box has been answered.
    const std::vector<std::wstring> end(taskbarCalls->end() - 3, taskbarCalls->end());
    EXPECT_EQ(end, (std::vector<std::wstring>{L"state " + std::to_wstring(TBPF_ERROR), L"value 100",
                                              L"state " + std::to_wstring(TBPF_NOPROGRESS)}));
}

TEST_F(StopJobTest, RealConverterStoppedMidEncode) {
    // The real converter holds its file open while it writes: Yes still
    // leaves nothing behind.
    SystemSeams.AppFolder = BinDir();
    // Made anew after the folder is set, so this window runs the real converter.
    NewForm();
    // The clip from SetUp is 600000 letters and no video, so a real one is copied over it; FALSE
    // allows the overwrite.
    ASSERT_TRUE(::CopyFileW((FixturesDir() + L"demo-title.mpg").c_str(), clip.c_str(), FALSE));
    StartJob();
    RunUntil(JobPass::kEncode);
    OwnedHandle converter(::OpenProcess(SYNCHRONIZE, FALSE, form->Job().ProcessId()));
    ASSERT_TRUE(converter);
    recorder.answer = [](const ShownBox&) { return IDYES; };
    form->Close();
    // One box means that neither a result nor a warning about an undeletable file followed the
    // question.
    ASSERT_EQ(recorder.boxes.size(), 1u);
    ExpectQuestion(recorder.boxes[0]);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(::WaitForSingleObject(converter.Get(), 5000), WAIT_OBJECT_0);
    EXPECT_FALSE(FileExists(working));
    EXPECT_FALSE(FileExists(output));
}

// Run by the test below in a child process: a job whose converter has
// written part of its file and waits; the child says which converter.
TEST_F(StopJobTest, DISABLED_HoldsAWritingConverterForTheParent) {
    Script(std::string(kProbe) + "[encode]\nwrite 5000\nhang\n");
    wchar_t folder[MAX_PATH] = {};
    // Returns 0 when the variable is not set, which ends the test here if it is run without its
    // parent.
    ASSERT_TRUE(::GetEnvironmentVariableW(L"KORVANE_OUTPUT_FOLDER", folder, MAX_PATH));
    output = std::wstring(folder) + L"VTS_01_1(divx).avi";
    // Worked out again because RunUntil watches this path, and the one from SetUp lies in another
    // folder.
    working = output::WorkingPath(output, 0);
    StartJob();
    RunUntil(JobPass::kEncode);
    // Written only after the working file has bytes, so its appearance tells the parent that the
    // encode is under way.
    ASSERT_TRUE(WriteBytes(std::wstring(folder) + L"converter.pid", std::to_string(form->Job().ProcessId())));
    // Has no way out by design: the parent ends this process by force, and until then the job is
    // kept served.
    for (;;) {
        Pump();
        ::Sleep(50);
    }
}

TEST(StopJobKilled, KorvaneKilledMidJobLeavesNoFileUnderTheFinalName) {
    TempFolder dir;
    ::SetEnvironmentVariableW(L"KORVANE_OUTPUT_FOLDER", dir.Path().c_str());
    // The variable is set before the child starts, since a child gets its copy of the environment
    // at that moment, and is removed again right after.
    ChildProcess started = StartDisabledTest(L"StopJobTest.DISABLED_HoldsAWritingConverterForTheParent");
    ::SetEnvironmentVariableW(L"KORVANE_OUTPUT_FOLDER", nullptr);
    ASSERT_TRUE(started.Started()) << started.errorText;

    const DWORD pid = WaitForPidFile(dir.Path() + L"converter.pid", 60000);
    ASSERT_NE(pid, 0u) << "the child never reached its encode pass";
    // Opened before the child is killed, while the id surely still belongs to the converter. The
    // right to terminate serves the clean-up below.
    OwnedHandle converter(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
    ASSERT_TRUE(converter);

    ::TerminateProcess(started.process.Get(), 1);
    // The script hangs, so the converter would not end by itself, and a killed parent runs no
    // clean-up code: its death alone has to take the converter along.
    EXPECT_EQ(::WaitForSingleObject(converter.Get(), 20000), WAIT_OBJECT_0);
    ::TerminateProcess(converter.Get(), 1);
    const std::wstring output = dir.Path() + L"VTS_01_1(divx).avi";
    EXPECT_FALSE(FileExists(output));
    // The 5000 bytes survive because nobody was left to delete them, but under the working name
    // they cannot be mistaken for a finished file.
    EXPECT_EQ(FileSizeOf(output::WorkingPath(output, 0)), 5000u) << "what is left carries the working name";
    // Nobody lives to finish it: the next job into the folder deletes it.
    EXPECT_EQ(1, output::ClearLeftovers(dir.Path(), nullptr));
    EXPECT_FALSE(FileExists(output::WorkingPath(output, 0)));
}

}  // namespace
