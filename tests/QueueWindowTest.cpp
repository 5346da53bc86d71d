// The queue in the window, against the stand-in converter: entries of two
// discs in G:, a folder and an image added with Add to queue and run with
// Start, a missing disc asked for, skipped and brought, the disc ejected,
// one box at the end and the computer put to sleep after the countdown
// (the session and power calls recorded); a stop in the middle of the
// queue; a failed entry that does not end the queue and a vanished folder
// that does; and a restart after a run was cut off. Wine sends no
// device-change message for its virtual drives, so the tests post the
// real one to the real window when they change the disc, as
// DriveListTest.FollowsDrivesThatComeAndGo does.
#include <gtest/gtest.h>
#include <windows.h>

#include <dbt.h>

#include "JobSupport.h"
#include "OutputFiles.h"
#include "QueueSupport.h"
#include "SessionRecorder.h"
#include "TestSupport.h"
#include "Text.h"

namespace {

// The disc the seams show in G: (the files are whatever InsertDisc put
// there): its label and serial, or none.
std::wstring gLabel;
DWORD gSerial = 0;

BOOL WINAPI VolumeOfG(LPCWSTR root, LPWSTR name, DWORD nameSize, LPDWORD serial, LPDWORD maxLength, LPDWORD flags,
                      LPWSTR fsName, DWORD fsNameSize) {
    if (root && (root[0] == L'G' || root[0] == L'g')) {
        if (gSerial == 0) return FALSE;
        if (name) lstrcpynW(name, gLabel.c_str(), static_cast<int>(nameSize));
        if (serial) *serial = gSerial;
        return TRUE;
    }
    return ::GetVolumeInformationW(root, name, nameSize, serial, maxLength, flags, fsName, fsNameSize);
}

// The session, eject and power calls, in order.
std::vector<std::wstring>& gCalls = RecordedSessionCalls();

// The finished files' check: each title's length.
const char kScript[] =
    "[analyse]\ndrain\n"
    "[encode >FAILING]\ndrain\neprint Conversion failed!\\r\\n\nexit 1\n"
    "[encode]\ndrain\nwrite 5000\n"
    "[probe MYSHOW_D1 Title 01]\neprint   Duration: 00:00:11.00, start: 0.000000, bitrate: 2000 kb/s\\r\\n\nexit 1\n"
    "[probe MYSHOW_D2 Title 01]\neprint   Duration: 00:00:12.00, start: 0.000000, bitrate: 2000 kb/s\\r\\n\nexit 1\n"
    "[probe MYSHOW_D2 Title 02]\neprint   Duration: 00:00:20.00, start: 0.000000, bitrate: 2000 kb/s\\r\\n\nexit 1\n"
    "[probe languages Title 01]\neprint   Duration: 00:00:16.00, start: 0.000000, bitrate: 2000 kb/s\\r\\n\nexit 1\n"
    "[probe IMAGE_DISC Title 02]\neprint   Duration: 00:00:20.00, start: 0.000000, bitrate: 2000 kb/s\\r\\n\nexit 1\n";

class QueueWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen.PixelsPerInch = 120;
        ASSERT_TRUE(InstallStandIn(app.Path()));
        ASSERT_TRUE(InstallStandIn(app.Path(), L"ffplay.exe"));
        ASSERT_TRUE(WriteStandInScript(app.Path(), kScript));
        // Add to queue checks the delivered tools; the queue then runs with
        // the stand-in (UseStandIn).
        SystemSeams.AppFolder = BinDir();
        SystemSeams.QueueFile = appData.Path() + L"Korvane\\queue.txt";
        SystemSeams.GetVolumeInformation = VolumeOfG;
        SystemSeams.BrowseForFolder = [this](const std::wstring&, std::wstring& folder) {
            ++pickers;
            folder = out.Path();
            return true;
        };
        SystemSeams.ChooseDisc = [this](HWND, std::wstring& path) {
            path = chosen;
            return !chosen.empty();
        };
        SystemSeams.Session = RecordingSessionCalls();
        SystemSeams.EjectDrive = [](const std::wstring& root) {
            gCalls.push_back(L"eject " + root);
            return true;
        };
        SystemSeams.Power.takeShutdownPrivilege = [] {
            gCalls.push_back(L"privilege");
            return true;
        };
        SystemSeams.Power.suspend = [](bool hibernate) {
            gCalls.push_back(hibernate ? L"hibernate" : L"sleep");
            return true;
        };
        SystemSeams.Power.shutDown = [] {
            gCalls.push_back(L"shut down");
            return true;
        };
        SystemSeams.Clock = [this] { return now; };
        gCalls.clear();
        Disc(L"", 0);
    }
    void TearDown() override {
        form.reset();
        RemoveTree(TestDiscFolder() + L"\\VIDEO_TS");
    }

    // Puts a disc of make-discs.sh into G: under a label and serial of its
    // own, as another disc would be.
    void Disc(const std::wstring& label, DWORD serial, const std::string& files = std::string()) {
        if (!files.empty()) InsertDisc(files);
        gLabel = label;
        gSerial = serial;
    }
    // The disc changed, and Windows says so.
    void DevicesChanged() { ::PostMessageW(form->Handle(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0); }

    void NewForm() {
        form = std::make_unique<TestConvertForm>();
        form->Show();
        Pump();
    }
    void Click(TButton& button) { ::SendMessageW(button.Handle(), BM_CLICK, 0, 0); }
    void UseStandIn() { form->FAppFolder = app.Path(); }
    void ReadDrive(const std::wstring& root) {
        ASSERT_TRUE(SelectDrive(*form, root));
        Click(form->OpenButton);
    }
    void Open(const std::wstring& path) {
        chosen = path;
        form->DVDComboBox.SetItemIndex(form->DVDComboBox.Items.Count() - 1);
        Click(form->OpenButton);
    }
    // Chooses the list item of a title (0: all titles) and a format, and
    // adds them.
    void AddTitle(int number, int format = 0) {
        int found = -1;
        for (int i = 0; i < form->VideoComboBox.Items.Count(); ++i) {
            const ListItem* item = form->ItemAt(i);
            const DiscTitle* title = form->TitleOfItem(i);
            if ((number == 0 && item && AllTitlesOf(*item)) || (title && title->number == number)) found = i;
        }
        ASSERT_GE(found, 0) << "no title " << number;
        form->VideoComboBox.SetItemIndex(found);
        form->FormatRadioGroup.SetItemIndex(format);
        Click(form->AddToQueueButton);
    }
    // Lets the window run until the condition holds, a minute at most.
    bool RunUntil(const std::function<bool()>& condition) {
        for (const DWORD start = ::GetTickCount(); ::GetTickCount() - start < 60000;) {
            if (condition()) return true;
            Application.HandleEvents(10);
        }
        return condition();
    }
    std::vector<std::wstring> States() const {
        std::vector<std::wstring> states;
        for (const QueueEntry& entry : form->QueueEntries().Entries()) states.push_back(StateName(entry.state));
        return states;
    }
    std::wstring Saved(const std::wstring& name) const { return L"saved as \"" + out.Path() + name + L"(divx).avi\"."; }

    SeamsGuard seams;
    MessageBoxRecorder recorder;
    TempFolder app;
    TempFolder out;
    TempFolder appData;
    std::wstring chosen;
    int pickers = 0;
    uint64_t now = 1000000;
    std::unique_ptr<TestConvertForm> form;
};

