/*
 * Turns a drive, folder or image file into a listing of titles and clips, and later tells whether
 * an item of that listing can still be read. OpenedItem makes a DriveItem from a chosen path, and
 * the kind set there decides how the other functions read its root. ListDisc gathers identity,
 * label, clips and titles in that order and returns early when there is no video. CheckListedItem
 * takes the identity of an earlier reading, gets a fresh one through IdentityOf and compares the
 * two before it tries the item itself.
 */
#include "DiscListing.h"

#include <cwctype>

#include "Files.h"
#include "Handle.h"
#include "Scrambling.h"
#include "TitleReader.h"

namespace {

bool SameName(const std::wstring& a, const wchar_t* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    }
    // Both strings must end together. "VIDEO_TS" against "VIDEO_TS.IFO" leaves the loop at i = 8
    // with a used up and a dot still waiting in b, so the answer is false.
    return i == a.size() && b[i] == L'\0';
}

// A drive's root stays a letter and a colon, "F:", like a drive's.
std::wstring WithoutTrailingSeparator(std::wstring path) {
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

// The folder a path lies in, without the separator.
std::wstring ParentOf(const std::wstring& path) { return WithoutTrailingSeparator(FolderOf(path)); }

// A drive's volume: its serial number and its label ("D:\").
uint32_t VolumeSerial(const std::wstring& root, VolumeQuery query, std::wstring* label) {
    // The query's result is not looked at: these zeros simply stay when it fills in nothing, and
    // ListDisc takes serial 0 as no volume to list.
    wchar_t name[MAX_PATH + 1] = {};
    DWORD serial = 0, maxComponent = 0, flags = 0;
    query((root + L"\\").c_str(), name, MAX_PATH, &serial, &maxComponent, &flags, nullptr, 0);
    name[MAX_PATH] = L'\0';
    if (label) *label = name;
    return serial;
}

DiscIdentity FileIdentity(const std::wstring& path) {
    DiscIdentity identity;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return identity;
    }
    // The size comes in two 32-bit halves; a high half of 1 and a low half of 0 make 4,294,967,296
    // bytes. The cast has to come before the shift.
    identity.bytes = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    identity.written =
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return identity;
}

// The VOB files of the folder larger than 524,287 bytes, in the order the
// search returns them. Every attribute matches: hidden and system clips are
// listed, and a folder named like a clip is skipped.
std::vector<ClipItem> ClipsIn(const std::wstring& videoFolder) {
    std::vector<ClipItem> clips;
    WIN32_FIND_DATAW entry;
    FindHandle search(::FindFirstFileW((videoFolder + L"\\*.VOB").c_str(), &entry));
    if (!search) return clips;
    do {
        const uint64_t size = (uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
        // In a do loop, continue jumps to the condition, so FindNextFileW still moves on after a
        // skipped entry.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || size <= 0x7FFFF) continue;
        clips.push_back(ClipItem::Clip(videoFolder + L"\\" + entry.cFileName, size));
    } while (::FindNextFileW(search.Get(), &entry));
    return clips;
}

}  // namespace

// An optical drive is told by its volume serial alone, a folder by the size and write time of its
// VIDEO_TS.IFO, an image by those of the image file.
DiscIdentity IdentityOf(const DriveItem& drive, VolumeQuery query) {
    switch (drive.kind) {
    case DriveKind::OpticalDrive: {
        DiscIdentity identity;
        identity.serial = VolumeSerial(drive.root, query, nullptr);
        return identity;
    }
    case DriveKind::Folder: return FileIdentity(VideoFolderOf(drive) + L"\\VIDEO_TS.IFO");
    case DriveKind::Image: return FileIdentity(drive.root);
    case DriveKind::OpenOther: break;
    }
    return {};
}

std::wstring VideoFolderOf(const DriveItem& drive) {
    switch (drive.kind) {
    case DriveKind::OpticalDrive: return drive.root + L"\\VIDEO_TS";
    case DriveKind::Folder:
        // The root may be the folder above VIDEO_TS or may hold the files itself.
        return DirectoryExists(drive.root + L"\\VIDEO_TS") ? drive.root + L"\\VIDEO_TS" : drive.root;
    case DriveKind::Image:
    case DriveKind::OpenOther: break;
    }
    return {};
}

