// Disc discovery: the optical drive list and the clip list of a disc.
#include <cstdio>

#include "ConvertRoutines.h"
#include "ConvertUnit.h"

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
        FDrives.push_back({drive.root, drive.label});
        items.Add(FDrives.back().Text());
    }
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

bool TConvertForm::IsDiscPresent(const std::wstring& root) {
    DWORD serial = 0;
    SystemSeams.GetVolumeInformation(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
    return serial != 0;
}

void TConvertForm::OpenButtonClick(TObject*) {
    const int drive = DVDComboBox.ItemIndex();
    if (drive < 0 || drive >= static_cast<int>(FDrives.size())) return;
    FDriveRoot = FDrives[static_cast<size_t>(drive)].root;

    if (!IsDiscPresent(FDriveRoot + L"\\")) {
        ShowMessageBox(Handle(), L"Please insert your DVD disc.", L"Information", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!DirectoryExists(FDriveRoot + L"\\VIDEO_TS")) {
        ShowMessageBox(Handle(), L"Cannot find video data.", L"Error", MB_OK | MB_ICONERROR);
        return;
    }

    VideoComboBox.Items.Clear();
    FItems.clear();
    VideoComboBox.SetItemIndex(-1);

    // Every attribute matches: hidden and system clips are listed, and a
    // folder named like a clip is skipped by its size of 0.
    WIN32_FIND_DATAW entry;
    FindHandle search(::FindFirstFileW((FDriveRoot + L"\\VIDEO_TS\\*.VOB").c_str(), &entry));
    if (search) {
        do {
            const uint64_t size = (uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || size <= 0x7FFFF) continue;
            FItems.push_back(ClipItem::Clip(FDriveRoot + L"\\VIDEO_TS\\" + entry.cFileName, size));
            VideoComboBox.Items.Add(std::wstring(entry.cFileName) + L" (" + FormatFileSize(size) + L")");
        } while (::FindNextFileW(search.Get(), &entry));
    }

    ListDiscTitles();
    if (VideoComboBox.Items.Count() > 0) VideoComboBox.SetItemIndex(0);
}

bool TConvertForm::CheckSelectedClip() {
    const int clip = VideoComboBox.ItemIndex();
    if (VideoComboBox.Items.Count() == 0 || clip < 0) {
        ShowMessageBox(Handle(), L"Please select one DVD video clip.", L"Information", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (!ItemReadable(clip)) {
        ShowMessageBox(Handle(), L"Cannot read this video clip.", L"Error", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}