TEST_F(QueueWindowTest, EntriesOfTwoDiscsAFolderAndAnImageInOneEvening) {
    NewForm();
    EXPECT_EQ(form->QueueButton.Caption(), L"Queue (0)");
    // The first disc: a title; the folder is asked for this once.
    Disc(L"MYSHOW_D1", 0x1111, "episodes");
    ReadDrive(L"G:");
    AddTitle(1);
    ASSERT_NE(form->QueueWindow(), nullptr) << (recorder.boxes.empty() ? "" : ToUtf8(recorder.boxes[0].text));
    EXPECT_TRUE(form->QueueWindow()->Visible()) << "Add to queue opens the queue window";
    EXPECT_EQ(form->QueueButton.Caption(), L"Queue (1)");
    // The second disc: all its titles, an entry each.
    Disc(L"MYSHOW_D2", 0x2222, "two-titles");
    ReadDrive(L"G:");
    AddTitle(0);
    // A folder, and an image.
    Open(DiscPath("languages"));
    AddTitle(1);
    Open(DiscPath("two-titles.iso"));
    AddTitle(2);
    EXPECT_EQ(pickers, 1);
    ASSERT_TRUE(recorder.boxes.empty()) << ToUtf8(recorder.boxes[0].text);
    EXPECT_EQ(form->QueueButton.Caption(), L"Queue (5)");
    TQueueForm& queue = *form->QueueWindow();
    ASSERT_EQ(queue.EntryListView.Count(), 5);
    const wchar_t* rows[][3] = {{L"MYSHOW_D1", L"Title 1", L"Waiting"},
                                {L"MYSHOW_D2", L"Title 1", L"Waiting"},
                                {L"MYSHOW_D2", L"Title 2", L"Waiting"},
                                {L"languages", L"Title 1", L"Waiting"},
                                {L"IMAGE_DISC", L"Title 2", L"Waiting"}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(queue.EntryListView.Text(i, 0), rows[i][0]);
        EXPECT_EQ(queue.EntryListView.Text(i, 1), rows[i][1]);
        EXPECT_EQ(queue.EntryListView.Text(i, 2), L"DivX");
        EXPECT_EQ(queue.EntryListView.Text(i, 4), rows[i][2]);
    }

    // Start with the second disc in the drive: the first is asked for.
    UseStandIn();
    queue.EjectCheckBox.SetChecked(true);
    queue.SetWhenDoneAction(WhenDone::Sleep);
    Click(queue.StartButton);
    ASSERT_TRUE(RunUntil([&] { return form->DiscPrompt() != nullptr; }));
    EXPECT_EQ(form->DiscPrompt()->MessageText.Caption(), L"Insert the disc \"MYSHOW_D1\" into a drive.");
    EXPECT_EQ(form->ProgressGroupBox.Caption(), L"Queue 1 of 5: Insert the disc \"MYSHOW_D1\" into a drive.");
    EXPECT_FALSE(form->ConvertButton.Enabled()) << "the busy look";
    EXPECT_FALSE(form->AddToQueueButton.Enabled());
    EXPECT_TRUE(form->QueueButton.Enabled());
    EXPECT_EQ(::SendMessageW(form->Handle(), WM_QUERYENDSESSION, 0, 0), FALSE) << "the whole queue holds Windows";
    // It comes: the queue goes on by itself and converts it.
    Disc(L"MYSHOW_D1", 0x1111, "episodes");
    DevicesChanged();
    std::wstring seenCaption;
    ASSERT_TRUE(RunUntil([&] {
        if (form->ProgressGroupBox.Caption().rfind(L"Queue 1 of 5: Convert to \"", 0) == 0)
            seenCaption = form->ProgressGroupBox.Caption();
        return form->DiscPrompt() != nullptr && form->QueueEntries().Entries()[0].state == QueueState::Done;
    }));
    EXPECT_FALSE(seenCaption.empty());
    EXPECT_EQ(form->QueueWindow()->EntryListView.Text(0, 3), L"MYSHOW_D1 Title 01(divx).avi");
    // The second disc is asked for next; skipped, both its entries are.
    EXPECT_EQ(form->DiscPrompt()->MessageText.Caption(), L"Insert the disc \"MYSHOW_D2\" into a drive.");
    Click(form->DiscPrompt()->SkipButton);
    ASSERT_TRUE(RunUntil([&] { return !form->QueueRunning().Busy(); }));
    EXPECT_EQ(States(), (std::vector<std::wstring>{L"Done", L"Skipped", L"Skipped", L"Done", L"Done"}));

    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, L"WARNING");
    EXPECT_EQ(recorder.boxes[0].text, L"MYSHOW_D1 Title 1: " + Saved(L"MYSHOW_D1 Title 01") +
                                          L"\r\nMYSHOW_D2 Title 1: skipped.\r\nMYSHOW_D2 Title 2: skipped.\r\n"
                                          L"languages Title 1: " +
                                          Saved(L"languages Title 01") + L"\r\nIMAGE_DISC Title 2: " +
                                          Saved(L"IMAGE_DISC Title 02"));
    for (const wchar_t* name : {L"MYSHOW_D1 Title 01", L"languages Title 01", L"IMAGE_DISC Title 02"})
        EXPECT_EQ(FileSizeOf(out.Path() + name + L"(divx).avi"), 5000u) << ToUtf8(name);
    EXPECT_EQ(form->QueueButton.Caption(), L"Queue (0)");
    // The first disc went out once its entry was done; Windows was held from
    // the start to the end, and let go before the countdown.
    EXPECT_EQ(gCalls, (std::vector<std::wstring>{L"block: Korvane is converting the queue", L"awake", L"eject G:",
                                                 L"may sleep", L"unblock"}));
    ASSERT_NE(form->Countdown(), nullptr);
    EXPECT_EQ(form->Countdown()->MessageText.Caption(), L"Korvane will put the computer to sleep in 60 s.");
    EXPECT_EQ(queue.WhenDoneAction(), WhenDone::Nothing) << "only once";
    now += 60000;
    ASSERT_TRUE(RunUntil([&] { return gCalls.size() == 7; }));
    EXPECT_EQ(gCalls[5], L"privilege");
    EXPECT_EQ(gCalls[6], L"sleep");
    ASSERT_TRUE(RunUntil([&] { return form->Countdown() == nullptr; }));
    EXPECT_EQ(recorder.boxes.size(), 1u);
}

