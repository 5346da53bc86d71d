// The run of all titles in the window: the item after the titles and a
// whole run with the real converter; against the stand-in converter, a
// title that cannot be read mid-run, a stop during the second title, a
// folder without room for the run, and the caption and progress over the
// run. The discs of scripts/make-discs.sh are copied into G:.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "SessionRecorder.h"
#include "StandInJob.h"
#include "Text.h"
#include "TitleRun.h"

namespace {

// The stand-in's check of each finished file of the episodes disc: the
// length of its title (11, 13 and 12 s).
const char kEpisodeChecks[] =
    "[probe title 01]\neprint   Duration: 00:00:11.00, start: 0.000000, bitrate: 2000 kb/s\\r\\n\nexit 1\n"
    "[probe title 02]\neprint   Duration: 00:00:13.00, start: 0.000000, bitrate: 2000 kb/s\\r\\n\nexit 1\n"
    "[probe title 03]\neprint   Duration: 00:00:12.00, start: 0.000000, bitrate: 2000 kb/s\\r\\n\nexit 1\n";

std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = text.find(L"\r\n", start);
        lines.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        start = end + 2;
    }
    return lines;
}

class AllTitlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen.PixelsPerInch = 120;
        SystemSeams.AppFolder = BinDir();
        SystemSeams.BrowseForFolder = [this](const std::wstring&, std::wstring& folder) {
            folder = out.Path();
            return true;
        };
        SystemSeams.MakeTaskbarButton = [this] { return std::make_unique<RecordingButton>(taskbarCalls); };
        SystemSeams.Session = RecordingSessionCalls();
        RecordedSessionCalls().clear();
    }
    void TearDown() override {
        form.reset();
        RemoveTree(TestDiscFolder() + L"\\VIDEO_TS");
    }

    // The stand-in converter, and a file standing for the player, in the
    // program folder; before the window is made.
    void UseStandIn(const std::string& script) {
        ASSERT_TRUE(InstallStandIn(app.Path()));
        ASSERT_TRUE(InstallStandIn(app.Path(), L"ffplay.exe"));
        ASSERT_TRUE(WriteStandInScript(app.Path(), script));
        SystemSeams.AppFolder = app.Path();
    }

    // A window that has read G: with the disc in it.
    void ReadDisc(const std::string& name) {
        InsertDisc(name);
        form = std::make_unique<TestConvertForm>();
        form->Show();
        SelectDrive(*form, L"G:");
        ::SendMessageW(form->OpenButton.Handle(), BM_CLICK, 0, 0);
    }

    int LastItem() const { return form->VideoComboBox.Items.Count() - 1; }

    // Chooses an item as the user does.
    void Choose(int item) {
        form->VideoComboBox.SetItemIndex(item);
        ::SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(form->VideoComboBox.Handle()));
    }

    // Starts the run of all titles into out as the Convert request does
    // once its checks have passed.
    void StartRun() {
        ASSERT_NE(AllTitlesOf(form->FItems[static_cast<size_t>(LastItem())]), nullptr);
        form->FormatRadioGroup.SetItemIndex(0);
        form->StartConverting(LastItem(), out.Path());
    }

    std::wstring OutputOf(int title) const {
        return out.Path() + L"TESTDISC Title 0" + std::to_wstring(title) + L"(divx).avi";
    }
    std::wstring SavedLine(int title) const {
        return L"Title " + std::to_wstring(title) + L": saved as \"" + OutputOf(title) + L"\".";
    }
    // The encode passes the stand-in ran.
    size_t EncodesRun() const {
        size_t encodes = 0;
        for (const std::string& line : ReadLines(app.Path() + L"fakeconv.log")) {
            // The picture's analysis reads from standard input too.
            if (line.find(" -f mpeg -i -") != std::string::npos && line.find("idet,cropdetect") == std::string::npos) {
                ++encodes;
            }
        }
        return encodes;
    }

    SeamsGuard seams;
    MessageBoxRecorder recorder;
    TempFolder app;
    TempFolder out;
    std::shared_ptr<std::vector<std::wstring>> taskbarCalls = std::make_shared<std::vector<std::wstring>>();
    std::unique_ptr<TestConvertForm> form;
};

