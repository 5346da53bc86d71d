// What was pressed is what is previewed and converted: while the checks
// before Preview or Convert wait for the drive, the user chooses another
// item and another format and a device change rebuilds the drive list; the
// request frozen at the press is what runs. The two-titles disc of
// scripts/make-discs.sh is copied into G:; the stand-in converter poses as
// the player, then as the converter beside the delivered player.
#include <gtest/gtest.h>
#include <windows.h>

#include <dbt.h>

#include <string>
#include <vector>

#include "JobSupport.h"
#include "TestSupport.h"

namespace {

// The volume query waits until the test lets the drive come.
OwnedHandle g_spinUp;
BOOL WINAPI SlowVolume(LPCWSTR root, LPWSTR name, DWORD nameSize, LPDWORD serial, LPDWORD maxLength, LPDWORD flags,
                       LPWSTR fsName, DWORD fsNameSize) {
    ::WaitForSingleObject(g_spinUp.Get(), 60000);
    return ::GetVolumeInformationW(root, name, nameSize, serial, maxLength, flags, fsName, fsNameSize);
}

struct ChangesMeanwhile {
    TestConvertForm* form = nullptr;
    int otherItem = -1;
    bool made = false;
} g_changes;

void CALLBACK ChangeEverythingThenSpinUp(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    TestConvertForm& form = *g_changes.form;
    form.VideoComboBox.SetItemIndex(g_changes.otherItem);
    ::SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(form.VideoComboBox.Handle()));
    form.FormatRadioGroup.SetItemIndex(8);
    ::SendMessageW(form.Handle(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    g_changes.made = true;
    ::SetEvent(g_spinUp.Get());
}

int TitleItem(const TestConvertForm& form, int number) {
    for (int i = 0; i < form.VideoComboBox.Items.Count(); ++i) {
        const DiscTitle* title = form.TitleOfItem(i);
        if (title && title->number == number) return i;
    }
    return -1;
}

TEST(FrozenRequest, WhatWasPressedIsWhatIsPreviewedAndConverted) {
    SeamsGuard seams;
    MessageBoxRecorder recorder;
    TempFolder app, out;
    ASSERT_TRUE(InstallStandIn(app.Path()));
    ASSERT_TRUE(InstallStandIn(app.Path(), L"ffplay.exe"));
    ASSERT_TRUE(WriteStandInScript(app.Path(),
                                   "[analyse]\ndrain\n[encode mpeg]\ndrain\nwrite 5000\n[encode]\nexit 0\n"
                                   "[probe]\neprint   Duration: 00:00:20.00, start: 0.000000\\r\\n\nexit 1\n"));
    SystemSeams.AppFolder = app.Path();
    SystemSeams.BrowseForFolder = [&out](const std::wstring&, std::wstring& folder) {
        folder = out.Path();
        return true;
    };
    InsertDisc("two-titles");
    Screen.PixelsPerInch = 120;
    auto form = std::make_unique<TestConvertForm>();
    form->Show();
    ASSERT_TRUE(SelectDrive(*form, L"G:"));
    ::SendMessageW(form->OpenButton.Handle(), BM_CLICK, 0, 0);
    const int pressed = TitleItem(*form, 2), other = TitleItem(*form, 1);
    ASSERT_GT(pressed, 0);
    ASSERT_GE(other, 0);
    SystemSeams.GetVolumeInformation = SlowVolume;
    g_changes = ChangesMeanwhile{form.get(), other, false};
    for (TButton* button : {&form->PreviewButton, &form->ConvertButton}) {
        SCOPED_TRACE(ToUtf8(button->Caption()));
        const bool convert = button == &form->ConvertButton;
        if (convert) {
            // The converter passes the tool check; the player is the real one.
            ASSERT_TRUE(InstallCheckedStandIn(app.Path()));
            ::DeleteFileW((app.Path() + L"fakeconv.log").c_str());
        }
        g_spinUp.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        g_changes.made = false;
        form->VideoComboBox.SetItemIndex(pressed);
        form->FormatRadioGroup.SetItemIndex(0);
        ::SetTimer(nullptr, 0, 100, &ChangeEverythingThenSpinUp);
        ::SendMessageW(button->Handle(), BM_CLICK, 0, 0);
        EXPECT_TRUE(g_changes.made) << "the checks did not wait for the drive";
        EXPECT_EQ(form->VideoComboBox.ItemIndex(), other);
        if (convert) {
            ASSERT_TRUE(RunJob(*form).finished);
        }
        // The player writes its line as it starts, on its own.
        std::vector<std::string> log;
        for (int i = 0; i < 200 && log.size() < (convert ? 4u : 1u); ++i) {
            log = ReadLines(app.Path() + L"fakeconv.log");
            if (log.size() < (convert ? 4u : 1u)) ::Sleep(50);
        }
        ASSERT_FALSE(log.empty());
        if (!convert) {
            EXPECT_NE(log[0].find(" -title 2 "), std::string::npos) << log[0];
            continue;
        }
        // The encode, after the analysis and what it read.
        std::string encode;
        for (const std::string& line : log) {
            if (line.find(" -map 0:v:0 -map ") != std::string::npos) encode = line;
        }
        EXPECT_NE(encode.find(" -vtag DIVX "), std::string::npos) << encode;
        EXPECT_NE(encode.find(ToUtf8(out.Path() + L"TESTDISC Title 02(divx).avi")), std::string::npos) << encode;
    }
    form.reset();
    RemoveTree(TestDiscFolder() + L"\\VIDEO_TS");
}

}  // namespace