// An entry is what Convert would have done at the press: the format and
// the quality chosen then, whatever the lists show later.
TEST_F(QueueWindowTest, AnEntryKeepsTheFormatAndQualityOfItsPress) {
    NewForm();
    Disc(L"MYSHOW_D2", 0x2222, "two-titles");
    ReadDrive(L"G:");
    form->QualityComboBox.SetItemIndex(2);  // Small
    AddTitle(1, 10);                        // MKV (H.265)
    ASSERT_TRUE(recorder.boxes.empty()) << ToUtf8(recorder.boxes[0].text);
    form->QualityComboBox.SetItemIndex(0);
    form->FormatRadioGroup.SetItemIndex(0);
    ASSERT_EQ(form->QueueEntries().Entries().size(), 1u);
    const QueueEntry& entry = form->QueueEntries().Entries()[0];
    EXPECT_EQ(entry.format, 10);
    EXPECT_EQ(entry.quality, Quality::Small);
    ASSERT_NE(form->QueueWindow(), nullptr);
    EXPECT_EQ(form->QueueWindow()->EntryListView.Text(0, 2), L"MKV (H.265), Small");
    // And the file keeps it for the next start.
    form.reset();
    NewForm();
    ASSERT_EQ(form->QueueEntries().Entries().size(), 1u);
    EXPECT_EQ(form->QueueEntries().Entries()[0].quality, Quality::Small);
}