// The episodes once each, the "play all" title left out of the run but
// listed; one file per episode under its title's name and with its length,
// one box, and Windows held once for the whole run.
TEST_F(AllTitlesTest, ConvertsEveryEpisodeOnceWithTheRealConverter) {
    ReadDisc("episodes");
    ASSERT_GE(LastItem(), 4);
    EXPECT_EQ(form->VideoComboBox.Items[LastItem()], L"All titles (3)");
    const DiscTitle* playAll = form->TitleOfItem(LastItem() - 1);
    ASSERT_NE(playAll, nullptr);
    EXPECT_EQ(playAll->number, 4);
    const std::vector<DiscTitle> episodes = AllTitlesOf(form->FItems.back())->titles;
    ASSERT_EQ(episodes.size(), 3u);

    // Preview is not offered for the run, and is again for a title.
    Choose(LastItem());
    EXPECT_FALSE(form->PreviewButton.Enabled());
    Choose(LastItem() - 1);
    EXPECT_TRUE(form->PreviewButton.Enabled());
    Choose(LastItem());

    form->ConvertButtonClick(nullptr);
    ASSERT_TRUE(RunJob(*form, 300000).finished);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, SavedLine(1) + L"\r\n" + SavedLine(2) + L"\r\n" + SavedLine(3));
    EXPECT_EQ(recorder.boxes[0].caption, L"INFORMATION");
    EXPECT_EQ(recorder.boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    const std::wstring converter = QuoteArgument(BinDir() + L"ffmpeg.exe");
    for (const DiscTitle& episode : episodes) {
        SCOPED_TRACE(episode.number);
        const RunResult probe = RunCaptured(converter + L" -i " + QuoteArgument(OutputOf(episode.number)));
        double seconds = 0;
        ASSERT_TRUE(ReadProbedDuration(FromUtf8(probe.output), seconds)) << probe.output;
        EXPECT_NEAR(seconds, episode.seconds, 0.5);
    }
    EXPECT_FALSE(FileExists(OutputOf(4)));
    EXPECT_EQ(RecordedSessionCalls(), (std::vector<std::wstring>{L"block: Korvane is converting the 3 titles of G:",
                                                                 L"awake", L"may sleep", L"unblock"}));
    EXPECT_EQ(form->Run(), nullptr);
}

TEST_F(AllTitlesTest, AnUnreadableTitleFailsAloneAndTheRunGoesOn) {
    UseStandIn(
        "[encode]\ndrain\nwrite 5000\n"
        "[probe]\neprint   Duration: 00:00:11.00, start: 0.000000, bitrate: 2000 kb/s\\r\\n\nexit 1\n");
    ReadDisc("codings-cut");
    ASSERT_EQ(form->VideoComboBox.Items[LastItem()], L"All titles (4)");
    StartRun();
    ASSERT_TRUE(RunJob(*form, 120000).finished);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, L"ERROR");
    EXPECT_EQ(recorder.boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    const std::vector<std::wstring> lines = Lines(recorder.boxes[0].text);
    ASSERT_EQ(lines.size(), 4u) << ToUtf8(recorder.boxes[0].text);
    EXPECT_EQ(lines[0], SavedLine(1));
    EXPECT_EQ(lines[1].rfind(L"Title 2: Cannot read title 2 of the disc at sector ", 0), 0u) << ToUtf8(lines[1]);
    EXPECT_EQ(lines[2], SavedLine(3));
    EXPECT_EQ(lines[3], SavedLine(4));
    EXPECT_FALSE(FileExists(OutputOf(2)));
    EXPECT_FALSE(FileExists(output::WorkingPath(OutputOf(2), 0)));
    EXPECT_EQ(FileSizeOf(OutputOf(4)), 5000u);
}

