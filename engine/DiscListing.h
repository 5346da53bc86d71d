// What "Read" finds on a disc, a disc folder or a disc image, and the
// checks "Preview" and "Convert" make again before they start: the parts of
// them that wait for the drive, which run off the window's thread and so
// take everything they need as arguments.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ClipItems.h"
#include "DiscTitles.h"

// GetVolumeInformationW, or the tests' stand-in for it.
using VolumeQuery = BOOL(WINAPI*)(LPCWSTR, LPWSTR, DWORD, LPDWORD, LPDWORD, LPDWORD, LPWSTR, DWORD);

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

using DriveTypeQuery = UINT(WINAPI*)(LPCWSTR);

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

// What a Read found.
struct DiscListing {
    enum class Outcome {
        Listed,   // the clips and titles below
        NoDisc,   // an empty drive, or one whose disc cannot be read
        NoVideo,  // no VIDEO_TS with an IFO, or an image without titles
    };
    Outcome outcome = Outcome::NoDisc;
    // The name output files are given: the drive's volume label; for a
    // folder its name; for an image the volume name it holds, else its
    // file name without the extension.
    std::wstring label;
    DiscIdentity identity;
    // The VOB files over 524,287 bytes, in the order the search gives them:
    // their paths, and their sizes at the same index.
    std::vector<std::wstring> clips;
    std::vector<uint64_t> clipBytes;
    std::vector<DiscTitle> titles;  // the titles worth listing (ListableTitles), in disc order
    int mainFilm = -1;              // index in titles; -1 without titles
};

// Looks at the drive, folder or image and fills in the listing (a new
// one); for a drive the volume query tells whether a disc is in it.
void ListDisc(const DriveItem& drive, VolumeQuery query, DiscListing& listing);

// What the checks before a Preview or a Convert found.
enum class ItemCheck {
    Ready,
    DiscChanged,  // another disc is there now (an empty drive is not "another")
    Unreadable,   // the clip's file or the title's VOB files cannot be opened
    Scrambled,    // the title is encrypted
    Refused,      // the title's sectors cannot be read: encrypted, or damaged
};

// What the checks read of a listed item: a clip's file, or a title's cells.
struct ItemSource {
    std::wstring clipPath;  // a clip; empty for a title
    int titleSet = 0;
    std::vector<TitleCell> cells;

    static ItemSource Of(const ClipItem& item) {
        ItemSource source;
        if (item.IsTitle()) {
            source.titleSet = item.title.titleSet;
            source.cells = item.title.cells;
        } else {
            source.clipPath = item.path;
        }
        return source;
    }
};

// Checks a listed item of the disc read from the drive, as that Read found
// it (identity), in this order: the disc is still the one read (when the
// identity is known), the item can be read, and a title is not encrypted.
ItemCheck CheckListedItem(const DriveItem& drive, const DiscIdentity& identity, const ItemSource& item,
                          VolumeQuery query);