// A stop in the middle: the question of the entry at hand; its unfinished
// file deleted, it and the rest waiting again; no box, no countdown.
TEST_F(QueueWindowTest, StopInTheMiddleOfTheQueue) {
    ASSERT_TRUE(WriteStandInScript(app.Path(), std::string("[encode >Title 02]\nhang\n") + kScript));
    NewForm();
    Disc(L"MYSHOW_D2", 0x2222, "two-titles");
    ReadDrive(L"G:");
    AddTitle(1);
    AddTitle(2);
    Open(DiscPath("languages"));
    AddTitle(1);
    ASSERT_NE(form->QueueWindow(), nullptr);
    TQueueForm& queue = *form->QueueWindow();
    queue.SetWhenDoneAction(WhenDone::ShutDown);
    UseStandIn();
    Click(queue.StartButton);
    ASSERT_TRUE(RunUntil([&] {
        const QueueEntry& second = form->QueueEntries().Entries()[1];
        return second.state == QueueState::Converting && !second.outputFile.empty();
    }));
    EXPECT_EQ(queue.EntryListView.Text(1, 4).rfind(L"Converting", 0), 0u);
    EXPECT_FALSE(queue.RemoveButton.Enabled() && queue.EntryListView.ItemIndex() == 1);
    recorder.answer = [](const ShownBox&) { return IDYES; };
    Click(queue.StopButton);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, L"Stop converting \"G: Title 2\"? The unfinished file will be deleted.");
    ASSERT_TRUE(RunUntil([&] { return !form->QueueRunning().Busy(); }));
    EXPECT_EQ(States(), (std::vector<std::wstring>{L"Done", L"Waiting", L"Waiting"}));
    EXPECT_FALSE(FileExists(output::WorkingPath(out.Path() + L"MYSHOW_D2 Title 02(divx).avi", 0)));
    EXPECT_EQ(recorder.boxes.size(), 1u) << "no result box after a stop";
    EXPECT_EQ(form->Countdown(), nullptr);
    EXPECT_EQ(queue.WhenDoneAction(), WhenDone::ShutDown) << "kept for a queue that goes through";
    EXPECT_EQ(gCalls.back(), L"unblock");
    EXPECT_TRUE(form->ConvertButton.Enabled());
    EXPECT_EQ(form->QueueButton.Caption(), L"Queue (2)");

    // Started again, the rest goes through: the countdown, cancelled, makes
    // no power call however long it then stays.
    ASSERT_TRUE(WriteStandInScript(app.Path(), kScript));
    Click(queue.StartButton);
    ASSERT_TRUE(RunUntil([&] { return !form->QueueRunning().Busy(); }));
    EXPECT_EQ(States(), (std::vector<std::wstring>{L"Done", L"Done", L"Done"}));
    ASSERT_NE(form->Countdown(), nullptr);
    EXPECT_EQ(form->Countdown()->MessageText.Caption(), L"Korvane will shut down the computer in 60 s.");
    Click(form->Countdown()->CancelButton);
    ASSERT_TRUE(RunUntil([&] { return form->Countdown() == nullptr; }));
    now += 120000;
    for (int i = 0; i < 20; ++i) Application.HandleEvents(10);
    for (const std::wstring& call : gCalls) {
        EXPECT_NE(call, L"privilege");
        EXPECT_NE(call, L"shut down");
    }
    EXPECT_EQ(gCalls.back(), L"unblock");
}