DriveItem OpenedItem(const std::wstring& chosenPath) {
    DriveItem item;
    const std::wstring path = WithoutTrailingSeparator(chosenPath);
    item.kind = DriveKind::Folder;
    if (DirectoryExists(path)) {
        item.root = SameName(FileNameOf(path), L"VIDEO_TS") ? ParentOf(path) : path;
    } else if (SameName(FileNameOf(path), L"VIDEO_TS.IFO")) {
        const std::wstring folder = ParentOf(path);
        // "D:\Film\VIDEO_TS\VIDEO_TS.IFO" goes up twice and gives the root "D:\Film"; an IFO file
        // in "D:\Film" itself gives that folder.
        item.root = SameName(FileNameOf(folder), L"VIDEO_TS") ? ParentOf(folder) : folder;
    } else {
        item.kind = DriveKind::Image;
        item.root = path;
    }
    return item;
}

DiscListing ListDisc(const DriveItem& drive, VolumeQuery query) {
    DiscListing listing;
    switch (drive.kind) {
    case DriveKind::OpticalDrive:
        listing.identity.serial = VolumeSerial(drive.root, query, &listing.label);
        // The outcome is not touched here, so the listing keeps the one it was constructed with.
        if (listing.identity.serial == 0) return listing;
        if (!DirectoryExists(drive.root + L"\\VIDEO_TS")) {
            listing.outcome = DiscListing::Outcome::NoVideo;
            return listing;
        }
        break;
    case DriveKind::Folder:
        if (!DirectoryExists(drive.root + L"\\VIDEO_TS") && !FileExists(drive.root + L"\\VIDEO_TS.IFO")) {
            listing.outcome = DiscListing::Outcome::NoVideo;
            return listing;
        }
        listing.identity = IdentityOf(drive, query);
        listing.label = FileNameOf(drive.root);
        break;
    case DriveKind::Image: {
        listing.identity = IdentityOf(drive, query);
        listing.label = DiscVolumeName(drive.root);
        if (listing.label.empty()) {
            const std::wstring name = FileNameOf(drive.root);
            // Only the last extension goes: "a.b.iso" becomes "a.b". Without a dot rfind gives
            // npos, and substr then keeps the whole name.
            listing.label = name.substr(0, name.rfind(L'.'));
        }
        break;
    }
    case DriveKind::OpenOther: return listing;
    }
    const std::wstring videoFolder = VideoFolderOf(drive);
    // An image has no video folder. Without this test the pattern would be "\*.VOB", a search in
    // the root of the current drive.
    if (!videoFolder.empty()) listing.clips = ClipsIn(videoFolder);
    // A disc whose IFO files cannot be read gives no titles.
    listing.titles = ListableTitles(ReadDiscTitles(drive.root));
    listing.mainFilm = MainFilmIndex(listing.titles);
    // An image is read through its titles alone.
    listing.outcome = drive.kind == DriveKind::Image && listing.titles.empty() ? DiscListing::Outcome::NoVideo
                                                                                : DiscListing::Outcome::Listed;
    return listing;
}

ItemCheck CheckListedItem(const DriveItem& drive, const DiscIdentity& identity, const ClipItem& item,
                          VolumeQuery query) {
    // Nothing to compare with when the Read found nothing that tells discs
    // apart (a folder without an IFO file).
    if (identity.Known()) {
        const DiscIdentity now = IdentityOf(drive, query);
        // An identity that can't be read now is not called a change; the checks below then find
        // out whether the item still opens.
        if (now.Known() && now != identity) return ItemCheck::DiscChanged;
    }
    if (item.IsTitle()) {
        // Opening is tried first, so a title that can't be opened is Unreadable and the scrambling
        // check is never asked about it.
        if (!TitleReader(drive.root, item.title).IsOpen()) return ItemCheck::Unreadable;
        return TitleScrambled(drive.root, item.title) ? ItemCheck::Scrambled : ItemCheck::Ready;
    }
    if (!FileExists(item.path)) return ItemCheck::Unreadable;
    return FileScrambled(item.path) ? ItemCheck::Scrambled : ItemCheck::Ready;
}
