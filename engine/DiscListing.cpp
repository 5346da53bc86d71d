#include "DiscListing.h"

#include <cstring>

#include "Files.h"
#include "Handle.h"
#include "Scrambling.h"

namespace {

bool SameName(const std::wstring& a, const wchar_t* b) { return ::lstrcmpiW(a.c_str(), b) == 0; }

// A drive's root stays a letter and a colon, "F:", like a drive's.
std::wstring WithoutTrailingSeparator(std::wstring path) {
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

// The folder a path lies in, without the separator.
std::wstring ParentOf(const std::wstring& path) { return WithoutTrailingSeparator(FolderOf(path)); }

DiscIdentity FileIdentity(const std::wstring& path) {
    DiscIdentity identity;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return identity;
    }
    identity.bytes = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    identity.written =
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return identity;
}

// The VOB files of the folder larger than 524,287 bytes, in the order the
// search returns them. Every attribute matches: hidden and system clips are
// listed, and a folder named like a clip is skipped.
void FindClips(const std::wstring& videoFolder, DiscListing& listing) {
    WIN32_FIND_DATAW entry;
    FindHandle search(::FindFirstFileW((videoFolder + L"\\*.VOB").c_str(), &entry));
    if (!search) return;
    do {
        const uint64_t size = (uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || size <= 0x7FFFF) continue;
        listing.clips.push_back(videoFolder + L"\\" + entry.cFileName);
        listing.clipBytes.push_back(size);
    } while (::FindNextFileW(search.Get(), &entry));
}

// The volume name an image's ISO 9660 descriptor gives (DVD images carry
// one beside their UDF file system): 32 characters at byte 0x8028, padded
// with blanks. Empty when there is none.
std::wstring ImageVolumeName(const std::wstring& path) {
    OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    // The primary volume descriptor: type 1, "CD001", ... the name at 40.
    unsigned char descriptor[72] = {};
    DWORD got = 0;
    if (!file || ::SetFilePointer(file.Get(), 0x8000, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !::ReadFile(file.Get(), descriptor, sizeof descriptor, &got, nullptr) || got < sizeof descriptor ||
        descriptor[0] != 1 || std::memcmp(descriptor + 1, "CD001", 5) != 0) {
        return {};
    }
    size_t end = 72;
    while (end > 40 && descriptor[end - 1] == ' ') --end;
    std::wstring name;
    for (size_t i = 40; i < end; ++i) name += static_cast<wchar_t>(descriptor[i]);
    return name;
}

}  // namespace

uint32_t VolumeSerial(const std::wstring& root, VolumeQuery query, std::wstring* label) {
    wchar_t name[MAX_PATH + 1] = {};
    DWORD serial = 0, maxComponent = 0, flags = 0;
    query((root + L"\\").c_str(), name, MAX_PATH, &serial, &maxComponent, &flags, nullptr, 0);
    name[MAX_PATH] = L'\0';
    if (label) *label = name;
    return serial;
}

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
        return DirectoryExists(drive.root + L"\\VIDEO_TS") ? drive.root + L"\\VIDEO_TS" : drive.root;
    case DriveKind::Image:
    case DriveKind::OpenOther: break;
    }
    return {};
}

DriveItem OpenedItem(const std::wstring& chosenPath) {
    DriveItem item;
    item.kind = DriveKind::Folder;
    item.root = WithoutTrailingSeparator(chosenPath);
    if (SameName(FileNameOf(item.root), L"VIDEO_TS.IFO")) {
        item.root = ParentOf(item.root);
    } else if (!DirectoryExists(item.root)) {
        item.kind = DriveKind::Image;
        return item;
    }
    if (SameName(FileNameOf(item.root), L"VIDEO_TS")) item.root = ParentOf(item.root);
    return item;
}

void ListDisc(const DriveItem& drive, VolumeQuery query, DiscListing& listing) {
    const std::wstring videoTs = drive.root + L"\\VIDEO_TS";
    bool found = true;
    if (drive.kind == DriveKind::OpticalDrive) {
        listing.identity.serial = VolumeSerial(drive.root, query, &listing.label);
        if (listing.identity.serial == 0) return;
        found = DirectoryExists(videoTs);
    } else {
        listing.identity = IdentityOf(drive, query);
        // An image's own volume name, else its file name without the
        // extension; a folder's name.
        const std::wstring name = FileNameOf(drive.root);
        if (drive.kind == DriveKind::Image) {
            listing.label = ImageVolumeName(drive.root);
            if (listing.label.empty()) listing.label = name.substr(0, name.rfind(L'.'));
        } else {
            listing.label = name;
            found = DirectoryExists(videoTs) || FileExists(drive.root + L"\\VIDEO_TS.IFO");
        }
    }
    listing.outcome = DiscListing::Outcome::NoVideo;
    if (!found) return;
    const std::wstring videoFolder = VideoFolderOf(drive);
    if (!videoFolder.empty()) FindClips(videoFolder, listing);
    // A disc whose IFO files cannot be read gives no titles; an image is
    // read through its titles alone.
    listing.titles = ListableTitles(ReadDiscTitles(drive.root));
    listing.mainFilm = MainFilmIndex(listing.titles);
    if (drive.kind != DriveKind::Image || !listing.titles.empty()) listing.outcome = DiscListing::Outcome::Listed;
}

ItemCheck CheckListedItem(const DriveItem& drive, const DiscIdentity& identity, const ItemSource& item,
                          VolumeQuery query) {
    // Nothing to compare with when the Read found nothing that tells discs
    // apart (a folder without an IFO file).
    if (identity.Known()) {
        const DiscIdentity now = IdentityOf(drive, query);
        if (now.Known() && now != identity) return ItemCheck::DiscChanged;
    }
    if (item.clipPath.empty()) {
        switch (ScramblingOf(drive.root, item.titleSet, item.cells)) {
        case TitleScrambling::Unreadable: return ItemCheck::Unreadable;
        case TitleScrambling::Scrambled: return ItemCheck::Scrambled;
        case TitleScrambling::Refused: return ItemCheck::Refused;
        case TitleScrambling::Clear: return ItemCheck::Ready;
        }
    }
    return FileExists(item.clipPath) ? ItemCheck::Ready : ItemCheck::Unreadable;
}

std::vector<DriveItem> FindOpticalDrives(DriveTypeQuery driveType, VolumeQuery query) {
    std::vector<DriveItem> drives;
    DriveItem drive;
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        drive.root = {letter, L':'};
        if (driveType(drive.root.c_str()) != DRIVE_CDROM) continue;
        drive.label.clear();
        VolumeSerial(drive.root, query, &drive.label);
        drives.push_back(drive);
    }
    return drives;
}