// Yes keeps the first title's file, deletes the second's unfinished one and
// never starts the third.
TEST_F(AllTitlesTest, StopDuringTheSecondTitle) {
    UseStandIn(std::string("[encode]\ndrain\nwrite 5000\n[probe title 02]\nhang\n") + kEpisodeChecks);
    ReadDisc("episodes");
    StartRun();
    const DWORD start = ::GetTickCount();
    while (!form->Run() || form->Run()->Position() != 1 || form->Job().Pass() != JobPass::kCheck) {
        ASSERT_TRUE(form->Job().Busy()) << "the run ended";
        ASSERT_LT(::GetTickCount() - start, 60000u) << "the second title's job never reached its check";
        Pump();
        Application.HandleEvents(10);
    }
    const HWND window = form->Handle();
    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, 0), FALSE);
    recorder.answer = [](const ShownBox&) { return IDYES; };
    ::SendMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(recorder.boxes.size(), 1u) << "no result box after a stop";
    EXPECT_EQ(recorder.boxes[0].text,
              L"Stop converting \"G: Title 2\"? The unfinished file will be deleted, and the "
              L"1 title not yet converted will be skipped.");
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_FALSE(form->Job().Busy());
    EXPECT_EQ(FileSizeOf(OutputOf(1)), 5000u);
    EXPECT_FALSE(FileExists(OutputOf(2)));
    EXPECT_FALSE(FileExists(output::WorkingPath(OutputOf(2), 0)));
    EXPECT_FALSE(FileExists(OutputOf(3)));
    EXPECT_EQ(EncodesRun(), 2u);
    EXPECT_EQ(RecordedSessionCalls().back(), L"unblock");
}

// Asked whether to stop while the title under way ends: the run waits for
// the answer. Yes stops it after that title, its file kept and the rest not
// converted; No lets the run go on.
TEST_F(AllTitlesTest, AStopAnswerGivenAfterTheTitleEndedHolds) {
    const struct {
        const char* name;
        int answer;
    } cases[] = {{"Yes", IDYES}, {"No", IDNO}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseStandIn(std::string("[encode]\ndrain\nwrite 5000\n") + kEpisodeChecks);
        ReadDisc("episodes");
        recorder.boxes.clear();
        form->FormatRadioGroup.SetItemIndex(0);
        form->StartConverting(LastItem(), out.Path());
        ASSERT_TRUE(form->Job().Busy());
        // The question stays up until the first title's job has ended.
        recorder.whileOpen = [this] {
            for (const DWORD start = ::GetTickCount(); form->Job().Busy() && ::GetTickCount() - start < 60000;) {
                Application.HandleEvents(10);
                form->TimerTimer(nullptr);
            }
        };
        recorder.answer = [&c](const ShownBox& box) {
            return box.text.rfind(L"Stop converting", 0) == 0 ? c.answer : IDOK;
        };
        const HWND window = form->Handle();
        ::SendMessageW(window, WM_CLOSE, 0, 0);
        recorder.whileOpen = nullptr;
        ASSERT_GE(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].text,
                  L"Stop converting \"G: Title 1\"? The unfinished file will be deleted, and "
                  L"the 2 titles not yet converted will be skipped.");
        EXPECT_EQ(FileSizeOf(OutputOf(1)), 5000u);
        if (c.answer == IDYES) {
            EXPECT_FALSE(::IsWindow(window));
            EXPECT_EQ(recorder.boxes.size(), 1u) << "a stopped run shows no box";
            EXPECT_EQ(EncodesRun(), 1u);
            EXPECT_FALSE(FileExists(OutputOf(2)));
            EXPECT_EQ(RecordedSessionCalls().back(), L"unblock");
        } else {
            ASSERT_TRUE(RunJob(*form, 60000).finished);
            ASSERT_EQ(recorder.boxes.size(), 2u);
            EXPECT_EQ(recorder.boxes[1].text, SavedLine(1) + L"\r\n" + SavedLine(2) + L"\r\n" + SavedLine(3));
            EXPECT_EQ(EncodesRun(), 3u);
        }
        form.reset();
        for (int title = 1; title <= 3; ++title) ::DeleteFileW(OutputOf(title).c_str());
        ::DeleteFileW((app.Path() + L"fakeconv.log").c_str());
    }
}

// A title the checks refuse (encrypted) does not refuse the run: the run
// converts the others and its box names it.
TEST_F(AllTitlesTest, AnEncryptedTitleIsLeftOutOfTheRunAndNamed) {
    ASSERT_TRUE(InstallCheckedStandIn(app.Path()));
    SystemSeams.AppFolder = app.Path();
    ReadDisc("scrambled");
    ASSERT_EQ(form->VideoComboBox.Items[LastItem()], L"All titles (2)");
    const DiscTitle* first = form->TitleOfItem(LastItem() - 2);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->number, 1);
    char check[160];
    std::snprintf(check, sizeof check, "[probe]\neprint   Duration: 00:00:%02d.00, start: 0.000000\\r\\n\nexit 1\n",
                  static_cast<int>(std::lround(first->seconds)));
    ASSERT_TRUE(WriteStandInScript(app.Path(), std::string("[encode]\ndrain\nwrite 5000\n") + check));
    Choose(LastItem());
    form->ConvertButtonClick(nullptr);
    ASSERT_TRUE(RunJob(*form, 60000).finished);
    ASSERT_EQ(recorder.boxes.size(), 1u) << ToUtf8(recorder.boxes[0].text);
    EXPECT_EQ(recorder.boxes[0].text, SavedLine(1) +
                                          L"\r\nTitle 2: \"G: Title 2\" is copy-protected (encrypted). "
                                          L"Korvane cannot read encrypted discs.");
    EXPECT_EQ(recorder.boxes[0].caption, L"ERROR");
    EXPECT_EQ(EncodesRun(), 1u);
    EXPECT_FALSE(FileExists(OutputOf(2)));
}

