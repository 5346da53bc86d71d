// Where the listed items come from: the disc that was read is the disc that
// is previewed and converted (a swap between Read and Convert), encrypted
// titles and clips, discs copied to the hard disk as a folder or an image
// and opened through the Open dialog, and the window while it waits for the
// drive.
#include <gtest/gtest.h>

#include <windows.h>
#include <dlgs.h>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "DiscTitles.h"
#include "JobSupport.h"
#include "OutputFiles.h"
#include "TestSupport.h"

namespace {

// F:, the hard disk of the test prefix.
std::wstring HardDiskFolder() { return WinePath(std::string(KORVANE_SOURCE_DIR) + "/build/testdrives/hd"); }

// The volume query with another disc in G: whenever g_otherDisc is set:
// the same files under another serial number. (Wine keeps a drive's serial
// number for the life of a process, so the tests cannot swap the disc
// itself.)
bool g_otherDisc = false;
BOOL WINAPI SwappableVolume(LPCWSTR root, LPWSTR name, DWORD nameSize, LPDWORD serial, LPDWORD maxLength,
                            LPDWORD flags, LPWSTR fsName, DWORD fsNameSize) {
    const BOOL ok = ::GetVolumeInformationW(root, name, nameSize, serial, maxLength, flags, fsName, fsNameSize);
    if (ok && serial && g_otherDisc && root && (root[0] == L'G' || root[0] == L'g')) *serial = 0x87654321;
    return ok;
}

class DiscSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen.PixelsPerInch = 120;
        // The stand-in poses as both tools: a player logs its command line,
        // a converter reads the title fed to it.
        ASSERT_TRUE(InstallStandIn(app.Path()));
        ASSERT_TRUE(InstallStandIn(app.Path(), L"ffplay.exe"));
        // A title's converter reads "-f mpeg -i -"; a title's player
        // ("-title N ...") counts as an encode pass too. The picture's
        // analysis reads its samples of the title.
        ASSERT_TRUE(WriteStandInScript(app.Path(),
                                       "[analyse]\ndrain\n"
                                       "[encode mpeg]\ndrain\nwrite 5000\n"
                                       "[encode]\nexit 0\n"
                                       "[probe]\neprint Input #0, avi, from 'out.avi':\\r\\n  Duration: 00:00:20.00, "
                                       "start: 0.000000, bitrate: 2000 kb/s\\r\\n\nexit 1\n"));
        SystemSeams.AppFolder = app.Path();
        SystemSeams.BrowseForFolder = [this](const std::wstring&, std::wstring& folder) {
            ++pickers;
            folder = out.Path();
            return true;
        };
        SystemSeams.ChooseDisc = [this](HWND owner, std::wstring& path) {
            EXPECT_EQ(owner, form->Handle());
            path = chosen;
            return !chosen.empty();
        };
        // What a run cut short left behind.
        RemoveTree(HardDiskFolder() + L"\\Films");
        form = std::make_unique<TestConvertForm>();
        form->Show();
    }
    void TearDown() override {
        form.reset();
        RemoveTree(TestDiscFolder() + L"\\VIDEO_TS");
        RemoveTree(HardDiskFolder() + L"\\Films");
    }

    void Click(TButton& button) { ::SendMessageW(button.Handle(), BM_CLICK, 0, 0); }
    void ReadDrive(const std::wstring& root) {
        ASSERT_TRUE(SelectDrive(*form, root));
        Click(form->OpenButton);
    }
    // Read with the last drive item, the Open dialog answering the path.
    void Open(const std::wstring& path) {
        chosen = path;
        form->DVDComboBox.SetItemIndex(form->DVDComboBox.Items.Count() - 1);
        Click(form->OpenButton);
    }

    std::vector<std::wstring> Items(TComboBox& list) const {
        std::vector<std::wstring> items;
        for (int i = 0; i < list.Items.Count(); ++i) items.push_back(list.Items[i]);
        return items;
    }
    int TitleItem(int number) const {
        for (int i = 0; i < form->VideoComboBox.Items.Count(); ++i) {
            const DiscTitle* title = form->TitleOfItem(i);
            if (title && title->number == number) return i;
        }
        return -1;
    }
    // The command lines the stand-in was started with, and what it read.
    std::vector<std::string> Log() { return ReadLines(app.Path() + L"fakeconv.log"); }
    // The log once it has that many lines (players write theirs as they
    // start, on their own), or as it is after ten seconds.
    std::vector<std::string> LogOf(size_t lines) {
        std::vector<std::string> log = Log();
        for (int i = 0; i < 200 && log.size() < lines; ++i) {
            ::Sleep(50);
            log = Log();
        }
        return log;
    }

    // Converts the item with the stand-in as the Convert request would
    // after its checks; the output file's path.
    std::wstring Convert(int item) {
        form->StartConverting(item, out.Path());
        const std::wstring output = form->OutputFile();
        EXPECT_TRUE(RunJob(*form).finished);
        return output;
    }

    SeamsGuard seams;
    MessageBoxRecorder recorder;
    TempFolder app;
    TempFolder out;
    std::wstring chosen;
    int pickers = 0;
    std::unique_ptr<TestConvertForm> form;
};

