// "Read": the clip list of the disc in the selected drive, on the virtual
// drives of the test prefix (G: is a disc folder these tests rewrite).
#include <gtest/gtest.h>

#include <set>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "TestSupport.h"

namespace {

// Units step by 1000, not 1024, and MB is the largest one used here, even for 4 GiB. The unit
// follows from the byte count before rounding: 999999 is below 1000000, so it stays in KB, and
// 999.999 rounds up to "1000.00 KB". Plain bytes have no decimals, so the separator makes no
// difference to them.
TEST(FileSizeText, UnitsAndDecimals) {
    struct Case {
        uint64_t size;
        wchar_t separator;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, L'.', L"0 Bytes"},
        {999, L'.', L"999 Bytes"},
        {1000, L'.', L"1.00 KB"},
        {524288, L'.', L"524.29 KB"},
        {999999, L'.', L"1000.00 KB"},
        {1000000, L'.', L"1.00 MB"},
        {1073741824, L'.', L"1073.74 MB"},
        {4294967296ull, L'.', L"4294.97 MB"},
        {1073741824, L',', L"1073,74 MB"},
        {999, L',', L"999 Bytes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileSizeText(c.size, c.separator), c.text) << c.size;
    }
}

// A file of the given size; large sizes cost nothing (sparse).
void MakeFile(const std::wstring& path, uint64_t size, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    // CREATE_ALWAYS cuts an existing file to nothing, so a test can call this again on the same
    // path to give a clip a new size.
    OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
    ASSERT_TRUE(file) << "cannot make the test file";
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    // Moving the pointer past the end and setting the end there gives the file its length without
    // writing a byte.
    ASSERT_TRUE(::SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(::SetEndOfFile(file.Get()));
    // The handle, opened without sharing, is closed before the attributes are set and before the
    // form under test looks at the file.
    file.Reset();
    ::SetFileAttributesW(path.c_str(), attributes);
}

// Reports no disc in E:, the empty drive; asks the system for the rest.
BOOL WINAPI VolumeWithEmptyE(LPCWSTR root, LPWSTR name, DWORD nameSize, LPDWORD serial, LPDWORD maxLength,
                             LPDWORD flags, LPWSTR fsName, DWORD fsNameSize) {
    // A null root goes on to the system call. The error code is set because a bare FALSE would not
    // tell an empty drive from other failures.
    if (root && (root[0] == L'E' || root[0] == L'e')) {
        ::SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    return ::GetVolumeInformationW(root, name, nameSize, serial, maxLength, flags, fsName, fsNameSize);
}

// Each test starts with no VIDEO_TS folder on G: and a new form. Tests fill the folder, press Read
// through the real button, then compare the form's combo box with its FItems.
class DiscReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen.PixelsPerInch = 120;
        // The seam is replaced before the form is built, so no volume query of the form can reach
        // the real E: drive.
        SystemSeams.GetVolumeInformation = VolumeWithEmptyE;
        // A run cut short may have left the folder behind, and MakeVideoFolder fails if it already
        // exists.
        RemoveTree(TestDiscFolder() + L"\\VIDEO_TS");
        form = std::make_unique<TestConvertForm>();
    }
    void TearDown() override {
        form.reset();
        RemoveTree(TestDiscFolder() + L"\\VIDEO_TS");
    }

    void SelectDrive(const std::wstring& root) {
        // The leading :: picks the shared helper; without it the name would mean this method. FAIL
        // leaves only this method, so the calling test runs on after the failure is recorded.
        if (!::SelectDrive(*form, root)) FAIL() << "no such drive in the list";
    }

    // SendMessageW returns only after the click has been handled, so tests can check the results
    // on the next line.
    void Read() { ::SendMessageW(form->OpenButton.Handle(), BM_CLICK, 0, 0); }

    // A set, so the order in which the file system returns the files does not matter.
    std::set<std::wstring> Items() {
        std::set<std::wstring> items;
        for (int i = 0; i < form->VideoComboBox.Items.Count(); ++i) items.insert(form->VideoComboBox.Items[i]);
        return items;
    }

    void MakeVideoFolder() { ASSERT_TRUE(::CreateDirectoryW((TestDiscFolder() + L"\\VIDEO_TS").c_str(), nullptr)); }
    // Only builds the path; the file need not exist.
    std::wstring Clip(const std::wstring& name) { return TestDiscFolder() + L"\\VIDEO_TS\\" + name; }

    SeamsGuard seams;
    MessageBoxRecorder recorder;
    std::unique_ptr<TestConvertForm> form;
};

TEST_F(DiscReadTest, ListsTheClipsOfTheDiscWithTheirSizes) {
    MakeVideoFolder();
    // One byte under the limit of 524288, so this and the next file pin the boundary from both
    // sides.
    MakeFile(Clip(L"VTS_01_0.VOB"), 524287);                                 // too small
    MakeFile(Clip(L"VTS_01_1.VOB"), 524288);                                 // smallest listed
    MakeFile(Clip(L"vts_01_2.vob"), 1073741824);                             // letter case kept
    MakeFile(Clip(L"VTS_01_3.VOB"), 4294967296ull);                          // 4 GiB
    MakeFile(Clip(L"HIDDEN.VOB"), 999999, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    MakeFile(Clip(L"VTS_01_0.IFO"), 1000000);                                // not a clip
    ASSERT_TRUE(::CreateDirectoryW(Clip(L"FOLDER.VOB").c_str(), nullptr));   // a folder, not a clip

    SelectDrive(L"G:");
    Read();
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(form->FDisc.place.root, L"G:");
    const std::set<std::wstring> expected = {L"VTS_01_1.VOB (524.29 KB)", L"vts_01_2.vob (1073.74 MB)",
                                             L"VTS_01_3.VOB (4294.97 MB)", L"HIDDEN.VOB (1000.00 KB)"};
    EXPECT_EQ(Items(), expected);

    // Paths match the items, index by index, and the first clip is chosen.
    ASSERT_EQ(static_cast<int>(form->FItems.size()), form->VideoComboBox.Items.Count());
    // Each item's name, cut before " (", must end its clip's path: "VTS_01_1.VOB (524.29 KB)"
    // belongs to G:\VIDEO_TS\VTS_01_1.VOB.
    for (int i = 0; i < form->VideoComboBox.Items.Count(); ++i) {
        const std::wstring item = form->VideoComboBox.Items[i];
        EXPECT_EQ(form->ClipAt(i).path, L"G:\\VIDEO_TS\\" + item.substr(0, item.find(L" (")));
    }
    EXPECT_EQ(form->VideoComboBox.ItemIndex(), 0);
}

TEST_F(DiscReadTest, AFailedReadKeepsTheEarlierList) {
    MakeVideoFolder();
    MakeFile(Clip(L"VTS_01_1.VOB"), 600000);
    MakeFile(Clip(L"VTS_02_1.VOB"), 700000);
    SelectDrive(L"G:");
    Read();
    ASSERT_EQ(form->VideoComboBox.Items.Count(), 2);
    // The second clip is chosen because a list built anew would select index 0, which would hide a
    // lost selection.
    form->VideoComboBox.SetItemIndex(1);
    const std::wstring chosen = form->ClipAt(1).path;

    struct Case {
        const char* name;
        const wchar_t* drive;
        bool removeVideoFolder;
        const wchar_t* text;
        const wchar_t* caption;
        UINT flags;
    };
    // The order matters: the second case deletes the folder on G: and nothing puts it back.
    const Case cases[] = {
        {"empty drive", L"E:", false, L"Please insert your DVD disc.", L"Information", MB_OK | MB_ICONINFORMATION},
        {"no video folder", L"G:", true, L"Cannot find video data.", L"Error", MB_OK | MB_ICONERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.boxes.clear();
        if (c.removeVideoFolder) RemoveTree(TestDiscFolder() + L"\\VIDEO_TS");
        SelectDrive(c.drive);
        Read();
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].owner, form->Handle());
        EXPECT_EQ(recorder.boxes[0].text, c.text);
        EXPECT_EQ(recorder.boxes[0].caption, c.caption);
        EXPECT_EQ(recorder.boxes[0].flags, c.flags);
        EXPECT_EQ(form->VideoComboBox.Items.Count(), 2);
        EXPECT_EQ(form->FItems.size(), 2u);
        EXPECT_EQ(form->VideoComboBox.ItemIndex(), 1);
        EXPECT_EQ(form->ClipAt(1).path, chosen);
        // The list's disc is still the one read: never a drive that listed
        // nothing.
        EXPECT_EQ(form->FDisc.place.root, L"G:");
    }
}

TEST_F(DiscReadTest, ADiscWithoutClipsEmptiesTheList) {
    MakeVideoFolder();
    MakeFile(Clip(L"VTS_01_1.VOB"), 600000);
    SelectDrive(L"G:");
    Read();
    ASSERT_EQ(form->VideoComboBox.Items.Count(), 1);

    // The folder stays and its one clip shrinks below the limit. That is a successful read with no
    // result, so the list empties without a message, unlike a missing folder.
    MakeFile(Clip(L"VTS_01_1.VOB"), 100);
    Read();
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(form->VideoComboBox.Items.Count(), 0);
    EXPECT_TRUE(form->FItems.empty());
    EXPECT_EQ(form->VideoComboBox.ItemIndex(), -1);
}

TEST_F(DiscReadTest, ChoosingAnotherDriveChangesNothingUntilRead) {
    MakeVideoFolder();
    MakeFile(Clip(L"VTS_01_1.VOB"), 600000);
    SelectDrive(L"G:");
    Read();
    SelectDrive(L"D:");
    EXPECT_EQ(form->VideoComboBox.Items.Count(), 1);
    EXPECT_EQ(form->ClipAt(0).path, L"G:\\VIDEO_TS\\VTS_01_1.VOB");
    // Reading D: lists the demo disc instead: its two VOB files, then its
    // filler title, its short title and the run of both.
    Read();
    // Two files, two titles and the run of both make five, so index 3 is title 2 and index 4 the
    // run.
    ASSERT_EQ(form->FItems.size(), 5u);
    EXPECT_EQ(form->ClipAt(0).path, L"D:\\VIDEO_TS\\VTS_01_1.VOB");
    EXPECT_EQ(form->ClipAt(1).path, L"D:\\VIDEO_TS\\VTS_01_2.VOB");
    EXPECT_EQ(form->VideoComboBox.Items[3], L"Title 2 (0:01:00, 1 chapter)");
    EXPECT_EQ(form->VideoComboBox.Items[4], L"All titles (2)");
}

// No root is reported as DRIVE_CDROM, so the form finds no optical drive.
UINT WINAPI EveryDriveFixed(LPCWSTR) { return DRIVE_FIXED; }

// Without an optical drive the one item asks for a folder or an image;
// cancelling the Open dialog changes nothing.
TEST_F(DiscReadTest, ReadWithoutAnyDriveAsksForAFolderOrImage) {
    SystemSeams.GetDriveType = EveryDriveFixed;
    int asked = 0;
    // Returning false stands for Cancel; the path is left untouched.
    SystemSeams.ChooseDisc = [&asked](HWND, std::wstring&) {
        ++asked;
        return false;
    };
    // SetUp's form was built before the drive type seam changed, so a second one is needed to see
    // a machine without optical drives.
    form = std::make_unique<TestConvertForm>();
    ASSERT_EQ(form->DVDComboBox.ItemIndex(), 0);
    Read();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_TRUE(form->FDisc.place.root.empty());
    EXPECT_EQ(form->VideoComboBox.Items.Count(), 0);
    EXPECT_EQ(form->DVDComboBox.Items.Count(), 1);
}

}  // namespace
