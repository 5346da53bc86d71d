// Disc discovery: the drive list (optical drives, and a folder or image
// opened from it), the clip list of a disc, and the checks before a Preview
// or a Convert, with the waits for the drive off the window's thread.
#include <commdlg.h>

#include <cstdio>
#include <utility>

#include "ConvertRoutines.h"
#include "BackgroundWork.h"
#include "ConvertUnit.h"
#include "Shell.h"
#include "Text.h"

std::wstring FormatFileSize(uint64_t size, wchar_t decimalSeparator) {
    wchar_t text[64];
    if (size >= 1000000) {
        std::swprintf(text, 64, L"%.2f MB", static_cast<double>(size) / 1000000.0);
    } else if (size >= 1000) {
        std::swprintf(text, 64, L"%.2f KB", static_cast<double>(size) / 1000.0);
    } else {
        std::swprintf(text, 64, L"%llu Bytes", static_cast<unsigned long long>(size));
        return text;
    }
    std::wstring result = text;
    for (wchar_t& c : result) {
        if (c == L'.') c = decimalSeparator;
    }
    return result;
}

std::wstring FormatFileSize(uint64_t size) {
    wchar_t separator[8] = L".";
    if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) < 2) separator[0] = L'.';
    return FormatFileSize(size, separator[0]);
}

void TConvertForm::ListOpticalDrives(TStrings& items) {
    items.Clear();
    FDrives.clear();
    // The lookups begun with the window, or new ones.
    std::vector<OpticalDrive> drives;
    if (FDriveSearch) {
        ::WaitForSingleObject(FDriveSearch.Get(), INFINITE);
        FDriveSearch.Reset();
        drives = std::move(FFoundDrives);
    } else {
        drives = FindOpticalDrives();
    }
    for (const OpticalDrive& drive : drives) {
        DriveItem item;
        item.root = drive.root;
        item.label = drive.label;
        FDrives.push_back(item);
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

std::vector<TConvertForm::OpticalDrive> TConvertForm::FindOpticalDrives() {
    std::vector<OpticalDrive> drives;
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        const std::wstring root = std::wstring(1, letter) + L":";
        if (SystemSeams.GetDriveType(root.c_str()) != DRIVE_CDROM) continue;
        drives.push_back({root, GetVolumeLabel(root)});
    }
    return drives;
}

std::wstring TConvertForm::GetVolumeLabel(const std::wstring& root) {
    wchar_t volumeName[MAX_PATH + 1] = {};
    wchar_t fileSystemName[MAX_PATH + 1] = {};
    DWORD serial = 0, maxComponent = 0, flags = 0;
    SystemSeams.GetVolumeInformation(root.c_str(), volumeName, MAX_PATH, &serial, &maxComponent, &flags,
                                     fileSystemName, MAX_PATH);
    volumeName[MAX_PATH] = L'\0';
    return volumeName;
}

void TConvertForm::ShowDrives() {
    DVDComboBox.Items.Clear();
    for (const DriveItem& item : FDrives) DVDComboBox.Items.Add(item.Text());
}

void TConvertForm::ShowOpened(const DriveItem& opened) {
    size_t at = FDrives.size() - 1;
    for (size_t i = 0; i < FDrives.size(); ++i) {
        if (FDrives[i].kind == DriveKind::Folder || FDrives[i].kind == DriveKind::Image) at = i;
    }
    if (FDrives[at].kind == DriveKind::OpenOther) {
        FDrives.insert(FDrives.begin() + static_cast<std::ptrdiff_t>(at), opened);
    } else {
        FDrives[at] = opened;
    }
    ShowDrives();
    DVDComboBox.SetItemIndex(static_cast<int>(at));
}

// ---------------------------------------------------------------------------
// The Open dialog.

bool ChooseDiscFolderOrImage(HWND owner, std::wstring& path) {
    wchar_t file[MAX_PATH * 4] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // Two filters' texts and patterns, each ending in a zero, and a zero.
    static const wchar_t filter[] = L"DVD folders and images (VIDEO_TS.IFO, *.iso)\0VIDEO_TS.IFO;*.iso\0"
                                    L"All files (*.*)\0*.*\0";
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file / sizeof file[0];
    dialog.lpstrTitle = L"Open a DVD folder or disc image";
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!shell::OpenFileDialog(&dialog)) return false;
    path = file;
    return !path.empty();
}

// ---------------------------------------------------------------------------
// Read.

bool TConvertForm::RunDiscWork(const std::wstring& caption, std::function<void()> work) {
    FDiscBusy = true;
    FCloseAfterDiscWork = false;
    const std::wstring shownCaption = ProgressGroupBox.Caption();
    ProgressGroupBox.SetCaption(caption);
    Screen.SetCursor(crAppStart);
    BackgroundWork task(std::move(work));
    // The window's own loop, until the work is done or the window is to
    // close: it answers, repaints and takes Exit meanwhile.
    bool done = task.Done();
    if (!done) Application.WatchHandle(task.DoneEvent(), [&done] { done = true; });
    while (!done && !FCloseAfterDiscWork) Application.HandleEvents(INFINITE);
    Application.UnwatchHandle(task.DoneEvent());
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
    auto listing = std::make_shared<DiscListing>();
    const VolumeQuery query = SystemSeams.GetVolumeInformation;
    if (!RunDiscWork(L"Reading the disc ...", [drive, query, listing] { *listing = ListDisc(drive, query); })) return;
    switch (listing->outcome) {
    case DiscListing::Outcome::NoDisc:
        ShowMessageBox(Handle(), L"Please insert your DVD disc.", L"Information", MB_OK | MB_ICONINFORMATION);
        return;
    case DiscListing::Outcome::NoVideo:
        ShowMessageBox(Handle(), L"Cannot find video data.", L"Error", MB_OK | MB_ICONERROR);
        return;
    case DiscListing::Outcome::Listed:
        break;
    }
    ShowListing(drive, *listing);
    if (drive.kind == DriveKind::Folder || drive.kind == DriveKind::Image) ShowOpened(drive);
}

bool TConvertForm::CheckSelectedClip() {
    const int clip = VideoComboBox.ItemIndex();
    const ClipItem* item = ItemAt(clip);
    if (VideoComboBox.Items.Count() == 0 || !item) {
        ShowMessageBox(Handle(), L"Please select one DVD video clip.", L"Information", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    auto check = std::make_shared<ItemCheck>(ItemCheck::Unreadable);
    const VolumeQuery query = SystemSeams.GetVolumeInformation;
    const DriveItem drive = FReadDrive;
    const DiscIdentity identity = FDiscIdentity;
    const ClipItem listed = *item;
    if (!RunDiscWork(L"Reading the disc ...", [=] { *check = CheckListedItem(drive, identity, listed, query); })) {
        return false;
    }
    switch (*check) {
    case ItemCheck::Ready:
        return true;
    case ItemCheck::DiscChanged:
        ShowMessageBox(Handle(), L"The disc in " + FDriveRoot + L" has changed. Press Read to list its clips.",
                       L"Information", MB_OK | MB_ICONINFORMATION);
        return false;
    case ItemCheck::Unreadable:
        ShowMessageBox(Handle(), L"Cannot read this video clip.", L"Error", MB_OK | MB_ICONERROR);
        return false;
    case ItemCheck::Scrambled:
        ShowMessageBox(Handle(),
                       Quoted(ItemName(clip)) + L" is copy-protected (encrypted). Korvane cannot read encrypted discs.",
                       L"Error", MB_OK | MB_ICONERROR);
        return false;
    }
    return false;
}