// Another disc in the drive since Read: Preview and Convert start nothing
// and ask for a Read, after which they go ahead.
TEST_F(DiscSourceTest, ADiscSwappedAfterReadIsNotConverted) {
    SystemSeams.GetVolumeInformation = SwappableVolume;
    g_otherDisc = false;
    InsertDisc("two-titles");
    ReadDrive(L"G:");
    const int item = TitleItem(2);
    ASSERT_GT(item, 0);
    {
        g_otherDisc = true;
        for (TButton* button : {&form->PreviewButton, &form->ConvertButton}) {
            SCOPED_TRACE(ToUtf8(button->Caption()));
            recorder.boxes.clear();
            form->VideoComboBox.SetItemIndex(item);
            Click(*button);
            ASSERT_EQ(recorder.boxes.size(), 1u);
            EXPECT_EQ(recorder.boxes[0].text, L"The disc in G: has changed. Press Read to list its clips.");
            EXPECT_EQ(recorder.boxes[0].caption, L"Information");
            EXPECT_EQ(recorder.boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
        }
        EXPECT_EQ(pickers, 0);
        EXPECT_TRUE(Log().empty()) << "a player or converter was started";
        EXPECT_TRUE(form->ConvertButton.Enabled());

        // Read again: the new disc is the one read, and plays.
        recorder.boxes.clear();
        Click(form->OpenButton);
        form->VideoComboBox.SetItemIndex(TitleItem(2));
        Click(form->PreviewButton);
        EXPECT_TRUE(recorder.boxes.empty());
        g_otherDisc = false;
    }
    const std::vector<std::string> log = LogOf(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(" -title 2 "), std::string::npos) << log[0];
}

// An encrypted title: an error box, nothing started; a clear title of the
// same disc plays.
TEST_F(DiscSourceTest, EncryptedTitlesAreRefused) {
    InsertDisc("scrambled");
    ReadDrive(L"G:");
    struct Case {
        const char* name;
        int item;
        TButton* button;
        const wchar_t* name_in_text;  // null: nothing refused
    };
    const Case cases[] = {
        {"title 2, Preview", TitleItem(2), &form->PreviewButton, L"\"G: Title 2\""},
        {"title 2, Convert", TitleItem(2), &form->ConvertButton, L"\"G: Title 2\""},
        {"title 1, Preview", TitleItem(1), &form->PreviewButton, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.item, 0);
        recorder.boxes.clear();
        form->VideoComboBox.SetItemIndex(c.item);
        Click(*c.button);
        if (!c.name_in_text) {
            EXPECT_TRUE(recorder.boxes.empty());
            continue;
        }
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].text,
                  std::wstring(c.name_in_text) + L" is copy-protected (encrypted). Korvane cannot read encrypted discs.");
        EXPECT_EQ(recorder.boxes[0].caption, L"Error");
        EXPECT_EQ(recorder.boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    }
    EXPECT_EQ(pickers, 0);
    const std::vector<std::string> log = LogOf(1);
    ASSERT_EQ(log.size(), 1u) << "only title 1's player";
    EXPECT_NE(log[0].find(" -title 1 "), std::string::npos) << log[0];

    // A drive that refuses the title's sectors (as drives refuse scrambled
    // ones before they authenticate): its VOB ends where title 2 begins.
    InsertDisc("two-titles");
    const DiscTitle second = ReadDiscTitles(DiscPath("two-titles"))[1];
    {
        OwnedHandle vob(::CreateFileW((TestDiscFolder() + L"\\VIDEO_TS\\VTS_01_1.VOB").c_str(), GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
        LARGE_INTEGER at;
        at.QuadPart = int64_t{second.cells.front().firstSector} * kDvdSectorBytes;
        ASSERT_TRUE(vob && ::SetFilePointerEx(vob.Get(), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(vob.Get()));
    }
    ReadDrive(L"G:");
    recorder.boxes.clear();
    form->VideoComboBox.SetItemIndex(TitleItem(2));
    Click(form->ConvertButton);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text,
              L"\"G: Title 2\" is copy-protected (encrypted) or cannot be read. Korvane cannot "
              L"read encrypted discs.");
    EXPECT_EQ(recorder.boxes[0].caption, L"Error");
    EXPECT_EQ(pickers, 0);
    EXPECT_EQ(LogOf(1).size(), 1u) << "nothing started";
}

// What a path from the Open dialog stands for.
TEST_F(DiscSourceTest, PathsFromTheOpenDialog) {
    const std::wstring films = HardDiskFolder() + L"\\Films";
    ASSERT_TRUE(::CreateDirectoryW(films.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((films + L"\\MYFILM").c_str(), nullptr));
    ASSERT_TRUE(CopyDisc("two-titles", films + L"\\MYFILM"));
    struct Case {
        std::wstring chosen;
        DriveKind kind;
        std::wstring root;
    };
    const Case cases[] = {
        {films + L"\\MYFILM\\VIDEO_TS\\VIDEO_TS.IFO", DriveKind::Folder, films + L"\\MYFILM"},
        {films + L"\\MYFILM\\VIDEO_TS\\video_ts.ifo", DriveKind::Folder, films + L"\\MYFILM"},
        {films + L"\\MYFILM\\VIDEO_TS\\", DriveKind::Folder, films + L"\\MYFILM"},
        {films + L"\\MYFILM", DriveKind::Folder, films + L"\\MYFILM"},
        {films + L"\\MYFILM.iso", DriveKind::Image, films + L"\\MYFILM.iso"},
        {L"F:\\VIDEO_TS\\VIDEO_TS.IFO", DriveKind::Folder, L"F:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.chosen));
        const DriveItem item = OpenedItem(c.chosen);
        EXPECT_EQ(item.kind, c.kind);
        EXPECT_EQ(item.root, c.root);
        EXPECT_EQ(item.Text(), c.root);
    }
}

// A disc copied to a folder on the hard disk reads like a drive: its clips
// and titles, named after the folder; the drive list shows the folder.
TEST_F(DiscSourceTest, AFolderOnTheHardDiskReadsLikeADisc) {
    const std::wstring folder = L"F:\\Films\\MYFILM";
    ASSERT_TRUE(::CreateDirectoryW(L"F:\\Films", nullptr));
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyDisc("two-titles", folder));
    Open(folder + L"\\VIDEO_TS\\VIDEO_TS.IFO");
    EXPECT_TRUE(recorder.boxes.empty());
    const std::vector<std::wstring> drives = Items(form->DVDComboBox);
    ASSERT_GE(drives.size(), 2u);
    EXPECT_EQ(drives[drives.size() - 2], folder);
    EXPECT_EQ(drives.back(), L"Folder or disc image...");
    EXPECT_EQ(form->DVDComboBox.ItemIndex(), static_cast<int>(drives.size()) - 2);
    EXPECT_EQ(form->FDisc.place.root, folder);
    const std::vector<std::wstring> items = Items(form->VideoComboBox);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(form->ClipAt(0).path, folder + L"\\VIDEO_TS\\VTS_01_1.VOB");
    EXPECT_EQ(items[2], L"Title 2 (0:00:20, 1 chapter) - main film");
    EXPECT_EQ(items[3], L"All titles (2)");
    EXPECT_EQ(form->VideoComboBox.ItemIndex(), 2);
    EXPECT_EQ(form->PreviewCommand(2),
              QuoteArgument(app.Path() + L"ffplay.exe") + L" -title 2 -ast 0x80 " + QuoteArgument(folder + L"\\"));

    const DiscTitle title = *form->TitleOfItem(2);
    const std::wstring output = Convert(2);
    EXPECT_EQ(output, out.Path() + L"MYFILM Title 02(divx).avi");
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, L"Success saving as \"" + output + L"\".");
    // The analysis read samples from the same place, the encode the whole title.
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[1].rfind("stdin ", 0), 0u);
    EXPECT_NE(log[1], "stdin 0");
    EXPECT_EQ(log[3], "stdin " + std::to_string(title.Bytes()));

    // The folder's IFO written anew: another disc in the same place.
    recorder.boxes.clear();
    const std::string ifo = ReadBytes(folder + L"\\VIDEO_TS\\VIDEO_TS.IFO");
    ASSERT_TRUE(WriteBytes(folder + L"\\VIDEO_TS\\VIDEO_TS.IFO", ifo));
    Click(form->ConvertButton);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, L"The disc in " + folder + L" has changed. Press Read to list its clips.");
}

