// Disc discovery: the drive list (optical drives, and a folder or image
// opened from it), the clip list of a disc, and the checks before a Preview
// or a Convert, with the waits for the drive off the window's thread.
#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "ConvertUnit.h"
#include "Shell.h"
#include "Text.h"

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
    void Run() override { ListDisc(drive_, query_, listing); }
    DiscListing listing;

private:
    DriveItem drive_;
    VolumeQuery query_;
};

// The checks of listed items before Preview or Convert (all the titles of
// a run), up to the first that fails.
class CheckJob : public BackgroundWork::Job {
public:
    CheckJob(DriveItem drive, DiscIdentity identity, std::vector<ItemSource> items, VolumeQuery query)
        : drive_(std::move(drive)), identity_(identity), items_(std::move(items)), query_(query) {}
    void Run() override {
        for (failed = 0; failed < items_.size(); ++failed) {
            result = CheckListedItem(drive_, identity_, items_[failed], query_);
            if (result != ItemCheck::Ready) return;
        }
    }
    ItemCheck result = ItemCheck::Unreadable;
    size_t failed = 0;  // the index of the item that failed

private:
    DriveItem drive_;
    DiscIdentity identity_;
    std::vector<ItemSource> items_;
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
    if (drive.kind == DriveKind::OpenOther) {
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
    switch (listing.outcome) {
    case DiscListing::Outcome::NoDisc:
        ShowMessageBox(Handle(), L"Please insert your DVD disc.", L"Information", MB_OK | MB_ICONINFORMATION);
        return;
    case DiscListing::Outcome::NoVideo:
        ShowMessageBox(Handle(), L"Cannot find video data.", L"Error", MB_OK | MB_ICONERROR);
        return;
    case DiscListing::Outcome::Listed:
        break;
    }
    ShowListing(drive, std::move(listing));
    // A place just opened joins the list; one chosen from it is there.
    if (FDrives[static_cast<size_t>(index)].kind == DriveKind::OpenOther) ShowOpened(drive);
}

bool TConvertForm::CheckSelectedClip() {
    const int clip = VideoComboBox.ItemIndex();
    const ClipItem* item = ItemAt(clip);
    if (VideoComboBox.Items.Count() == 0 || !item) {
        ShowMessageBox(Handle(), L"Please select one DVD video clip.", L"Information", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // The run of all titles checks each of its titles.
    std::vector<int> checked;
    if (item->kind == ClipItemKind::AllTitles) {
        for (size_t title : item->titles) checked.push_back(static_cast<int>(title));
    } else {
        checked.push_back(clip);
    }
    std::vector<ItemSource> sources;
    for (int index : checked) sources.push_back(ItemSource::Of(FItems[static_cast<size_t>(index)]));
    const BackgroundWork work(
        std::make_unique<CheckJob>(FReadDrive, FDiscIdentity, std::move(sources), SystemSeams.GetVolumeInformation));
    if (!WaitForDiscWork(L"Reading the disc ...", work)) return false;
    const CheckJob& done = static_cast<CheckJob&>(work.Finished());
    const ItemCheck result = done.result;
    if (result == ItemCheck::Ready) return true;
    std::wstring text = L"Cannot read this video clip.";
    if (result == ItemCheck::DiscChanged) {
        text = L"The disc in " + FDriveRoot + L" has changed. Press Read to list its clips.";
    } else if (result == ItemCheck::Scrambled) {
        text = Quoted(ItemName(checked[std::min(done.failed, checked.size() - 1)])) + L" is copy-protected (encrypted). Korvane cannot read encrypted discs.";
    }
    const bool changed = result == ItemCheck::DiscChanged;
    ShowMessageBox(Handle(), text, changed ? L"Information" : L"Error",
                   MB_OK | (changed ? MB_ICONINFORMATION : MB_ICONERROR));
    return false;
}
