// Disc discovery: the drive list (optical drives, and a folder or image
// opened from it), the clip list of a disc, and the checks before a Preview
// or a Convert, with the waits for the drive off the window's thread.
#include <commdlg.h>

#include <utility>

#include "ConvertUnit.h"
#include "Shell.h"

void TConvertForm::ListOpticalDrives(TStrings& items) {
    items.Clear();
    // The lookups begun with the window, or new ones.
    if (FDriveSearch) {
        ::WaitForSingleObject(FDriveSearch.Get(), INFINITE);
        FDriveSearch.Reset();
        FDrives = std::move(FFoundDrives);
    } else {
        FDrives = FindOpticalDrives();
    }
    // The last item opens a disc copied to the hard disk.
    FDrives.push_back(DriveItem::OpenOther());
    for (const DriveItem& item : FDrives) items.Add(item.Text());
}

DWORD WINAPI TConvertForm::DriveSearch(void* form) {
    auto* self = static_cast<TConvertForm*>(form);
    self->FFoundDrives = self->FindOpticalDrives();
    return 0;
}

std::vector<DriveItem> TConvertForm::FindOpticalDrives() {
    return ::FindOpticalDrives(SystemSeams.GetDriveType, SystemSeams.GetVolumeInformation);
}

void TConvertForm::ShowOpened(const DriveItem& opened) {
    FDrives.back() = opened;
    FDrives.push_back(DriveItem::OpenOther());
    DVDComboBox.Items.Clear();
    for (const DriveItem& item : FDrives) DVDComboBox.Items.Add(item.Text());
    DVDComboBox.SetItemIndex(static_cast<int>(FDrives.size()) - 2);
}

// ---------------------------------------------------------------------------
// The Open dialog.

bool ChooseDiscFolderOrImage(HWND owner, std::wstring& path) {
    wchar_t file[MAX_PATH * 4] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // The filter's text and patterns, each ending in a zero, and a zero.
    static const wchar_t filter[] = L"DVD folders and images (VIDEO_TS.IFO, *.iso)\0VIDEO_TS.IFO;*.iso\0"
                                    L"All files (*.*)\0*.*\0";
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file / sizeof file[0];
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!shell::OpenFileDialog(&dialog)) return false;
    path = file;
    return !path.empty();
}

// ---------------------------------------------------------------------------
// Read.

namespace {

// Read's look at the drive, folder or image.
class ListingJob : public BackgroundWork::Job {
public:
    ListingJob(DriveItem drive, VolumeQuery query) : drive_(std::move(drive)), query_(query) {}
    void Run() override { ListDisc(drive_, query_, UserDisplayLanguage(), listing); }
    DiscListing listing;

private:
    DriveItem drive_;
    VolumeQuery query_;
};

// The checks of a request before Preview or Convert (every title of a run).
class CheckJob : public BackgroundWork::Job {
public:
    CheckJob(ConvertRequest request, VolumeQuery query) : request_(std::move(request)), query_(query) {}
    void Run() override { check = CheckSource(request_, query_); }
    SourceCheck check;

private:
    ConvertRequest request_;
    VolumeQuery query_;
};

}  // namespace

bool TConvertForm::WaitForDiscWork(const std::wstring& caption, const BackgroundWork& work) {
    FDiscBusy = true;
    FCloseAfterDiscWork = false;
    const std::wstring shownCaption = ProgressGroupBox.Caption();
    ProgressGroupBox.SetCaption(caption);
    Screen.SetCursor(crAppStart);
    // The window's own loop, until the work is done or the window is to
    // close: it answers, repaints and takes Exit meanwhile, and looks at
    // the work at least every 50 ms.
    while (!work.Done() && !FCloseAfterDiscWork) Application.HandleEvents(50);
    Screen.SetCursor(crDefault);
    ProgressGroupBox.SetCaption(shownCaption);
    FDiscBusy = false;
    if (!FCloseAfterDiscWork) return true;
    // The close that was asked for, now that no handler waits any more.
    ::PostMessageW(Handle(), WM_CLOSE, 0, 0);
    return false;
}

void TConvertForm::OpenButtonClick(TObject*) {
    if (FDiscBusy) return;
    const int index = DVDComboBox.ItemIndex();
    if (index < 0 || index >= static_cast<int>(FDrives.size())) return;
    DriveItem drive = FDrives[static_cast<size_t>(index)];
    // What was pressed is kept: a device change may rebuild the drive list
    // while the drive is read.
    const bool opened = drive.kind == DriveKind::OpenOther;
    if (opened) {
        std::wstring chosen;
        const bool picked = SystemSeams.ChooseDisc ? SystemSeams.ChooseDisc(Handle(), chosen)
                                                   : ChooseDiscFolderOrImage(Handle(), chosen);
        if (!picked) return;
        drive = OpenedItem(chosen);
    }

    // The drive is looked at afresh, off the window's thread. What it finds
    // replaces the clip list and the disc's record whole, or, when it finds
    // nothing to list, leaves both as they were.
    const BackgroundWork work(std::make_unique<ListingJob>(drive, SystemSeams.GetVolumeInformation));
    if (!WaitForDiscWork(L"Reading the disc ...", work)) return;
    DiscListing& listing = static_cast<ListingJob&>(work.Finished()).listing;
    if (listing.outcome != DiscListing::Outcome::Listed) {
        ShowMessage(ListingMessage(listing.outcome));
        return;
    }
    ShowListing(std::move(listing));
    // A place just opened joins the list; one chosen from it is there.
    if (opened) ShowOpened(drive);
}

bool TConvertForm::FreezeAndCheck(ConvertRequest& request, SourceCheck& check) {
    if (VideoComboBox.Items.Count() == 0 || !FreezeRequest(VideoComboBox.ItemIndex(), FOutputFolder, request)) {
        ShowMessageBox(Handle(), L"Please select one DVD video clip.", L"Information", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    const BackgroundWork work(std::make_unique<CheckJob>(request, SystemSeams.GetVolumeInformation));
    if (!WaitForDiscWork(L"Reading the disc ...", work)) return false;
    check = static_cast<CheckJob&>(work.Finished()).check;
    if (check.refusal.Empty()) return true;
    ShowMessage(check.refusal);
    return false;
}

void TConvertForm::ShowMessage(const Message& message) {
    const UINT icon = message.severity == Severity::Error     ? MB_ICONERROR
                      : message.severity == Severity::Warning ? MB_ICONWARNING
                                                              : MB_ICONINFORMATION;
    ShowMessageBox(Handle(), message.text, message.caption, MB_OK | icon);
}