// An image lists its titles alone, named after its volume; each place
// opened stays in the drive list to be read again.
TEST_F(DiscSourceTest, AnImageListsItsTitles) {
    const std::wstring image = DiscPath("two-titles.iso");
    Open(image);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(Items(form->VideoComboBox),
              (std::vector<std::wstring>{L"Title 1 (0:00:12, 3 chapters)", L"Title 2 (0:00:20, 1 chapter) - main film",
                                         L"All titles (2)"}));
    EXPECT_EQ(form->VideoComboBox.ItemIndex(), 1);
    EXPECT_EQ(form->PreviewCommand(1),
              QuoteArgument(app.Path() + L"ffplay.exe") + L" -title 2 -ast 0x80 " + QuoteArgument(image));
    const DiscTitle title = *form->TitleOfItem(1);
    const std::wstring output = Convert(1);
    EXPECT_EQ(output, out.Path() + L"IMAGE_DISC Title 02(divx).avi");
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, L"Success saving as \"" + output + L"\".");
    // The analysis read samples from the same place, the encode the whole title.
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[1].rfind("stdin ", 0), 0u);
    EXPECT_NE(log[1], "stdin 0");
    EXPECT_EQ(log[3], "stdin " + std::to_string(title.Bytes()));

    // A file that is no disc image: the message, and the image stays listed.
    const size_t drives = form->FDrives.size();
    recorder.boxes.clear();
    Open(VobPath("two-titles", "VTS_01_1.VOB"));
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, L"Cannot find video data.");
    EXPECT_EQ(form->FDisc.place.root, image);
    EXPECT_EQ(form->VideoComboBox.Items.Count(), 3);
    // A folder opened after the image joins it in the drive list, chosen.
    Open(DiscPath("two-sets"));
    ASSERT_EQ(form->FDrives.size(), drives + 1);
    EXPECT_EQ(form->DVDComboBox.Items[static_cast<int>(drives) - 2], image);
    EXPECT_EQ(form->DVDComboBox.Items[static_cast<int>(drives) - 1], DiscPath("two-sets"));
    EXPECT_EQ(form->DVDComboBox.ItemIndex(), static_cast<int>(drives) - 1);
    // Read with the image's item reads it again, without the dialog.
    chosen.clear();
    form->DVDComboBox.SetItemIndex(static_cast<int>(drives) - 2);
    Click(form->OpenButton);
    EXPECT_EQ(form->FDisc.place.root, image);
    EXPECT_EQ(form->FDrives.size(), drives + 1);
}

