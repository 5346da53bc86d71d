// The discs of the queue's entries: found in whichever drive they are, a
// folder or an image at its path while it is still the one read; whether a
// disc is still wanted.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>

#include "QueueDiscs.h"
#include "QueueSupport.h"
#include "TestSupport.h"

namespace {

// The discs in the drives the seams show: letter, label and serial.
struct DriveDisc {
    std::wstring label;
    DWORD serial;
};
std::map<wchar_t, DriveDisc> g_drives;
// The optical drives, with or without a disc.
std::wstring g_optical;
// The letters asked about, in order.
std::wstring g_asked;

UINT WINAPI DriveType(LPCWSTR root) {
    return g_optical.find(root[0]) != std::wstring::npos ? DRIVE_CDROM : DRIVE_FIXED;
}

BOOL WINAPI Volume(LPCWSTR root, LPWSTR name, DWORD nameSize, LPDWORD serial, LPDWORD, LPDWORD, LPWSTR, DWORD) {
    g_asked += root[0];
    auto it = g_drives.find(root[0]);
    if (it == g_drives.end()) return FALSE;  // an empty drive
    if (name) lstrcpynW(name, it->second.label.c_str(), static_cast<int>(nameSize));
    if (serial) *serial = it->second.serial;
    return TRUE;
}

class QueueDiscsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_optical = L"DE";
        g_drives.clear();
        g_asked.clear();
    }
    std::wstring Locate(const QueueDisc& disc) {
        return LocateDisc(disc, FindOpticalDrives(DriveType, Volume), Volume);
    }
};

TEST_F(QueueDiscsTest, ADiscIsFoundInWhicheverDriveHoldsIt) {
    const QueueDisc d1 = Disc(DriveKind::OpticalDrive, L"D:", L"MYSHOW_D1", {0x1111, 0, 0});
    const QueueDisc d2 = Disc(DriveKind::OpticalDrive, L"D:", L"MYSHOW_D2", {0x2222, 0, 0});
    // Both in their drives; then the second in the other drive.
    g_drives = {{L'D', {L"MYSHOW_D1", 0x1111}}, {L'E', {L"MYSHOW_D2", 0x2222}}};
    EXPECT_EQ(Locate(d1), L"D:");
    EXPECT_EQ(Locate(d2), L"E:");
    // The drive it was read from is asked first.
    g_asked.clear();
    EXPECT_EQ(LocateDisc(d1, {}, Volume), L"D:");
    EXPECT_EQ(g_asked, L"D");
    // Another disc of the same label (a copy, the next season's) is not it,
    // nor is an empty drive.
    g_drives = {{L'D', {L"MYSHOW_D1", 0x9999}}};
    EXPECT_EQ(Locate(d1), L"");
    EXPECT_EQ(Locate(d2), L"");
    g_drives = {{L'E', {L"myshow_d1", 0x1111}}};
    EXPECT_EQ(Locate(d1), L"E:") << "labels are told apart without their case";
    // A disc read without a serial number is known by its label.
    EXPECT_EQ(Locate(Disc(DriveKind::OpticalDrive, L"D:", L"MYSHOW_D1", {})), L"E:");
    EXPECT_EQ(Locate(Disc(DriveKind::OpticalDrive, L"D:", L"", {})), L"");

    EXPECT_EQ(MissingDiscText(d2), L"Insert the disc \"MYSHOW_D2\" into a drive.");
}

TEST_F(QueueDiscsTest, AFolderOrAnImageIsFoundAtItsPathWhileItIsTheOneRead) {
    TempFolder folder;
    const std::wstring discFolder = folder.Path() + L"MYFILM";
    ASSERT_TRUE(::CreateDirectoryW(discFolder.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((discFolder + L"\\VIDEO_TS").c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(discFolder + L"\\VIDEO_TS\\VIDEO_TS.IFO", std::string(2048, 'i')));
    const std::wstring image = folder.Path() + L"MYFILM.iso";
    ASSERT_TRUE(WriteBytes(image, std::string(4096, 'x')));
    for (DriveKind kind : {DriveKind::Folder, DriveKind::Image}) {
        const std::wstring path = kind == DriveKind::Folder ? discFolder : image;
        SCOPED_TRACE(ToUtf8(path));
        DriveItem place;
        place.kind = kind;
        place.root = path;
        const QueueDisc disc = Disc(kind, path, L"MYFILM", IdentityOf(place, Volume));
        ASSERT_TRUE(disc.identity.Known());
        EXPECT_EQ(Locate(disc), path);
        EXPECT_EQ(MissingDiscText(disc), L"Connect the drive that holds \"" + path + L"\".");
        // Written over since: another disc in the same place.
        QueueDisc changed = disc;
        changed.identity.bytes += 1;
        EXPECT_EQ(Locate(changed), L"");
    }
    // Gone (a USB disk pulled).
    RemoveTree(discFolder);
    ::DeleteFileW(image.c_str());
    EXPECT_EQ(Locate(Disc(DriveKind::Folder, discFolder, L"MYFILM", {})), L"");
    EXPECT_EQ(Locate(Disc(DriveKind::Image, image, L"MYFILM", {})), L"");
}

TEST_F(QueueDiscsTest, ADiscIsWantedWhileAnEntryOfItWaits) {
    const QueueDisc d1 = Disc(DriveKind::OpticalDrive, L"D:", L"MYSHOW_D1", {0x1111, 0, 0});
    QueueDisc d1elsewhere = d1;
    d1elsewhere.place.root = L"E:";
    const QueueDisc d2 = Disc(DriveKind::OpticalDrive, L"D:", L"MYSHOW_D2", {0x2222, 0, 0});
    std::vector<QueueEntry> entries(3);
    entries[0].disc = d1;
    entries[0].state = QueueState::Done;
    entries[1].disc = d2;
    entries[1].state = QueueState::Waiting;
    entries[2].disc = d1elsewhere;
    entries[2].state = QueueState::Waiting;
    EXPECT_TRUE(DiscStillWanted(entries, d1)) << "added from another drive, the same disc";
    EXPECT_TRUE(DiscStillWanted(entries, d2));
    entries[2].state = QueueState::Skipped;
    EXPECT_FALSE(DiscStillWanted(entries, d1));
}

}  // namespace
