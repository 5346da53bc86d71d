/*
 * Turns a path, a typed name or a scan of the drive letters into a DriveItem, then answers from
 * its kind where the VOB files lie and which disc is there. OpenedItem settles folder or image
 * once, and the other functions trust that kind without looking again. VolumeSerial is the one
 * place that asks a drive about its volume. It serves both the identity and the label, and is
 * given the query as an argument, so nothing here keeps state.
 */
#include "DiscPlace.h"

#include "Files.h"

namespace {

// Ignores case, so "video_ts.ifo" is recognised like "VIDEO_TS.IFO".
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
        // A missing file and a folder of that name both give the all-zero identity, for which
        // Known() is false.
        return identity;
    }
    identity.bytes = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    identity.written =
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return identity;
}

}  // namespace

std::wstring DriveItem::Text() const {
    switch (kind) {
    case DriveKind::OpticalDrive: return L"(" + root + L")" + label;
    case DriveKind::OpenOther: return L"Folder or disc image...";
    case DriveKind::Folder:
    case DriveKind::Image: break;
    }
    return root;
}

uint32_t VolumeSerial(const std::wstring& root, VolumeQuery query, std::wstring* label) {
    wchar_t name[MAX_PATH + 1] = {};
    DWORD serial = 0, maxComponent = 0, flags = 0;
    // The serial and the name start as zero and empty, so a query that fails without writing to
    // them reads as no disc.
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
    // The IFO is looked for in the same folder as the VOB files, so both layouts of a copied disc
    // work.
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
    // "D:\MYFILM\VIDEO_TS\VIDEO_TS.IFO" first becomes "D:\MYFILM\VIDEO_TS" here, then "D:\MYFILM"
    // at the last test. A path that does not exist ends up as an image.
    if (SameName(FileNameOf(item.root), L"VIDEO_TS.IFO")) {
        item.root = ParentOf(item.root);
    } else if (!DirectoryExists(item.root)) {
        item.kind = DriveKind::Image;
        return item;
    }
    if (SameName(FileNameOf(item.root), L"VIDEO_TS")) item.root = ParentOf(item.root);
    return item;
}

DriveItem PlaceNamed(const std::wstring& name, DriveTypeQuery driveType) {
    const std::wstring root = WithoutTrailingSeparator(name);
    const bool letter = root.size() == 2 && root[1] == L':' &&
                        ((root[0] >= L'A' && root[0] <= L'Z') || (root[0] >= L'a' && root[0] <= L'z'));
    if (letter && driveType(root.c_str()) == DRIVE_CDROM) {
        DriveItem drive;
        // Clearing bit 0x20 makes the letter upper case: "d" (0x64) becomes "D" (0x44). This holds
        // only for the letters tested above.
        drive.root = {static_cast<wchar_t>(root[0] & ~0x20), L':'};
        return drive;
    }
    return OpenedItem(name);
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