// The system's Open dialog itself, answered as a user would: the path
// typed into its name field, then OK. The dialog is modal: a thread of the
// test finds it and answers.
struct DialogAnswer {
    HWND owner = nullptr;
    std::wstring path;
    std::wstring filter;  // the file type shown
    bool answered = false;
};

DWORD WINAPI AnswerOpenDialog(void* data) {
    auto* answer = static_cast<DialogAnswer*>(data);
    for (int i = 0; i < 300 && !answer->answered; ++i) {
        ::Sleep(100);
        HWND dialog = nullptr;
        while ((dialog = ::FindWindowExW(nullptr, dialog, L"#32770", nullptr)) != nullptr) {
            if (::GetWindow(dialog, GW_OWNER) != answer->owner || !::IsWindowVisible(dialog)) continue;
            wchar_t filter[128] = {};
            ::GetDlgItemTextW(dialog, cmb1, filter, 128);
            answer->filter = filter;
            // The name field: a combo box with an edit, or a plain edit.
            if (!::SetDlgItemTextW(dialog, cmb13, answer->path.c_str())) {
                ::SetDlgItemTextW(dialog, edt1, answer->path.c_str());
            }
            ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            answer->answered = true;
            break;
        }
    }
    return 0;
}

TEST_F(DiscSourceTest, TheOpenDialogChoosesTheFolder) {
    SystemSeams.ChooseDisc = nullptr;
    const std::wstring folder = L"F:\\Films\\MYFILM";
    ASSERT_TRUE(::CreateDirectoryW(L"F:\\Films", nullptr));
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyDisc("two-titles", folder));
    DialogAnswer answer;
    answer.owner = form->Handle();
    answer.path = folder + L"\\VIDEO_TS\\VIDEO_TS.IFO";
    OwnedHandle helper(::CreateThread(nullptr, 0, &AnswerOpenDialog, &answer, 0, nullptr));
    ASSERT_TRUE(helper);
    form->DVDComboBox.SetItemIndex(form->DVDComboBox.Items.Count() - 1);
    Click(form->OpenButton);
    ::WaitForSingleObject(helper.Get(), 40000);
    ASSERT_TRUE(answer.answered);
    EXPECT_EQ(answer.filter, L"DVD folders and images (VIDEO_TS.IFO, *.iso)");
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(form->FDisc.place.root, folder);
    EXPECT_EQ(form->VideoComboBox.Items.Count(), 4);
}

