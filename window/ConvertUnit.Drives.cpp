// The drive list follows the drives: a USB drive plugged in or pulled, a
// disc image mounted or unmounted, a disc put in or taken out. Windows
// tells the window (WM_DEVICECHANGE); the drives are then looked up again
// off the window's thread (a label read can wait for a drive spinning up),
// and the list is rebuilt with the selection kept where its drive is still
// there.
#include <windows.h>

#include <dbt.h>

#include <utility>

#include "BackgroundWork.h"
#include "ConvertUnit.h"

namespace {

// The optical drives and their labels, looked up on a thread of its own,
// which the window may leave behind when it closes.
class DriveSearchJob : public BackgroundWork::Job {
public:
    DriveSearchJob() : driveType_(SystemSeams.GetDriveType), query_(SystemSeams.GetVolumeInformation) {}
    void Run() override { drives = FindOpticalDrives(driveType_, query_); }

    std::vector<DriveItem> drives;

private:
    DriveTypeQuery driveType_;
    VolumeQuery query_;
};

bool SameDrive(const DriveItem& a, const DriveItem& b) {
    return a.kind == b.kind && ::lstrcmpiW(a.root.c_str(), b.root.c_str()) == 0;
}

}  // namespace

bool TConvertForm::DeviceChanged(WPARAM event) {
    switch (event) {
    case DBT_DEVICEARRIVAL:
    case DBT_DEVICEREMOVECOMPLETE:
    case DBT_DEVNODES_CHANGED:
        break;
    default:
        return false;
    }
    // A lookup under way looks again once it is done: it may have missed
    // this change.
    if (FDriveRefresh) {
        FDrivesChangedMeanwhile = true;
        return true;
    }
    FDrivesChangedMeanwhile = false;
    FDriveRefresh = std::make_unique<BackgroundWork>(std::make_unique<DriveSearchJob>());
    DriveListTimer.SetEnabled(true);
    return true;
}

void TConvertForm::DriveListTimerTimer(TObject*) {
    if (!FDriveRefresh || !FDriveRefresh->Done()) return;
    std::vector<DriveItem> found = std::move(static_cast<DriveSearchJob&>(FDriveRefresh->Finished()).drives);
    FDriveRefresh.reset();
    ShowDrives(std::move(found));
    if (FDrivesChangedMeanwhile) {
        FDrivesChangedMeanwhile = false;
        FDriveRefresh = std::make_unique<BackgroundWork>(std::make_unique<DriveSearchJob>());
    } else {
        DriveListTimer.SetEnabled(false);
    }
}

void TConvertForm::ShowDrives(std::vector<DriveItem> found) {
    // The selection stays on its item; the folder-or-image item alone was
    // no choice, and a drive that comes is taken instead.
    const int selected = DVDComboBox.ItemIndex();
    DriveItem kept;
    kept.root = L"?";
    if (selected >= 0 && selected < static_cast<int>(FDrives.size()) && FDrives.size() > 1) {
        kept = FDrives[static_cast<size_t>(selected)];
    }
    // The folders and images opened stay, after the drives, and the item
    // that opens another comes last.
    std::vector<DriveItem> drives = std::move(found);
    for (const DriveItem& item : FDrives) {
        if (item.kind == DriveKind::Folder || item.kind == DriveKind::Image) drives.push_back(item);
    }
    drives.push_back(DriveItem::OpenOther());
    bool same = drives.size() == FDrives.size();
    for (size_t i = 0; same && i < drives.size(); ++i) same = drives[i].Text() == FDrives[i].Text();
    if (same) return;

    FDrives = std::move(drives);
    DVDComboBox.Items.Clear();
    int index = 0;
    for (size_t i = 0; i < FDrives.size(); ++i) {
        DVDComboBox.Items.Add(FDrives[i].Text());
        if (SameDrive(FDrives[i], kept)) index = static_cast<int>(i);
    }
    DVDComboBox.SetItemIndex(index);
}