// A failed entry does not end the queue; a folder gone does, as a run of
// all titles does.
TEST_F(QueueWindowTest, AFailedEntryGoesOnAVanishedFolderEndsTheQueue) {
    NewForm();
    Disc(L"FAILING", 0x3333, "two-titles");
    ReadDrive(L"G:");
    AddTitle(1);
    Disc(L"MYSHOW_D2", 0x2222, "two-titles");
    ReadDrive(L"G:");
    AddTitle(2);
    // The last entry goes to a folder that is then removed.
    TempFolder gone;
    const std::wstring goneFolder = gone.Path();
    SystemSeams.BrowseForFolder = [&](const std::wstring&, std::wstring& folder) {
        folder = goneFolder;
        return true;
    };
    form->FLastFolder = goneFolder;
    AddTitle(1);
    RemoveTree(goneFolder.substr(0, goneFolder.size() - 1));
    Disc(L"FAILING", 0x3333, "two-titles");
    ASSERT_NE(form->QueueWindow(), nullptr);
    UseStandIn();
    Click(form->QueueWindow()->StartButton);
    ASSERT_TRUE(RunUntil([&] { return form->DiscPrompt() != nullptr || !form->QueueRunning().Busy(); }));
    Disc(L"MYSHOW_D2", 0x2222);
    DevicesChanged();
    ASSERT_TRUE(RunUntil([&] { return !form->QueueRunning().Busy(); }));
    EXPECT_EQ(States(), (std::vector<std::wstring>{L"Failed", L"Done", L"Waiting"}));
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, L"ERROR");
    const std::wstring& text = recorder.boxes[0].text;
    EXPECT_EQ(text.rfind(L"FAILING Title 1: ", 0), 0u) << ToUtf8(text);
    EXPECT_NE(text.find(L"\r\nMYSHOW_D2 Title 2: " + Saved(L"MYSHOW_D2 Title 02") +
                        L"\r\n\r\nThe queue ended early: "
                        L"the folder \"" +
                        goneFolder + L"\" is no longer there."),
              std::wstring::npos)
        << ToUtf8(text);
}

// Korvane was cut off while it converted: at the next start the entry
// waits again, its working file cleared; a damaged file is set aside and
// named.
TEST_F(QueueWindowTest, ARestartFindsTheQueueAsItWasLeft) {
    std::vector<QueueEntry> entries = SampleQueue();
    entries.resize(2);
    entries[0].state = QueueState::Waiting;
    entries[1].outputFolder = out.Path();
    entries[1].outputFile = out.Path() + L"MYSHOW_D2 Title 02 chapters 3-5(h264).mp4";
    const std::wstring working = output::WorkingPath(entries[1].outputFile, 0);
    ASSERT_TRUE(WriteBytes(working, "half a title"));
    ASSERT_TRUE(WriteBytes(working + output::kWorkingMarkSuffix, output::kWorkingMarkText));
    ASSERT_TRUE(::CreateDirectoryW((appData.Path() + L"Korvane").c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(SystemSeams.QueueFile, queuefile::Write(entries)));
    NewForm();
    EXPECT_EQ(form->QueueButton.Caption(), L"Queue (2)");
    EXPECT_EQ(States(), (std::vector<std::wstring>{L"Waiting", L"Waiting"}));
    EXPECT_FALSE(FileExists(working));
    EXPECT_TRUE(recorder.boxes.empty());
    Click(form->QueueButton);
    ASSERT_NE(form->QueueWindow(), nullptr);
    EXPECT_EQ(form->QueueWindow()->EntryListView.Count(), 2);
    EXPECT_TRUE(form->QueueWindow()->StartButton.Enabled());
    form.reset();

    ASSERT_TRUE(WriteBytes(SystemSeams.QueueFile, "Korvane queue 1\r\nentry 1\r\nstate=Waiting\r\n"));
    NewForm();
    Pump();
    EXPECT_EQ(form->QueueButton.Caption(), L"Queue (0)");
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, L"The queue file \"" + SystemSeams.QueueFile +
                                          L"\" was damaged. Korvane has "
                                          L"set it aside as \"" +
                                          appData.Path() +
                                          L"Korvane\\queue (damaged).txt\" "
                                          L"and starts with an empty queue.");
    EXPECT_EQ(recorder.boxes[0].caption, L"WARNING");
}

}  // namespace