// ---------------------------------------------------------------------------
// The window while the drive spins up: a volume query that waits until the
// test lets it go.

OwnedHandle g_spinUp;
BOOL WINAPI SlowVolume(LPCWSTR root, LPWSTR name, DWORD nameSize, LPDWORD serial, LPDWORD maxLength,
                       LPDWORD flags, LPWSTR fsName, DWORD fsNameSize) {
    ::WaitForSingleObject(g_spinUp.Get(), 60000);
    return ::GetVolumeInformationW(root, name, nameSize, serial, maxLength, flags, fsName, fsNameSize);
}

// What the window showed while it waited, and Exit pressed then.
struct DuringRead {
    TestConvertForm* form = nullptr;
    std::wstring caption;
    TCursor cursor = crDefault;
    bool busy = false;
    bool readRefused = false;
} g_during;

void CALLBACK LookAndExit(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    g_during.caption = g_during.form->ProgressGroupBox.Caption();
    g_during.cursor = Screen.Cursor();
    g_during.busy = g_during.form->DiscBusy();
    // A second Read meanwhile is refused at once.
    ::SendMessageW(g_during.form->OpenButton.Handle(), BM_CLICK, 0, 0);
    g_during.readRefused = g_during.form->DiscBusy();
    ::SendMessageW(g_during.form->CloseButton.Handle(), BM_CLICK, 0, 0);
}

TEST_F(DiscSourceTest, TheWindowAnswersWhileTheDriveSpinsUpAndExitCloses) {
    InsertDisc("two-titles");
    g_spinUp.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    SystemSeams.GetVolumeInformation = SlowVolume;
    g_during = DuringRead{};
    g_during.form = form.get();
    const HWND window = form->Handle();
    ASSERT_TRUE(SelectDrive(*form, L"G:"));
    ::SetTimer(nullptr, 0, 100, &LookAndExit);
    Click(form->OpenButton);
    // Read came back while the drive still "spins", and the window closes.
    EXPECT_EQ(::WaitForSingleObject(g_spinUp.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(g_during.caption, L"Reading the disc ...");
    EXPECT_EQ(g_during.cursor, crAppStart);
    EXPECT_TRUE(g_during.busy);
    EXPECT_TRUE(g_during.readRefused);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(form->VideoComboBox.Items.Count(), 0);
    Pump();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(Screen.Cursor(), crDefault);
    ::SetEvent(g_spinUp.Get());
}

}  // namespace