// Room for the first file is not enough: the whole run's files are
// counted, and nothing starts.
TEST_F(AllTitlesTest, NotEnoughSpaceForTheRunStartsNothing) {
    UseStandIn(kEpisodeChecks);
    ReadDisc("episodes");
    uint64_t needed = 0, first = 0;
    for (const DiscTitle& title : AllTitlesOf(form->FItems.back())->titles) {
        const uint64_t bytes =
            EstimatedOutputBytes(0, TitleSourceBitrate(title), static_cast<unsigned>(std::ceil(title.seconds)));
        if (first == 0) first = bytes;
        needed += bytes;
    }
    SystemSeams.FreeSpace = [first](const std::wstring&, uint64_t& bytes) {
        bytes = first + 1000000;
        return true;
    };
    StartRun();
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, RunNotEnoughSpaceText(out.Path(), first + 1000000, needed, 3));
    EXPECT_EQ(recorder.boxes[0].caption, L"ERROR");
    EXPECT_EQ(EncodesRun(), 0u);
    EXPECT_FALSE(form->Job().Busy());
    EXPECT_EQ(form->Run(), nullptr);
    EXPECT_TRUE(form->ConvertButton.Enabled());
    EXPECT_TRUE(RecordedSessionCalls().empty());
}

// The caption names the title and the run; the bar and the task bar button
// show the whole run, never falling back at a new title.
TEST_F(AllTitlesTest, CaptionAndProgressOverTheRun) {
    UseStandIn(std::string("[encode]\nstatus 12 3 200\ndrain\nwrite 5000\n") + kEpisodeChecks);
    ReadDisc("episodes");
    StartRun();
    std::vector<std::wstring> captions;
    std::vector<int> positions;
    const DWORD start = ::GetTickCount();
    while (form->Job().Busy()) {
        ASSERT_LT(::GetTickCount() - start, 60000u) << "the run never ended";
        const std::wstring caption = form->ProgressGroupBox.Caption();
        if (captions.empty() || captions.back() != caption) captions.push_back(caption);
        positions.push_back(form->ProgressBar.Position());
        Pump();
        Application.HandleEvents(10);
    }
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, L"INFORMATION");

    for (int title = 1; title <= 3; ++title) {
        SCOPED_TRACE(title);
        const std::wstring head =
            L"Title " + std::to_wstring(title) + L" of 3: Convert to \"" + OutputOf(title) + L"\" ...";
        bool named = false, timed = false;
        for (const std::wstring& caption : captions) {
            if (caption.rfind(head, 0) != 0) continue;
            named = true;
            timed = timed || (caption.find(L"%, ") != std::wstring::npos &&
                              caption.find(L" (all: ") != std::wstring::npos && caption.back() == L')');
        }
        std::wstring seen;
        for (const std::wstring& caption : captions) seen += caption + L"\n";
        EXPECT_TRUE(named) << ToUtf8(seen);
        EXPECT_TRUE(timed) << ToUtf8(seen);
    }
    for (size_t i = 1; i < positions.size(); ++i) ASSERT_GE(positions[i], positions[i - 1]) << i;
    EXPECT_GT(positions.back(), 66) << "the third title starts two thirds in";
    int lastValue = -1;
    for (const std::wstring& call : *taskbarCalls) {
        if (call.rfind(L"value ", 0) != 0) continue;
        const int value = std::stoi(call.substr(6));
        EXPECT_GE(value, lastValue) << ToUtf8(call);
        lastValue = value;
    }
    EXPECT_EQ(lastValue, 100);
}

}  // namespace
