// Conversion: the Convert request, and what the window shows of the job
// it starts.
#include <shlobj.h>

#include "ConvertRoutines.h"
#include "ConvertUnit.h"

namespace {

struct ItemIdList {
    ITEMIDLIST* pidl = nullptr;
    ~ItemIdList() {
        if (pidl) ::CoTaskMemFree(pidl);
    }
};

// Sets a flag for as long as it lives.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The folder picker.

int CALLBACK BrowseCallback(HWND wnd, UINT msg, LPARAM, LPARAM data) {
    if (msg == BFFM_INITIALIZED) ::SendMessageW(wnd, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

bool BrowseForFolder(const std::wstring& title, std::wstring& folder) {
    ItemIdList root;
    ::SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &root.pidl);

    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = ::GetActiveWindow();
    info.pidlRoot = root.pidl;
    info.pszDisplayName = displayName;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    info.lpfn = &BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(folder.c_str());

    ItemIdList chosen;
    chosen.pidl = ::SHBrowseForFolderW(&info);
    if (!chosen.pidl) return false;
    wchar_t path[MAX_PATH] = {};
    if (!::SHGetPathFromIDListW(chosen.pidl, path)) return false;
    folder = path;
    return true;
}

// ---------------------------------------------------------------------------
// The Convert request.

void TConvertForm::ConvertButtonClick(TObject*) {
    // A click queued behind this one, delivered while the picker or a box
    // is open, or one during a job, finds the request in hand.
    if (FInRequest || FJob.Busy()) return;
    FlagScope inRequest(FInRequest);
    RequestConversion();
}

void TConvertForm::RequestConversion() {
    if (!CheckSelectedClip()) return;
    const int clip = VideoComboBox.ItemIndex();
    const std::wstring title = L"Please select a output folder";
    const bool chosen = SystemSeams.BrowseForFolder ? SystemSeams.BrowseForFolder(title, FLastFolder)
                                                    : BrowseForFolder(title, FLastFolder);
    if (!chosen) {
        ShowMessageBox(Handle(), L"Please select one output folder.", L"Information", MB_OK | MB_ICONINFORMATION);
        return;
    }
    FOutputFolder = FLastFolder;
    if (FOutputFolder.empty()) return;
    if (!DirectoryExists(FOutputFolder)) {
        ShowMessageBox(Handle(), L"Directory \"" + FOutputFolder + L"\" don't exists.", L"ERROR",
                       MB_OK | MB_ICONERROR);
        return;
    }
    if (!CheckTools()) {
        ShowMessageBox(Handle(), L"The codec error.", L"ERROR", MB_OK | MB_ICONERROR);
        return;
    }

    FSourceFile = FClipPaths->Get(clip);
    FSourceTitle = TitleIndexOfItem(clip);
    FOutputFile = MakeOutputFileName();
    if (FOutputFile.empty()) return;
    ProgressGroupBox.SetCaption(L"Convert to \"" + FOutputFile + L"\" ...");
    StartEncoder();
}

std::wstring TConvertForm::MakeOutputFileName() {
    const int format = FormatRadioGroup.ItemIndex();
    if (format < 0 || format >= kOutputFormatCount) {
        ShowMessage(L"Please select output video format.");
        return {};
    }
    const std::wstring clip = OutputNameSource(VideoComboBox.ItemIndex());
    FOutputFolder = NormalizeOutputFolder(FOutputFolder);
    return FirstFreeOutputPath(FOutputFolder, clip, kOutputFormats[format].suffix);
}

// ---------------------------------------------------------------------------
// The job.

void TConvertForm::StartEncoder() {
    if (FJob.Busy()) return;
    // Busy looks first, so that nothing the user does reaches a window in
    // the middle of starting a job.
    ProgressBar.SetPosition(0);
    SetControlsEnabled(false);
    JobDescription job;
    job.sourceFile = FSourceFile;
    job.formatIndex = FormatRadioGroup.ItemIndex();
    job.outputFile = FOutputFile;
    job.appFolder = FAppFolder;
    DescribeTitleSource(job);
    if (FJob.Start(job)) Timer.SetEnabled(true);
}

void TConvertForm::TimerTimer(TObject*) { FJob.Poll(); }

void TConvertForm::JobProgress(int percent, double) {
    if (percent >= ProgressBar.Min() && percent <= ProgressBar.Max()) ProgressBar.SetPosition(percent);
}

void TConvertForm::JobPassEnded(JobPass pass) {
    if (pass == JobPass::kProbe) ProgressBar.SetPosition(0);
}

void TConvertForm::JobFinished(const JobVerdict& verdict) {
    Timer.SetEnabled(false);
    switch (verdict.outcome) {
    case JobOutcome::kNotStarted:
        SetControlsEnabled(true);
        ShowMessageBox(Handle(), L"Can't start to codec video.", L"ERROR", MB_OK | MB_ICONERROR);
        break;
    case JobOutcome::kSucceeded:
        ProgressBar.SetPosition(ProgressBar.Max());
        ShowMessageBox(Handle(), L"Success saving as \"" + FOutputFile + L"\".", L"INFORMATION",
                       MB_OK | MB_ICONINFORMATION);
        break;
    case JobOutcome::kFailed:
    case JobOutcome::kCancelled:
        if (ShowTitleFeedFailure()) break;
        ShowMessageBox(Handle(), L"Can't decode \"" + FSourceFile + L"\".", L"ERROR", MB_OK | MB_ICONERROR);
        break;
    }
    ProgressBar.SetPosition(0);
    FOutputFile.clear();
    SetControlsEnabled(true);
}
