// Where a disc is read from: a DVD drive, or a disc copied to the hard disk
// as a folder or an image, each of which is a drive to the rest of the
// program; what tells one disc from another in the same place; and the
// optical drives of the machine.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

enum class DriveKind {
    OpticalDrive,  // a CD or DVD drive
    Folder,        // a disc copied to a folder: the one holding VIDEO_TS, or its files
    Image,         // a disc image file (.iso)
    OpenOther,     // no place: the window's last drive item, which asks for a folder or an image
};

// A place a disc is read from.
struct DriveItem {
    DriveKind kind = DriveKind::OpticalDrive;
    // A drive's root ("D:"), the folder's path ("D:\Films\MYFILM"), or
    // the image file's ("D:\Films\MYFILM.iso").
    std::wstring root;
    std::wstring label;  // a drive's volume label when it was looked up; empty when none

    static DriveItem OpenOther() {
        DriveItem item;
        item.kind = DriveKind::OpenOther;
        return item;
    }

    // The drive list's text: "(D:)MYMOVIE" for a drive, the path for a
    // folder or an image.
    std::wstring Text() const;
};

// GetVolumeInformationW and GetDriveTypeW, or the tests' stand-ins.
using VolumeQuery = BOOL(WINAPI*)(LPCWSTR, LPWSTR, DWORD, LPDWORD, LPDWORD, LPDWORD, LPWSTR, DWORD);
using DriveTypeQuery = UINT(WINAPI*)(LPCWSTR);

// What tells one disc from another in the same place: a drive's volume
// serial number; for a folder, its VIDEO_TS.IFO's size and time of last
// writing; for an image, the image file's. All zero when nothing is there.
struct DiscIdentity {
    uint32_t serial = 0;
    uint64_t bytes = 0;
    uint64_t written = 0;

    bool Known() const { return serial != 0 || bytes != 0 || written != 0; }
    bool operator==(const DiscIdentity& other) const {
        return serial == other.serial && bytes == other.bytes && written == other.written;
    }
    bool operator!=(const DiscIdentity& other) const { return !(*this == other); }
};

DiscIdentity IdentityOf(const DriveItem& drive, VolumeQuery query);

// A drive's volume serial number, 0 when it holds no readable disc, and
// its label into *label when asked for: one query of the drive's root
// ("D:" is asked as "D:\").
uint32_t VolumeSerial(const std::wstring& root, VolumeQuery query, std::wstring* label);

// The optical drives, A: to Z:, with their labels (empty for a drive
// without a disc or a label); on any thread.
std::vector<DriveItem> FindOpticalDrives(DriveTypeQuery driveType, VolumeQuery query);

// The folder holding the disc's VOB files: a drive's VIDEO_TS; a folder's
// VIDEO_TS when it has one, else the folder itself. Empty for an image,
// whose files cannot be handed to the converter by path.
std::wstring VideoFolderOf(const DriveItem& drive);

// What a path chosen in the Open dialog is: an image (an .iso, or any file
// other than VIDEO_TS.IFO), or a folder (the one holding VIDEO_TS.IFO, or
// holding VIDEO_TS; VIDEO_TS itself stands for the folder above it).
DriveItem OpenedItem(const std::wstring& chosenPath);

// What a place named on the command line is: a drive letter ("D:" or "D:\")
// of an optical drive is that drive; anything else is read as OpenedItem.
DriveItem PlaceNamed(const std::wstring& name, DriveTypeQuery driveType);
