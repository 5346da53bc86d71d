// The drive list follows drives that come and go (a USB drive, a mounted
// image): on the system's device-change message the drives are looked up
// again, and the selection stays with its drive while that is there.
#include <gtest/gtest.h>
#include <windows.h>

#include <dbt.h>

#include <cwctype>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// The letters the seams report as optical drives, each with a disc
// labelled after it.
std::wstring g_opticalLetters;

UINT WINAPI DriveTypeOfLetters(LPCWSTR root) {
    const wchar_t letter = static_cast<wchar_t>(std::towupper(root[0]));
    return g_opticalLetters.find(letter) != std::wstring::npos ? DRIVE_CDROM : DRIVE_FIXED;
}

BOOL WINAPI LabelOfLetter(LPCWSTR root, LPWSTR name, DWORD nameSize, LPDWORD serial, LPDWORD, LPDWORD, LPWSTR,
                          DWORD) {
    const std::wstring label = std::wstring(L"DISC_") + root[0];
    if (name) lstrcpynW(name, label.c_str(), static_cast<int>(nameSize));
    if (serial) *serial = root[0];
    return TRUE;
}

class DriveListTest : public ::testing::Test {
protected:
    void SetUp() override {
        SystemSeams.GetDriveType = DriveTypeOfLetters;
        SystemSeams.GetVolumeInformation = LabelOfLetter;
    }

    std::vector<std::wstring> Items() const {
        std::vector<std::wstring> items;
        for (int i = 0; i < form->DVDComboBox.Items.Count(); ++i) items.push_back(form->DVDComboBox.Items[i]);
        return items;
    }

    // The drives change and the system says so; waits until the list shows
    // what is expected, five seconds at most.
    void DrivesBecome(const wchar_t* letters, const std::vector<std::wstring>& expected) {
        g_opticalLetters = letters;
        ::PostMessageW(form->Handle(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        for (DWORD start = ::GetTickCount(); Items() != expected && ::GetTickCount() - start < 5000;) {
            Application.HandleEvents(20);
        }
    }

    SeamsGuard seams;
    std::unique_ptr<TestConvertForm> form;
};

TEST_F(DriveListTest, FollowsDrivesThatComeAndGo) {
    g_opticalLetters = L"DE";
    form = std::make_unique<TestConvertForm>();
    const std::wstring other = L"Folder or disc image...";
    ASSERT_EQ(Items(), (std::vector<std::wstring>{L"(D:)DISC_D", L"(E:)DISC_E", other}));
    form->DVDComboBox.SetItemIndex(1);

    struct Step {
        const wchar_t* name;
        const wchar_t* letters;
        std::vector<std::wstring> items;
        int selected;  // the index selected afterwards
    };
    const Step steps[] = {
        {L"D: pulled, F: plugged in: E: stays selected", L"EF", {L"(E:)DISC_E", L"(F:)DISC_F", other}, 0},
        {L"E: gone too: the first item", L"F", {L"(F:)DISC_F", other}, 0},
        {L"no drive at all: only the folder or image item", L"", {other}, 0},
        {L"a drive again", L"G", {L"(G:)DISC_G", other}, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(ToUtf8(step.name));
        DrivesBecome(step.letters, step.items);
        EXPECT_EQ(Items(), step.items);
        EXPECT_EQ(form->DVDComboBox.ItemIndex(), step.selected);
    }
    // A selection other than the first is kept as well.
    DrivesBecome(L"AG", {L"(A:)DISC_A", L"(G:)DISC_G", other});
    form->DVDComboBox.SetItemIndex(1);
    DrivesBecome(L"AGH", {L"(A:)DISC_A", L"(G:)DISC_G", L"(H:)DISC_H", other});
    EXPECT_EQ(form->DVDComboBox.ItemIndex(), 1);
}

// A device change while a folder opened from the last item is read: the
// rebuilt list moves that item, and the folder still joins the list and is
// selected.
TEST_F(DriveListTest, AFolderOpenedWhileTheDrivesChangeJoinsTheList) {
    g_opticalLetters = L"";
    form = std::make_unique<TestConvertForm>();
    const std::wstring other = L"Folder or disc image...";
    ASSERT_EQ(Items(), std::vector<std::wstring>{other});
    const std::wstring folder = DiscPath("two-titles");
    SystemSeams.ChooseDisc = [this, folder, other](HWND, std::wstring& path) {
        // A drive comes while the Open dialog is up.
        DrivesBecome(L"D", {L"(D:)DISC_D", other});
        path = folder;
        return true;
    };
    form->DVDComboBox.SetItemIndex(0);
    ::SendMessageW(form->OpenButton.Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"(D:)DISC_D", folder, other}));
    EXPECT_EQ(form->DVDComboBox.ItemIndex(), 1);
    EXPECT_EQ(form->FDisc.place.root, folder);
    EXPECT_GT(form->VideoComboBox.Items.Count(), 0);
}

}  // namespace
