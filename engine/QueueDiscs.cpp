/*
 * Finds where an entry's disc is now, words the request for a missing one and opens a drive's
 * tray. LocateDisc tests a folder or an image at its stored path, and a disc first in its old
 * drive, then in the other optical drives. DiscAt then gives a copy of the disc with the root that
 * was found.
 */
#include "QueueDiscs.h"

#include <winioctl.h>

#include "Files.h"
#include "Handle.h"
#include "Text.h"

namespace {

bool SameText(const std::wstring& a, const std::wstring& b) { return ::lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// Whether the drive holds the disc: its serial number and label; a disc
// read without a serial number (none to be had) by its label alone.
bool DriveHolds(const std::wstring& root, const QueueDisc& disc, VolumeQuery query) {
    std::wstring label;
    const uint32_t serial = VolumeSerial(root, query, &label);
    // With a serial number both must agree, so two discs sharing a label are told apart.
    if (disc.identity.serial != 0) return serial == disc.identity.serial && SameText(label, disc.label);
    // An empty label is refused here, or any drive without a label would pass for the disc.
    return !disc.label.empty() && SameText(label, disc.label);
}

}  // namespace

std::wstring LocateDisc(const QueueDisc& disc, const std::vector<DriveItem>& drives, VolumeQuery query) {
    const DriveItem& place = disc.place;
    if (place.kind == DriveKind::Folder || place.kind == DriveKind::Image) {
        const bool there = place.kind == DriveKind::Folder ? DirectoryExists(place.root) : FileExists(place.root);
        if (!there) return std::wstring();
        // The condition covers both tests: a path whose identity was never known is taken as it
        // is, otherwise the identity must still match.
        return !disc.identity.Known() || IdentityOf(place, query) == disc.identity ? place.root : std::wstring();
    }
    if (!place.root.empty() && DriveHolds(place.root, disc, query)) return place.root;
    for (const DriveItem& drive : drives) {
        // The old drive was asked above, and asking again could mean another wait.
        if (drive.kind != DriveKind::OpticalDrive || SameText(drive.root, place.root)) continue;
        if (DriveHolds(drive.root, disc, query)) return drive.root;
    }
    return std::wstring();
}

QueueDisc DiscAt(const QueueDisc& disc, const std::wstring& root) {
    QueueDisc at = disc;
    at.place.root = root;
    at.place.label = disc.label;
    return at;
}

std::wstring MissingDiscText(const QueueDisc& disc) {
    if (disc.place.kind == DriveKind::OpticalDrive)
        return Fill("Insert the disc \"%1\" into a drive.", {disc.label.empty() ? disc.place.root : disc.label});
    return Fill("Connect the drive that holds \"%1\".", {disc.place.root});
}

bool DiscStillWanted(const std::vector<QueueEntry>& entries, const QueueDisc& disc) {
    for (const QueueEntry& entry : entries) {
        // A converting entry does not count, only those still to come.
        if (entry.state == QueueState::Waiting && SameDisc(entry.disc, disc)) return true;
    }
    return false;
}

bool EjectDrive(const std::wstring& root) {
    if (root.size() < 2 || root[1] != L':') return false;
    // Takes "D:" or "D:\" alike: the first two characters give the device name \\.\D:, without a
    // trailing backslash, which would name the root folder instead.
    const std::wstring device = L"\\\\.\\" + root.substr(0, 2);
    OwnedHandle drive(::CreateFileW(device.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    // DeviceIoControl needs somewhere to put the byte count when no OVERLAPPED is given, even with
    // no output.
    DWORD bytes = 0;
    return drive && ::DeviceIoControl(drive.Get(), IOCTL_STORAGE_EJECT_MEDIA, nullptr, 0, nullptr, 0, &bytes, nullptr);
}
