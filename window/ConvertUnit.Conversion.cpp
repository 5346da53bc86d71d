// Conversion: the Convert request, and what the window shows of the
// conversion it starts.
#include <shlobj.h>

#include "ConvertUnit.h"
#include "OutputFiles.h"
#include "OutputFormats.h"
#include "Shell.h"

namespace {

struct ItemIdList {
    ITEMIDLIST* pidl = nullptr;
    ~ItemIdList() {
        shell::FreeTaskMemory(pidl);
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
    // The picker's tree view needs OLE, set up at its first opening.
    shell::InitializeOle();
    ItemIdList root;
    shell::GetSpecialFolderLocation(CSIDL_DRIVES, &root.pidl);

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
    chosen.pidl = shell::PickFolder(&info);
    if (!chosen.pidl) return false;
    wchar_t path[MAX_PATH] = {};
    if (!shell::GetPathFromIdList(chosen.pidl, path)) return false;
    folder = path;
    return true;
}

// ---------------------------------------------------------------------------
// The Convert request.

void TConvertForm::ConvertButtonClick(TObject*) {
    // A click queued behind this one, delivered while the picker or a box
    // is open, or one during a conversion, finds the request in hand.
    if (FInRequest || FConversion.Busy() || FReporting || FDiscBusy) return;
    FlagScope inRequest(FInRequest);
    RequestConversion();
}

void TConvertForm::RequestConversion() {
    // What was pressed is what is converted, whatever changes meanwhile.
    ConvertRequest request;
    SourceCheck check;
    if (!FreezeAndCheck(request, check)) return;
    const std::wstring title = L"Please select a output folder";
    const bool chosen = SystemSeams.BrowseForFolder ? SystemSeams.BrowseForFolder(title, FLastFolder)
                                                    : BrowseForFolder(title, FLastFolder);
    if (!chosen) {
        ShowMessageBox(Handle(), L"Please select one output folder.", L"Information", MB_OK | MB_ICONINFORMATION);
        return;
    }
    FOutputFolder = FLastFolder;
    if (FOutputFolder.empty()) return;
    request.outputFolder = FOutputFolder;
    const Message output = CheckOutput(request);
    if (!output.Empty()) {
        ShowMessage(output);
        return;
    }
    if (!FormatRow(request.formatIndex)) {
        ::ShowMessage(L"Please select output video format.");
        return;
    }
    StartConversion(request, check.refused);
}

void TConvertForm::StartConversion(const ConvertRequest& request,
                                   const std::vector<std::pair<size_t, std::wstring>>& refused) {
    ConversionSetup setup;
    setup.holdWindow = Handle();
    setup.session = SystemSeams.Session;
    setup.freeSpace = SystemSeams.FreeSpace;
    setup.refused = refused;
    Message refusal;
    if (FConversion.Start(request, setup, &refusal)) {
        Timer.SetEnabled(true);
    } else if (!refusal.Empty()) {
        ShowMessage(refusal);
    }
}

// ---------------------------------------------------------------------------
// What the conversion reports.

void TConvertForm::TimerTimer(TObject*) { FConversion.Poll(); }

void TConvertForm::ConversionNamed(const ConversionProgress& progress) {
    ProgressGroupBox.SetCaption(progress.caption);
}

bool TConvertForm::DeleteLeftover(const std::wstring& path) {
    return ShowMessageBox(Handle(), output::LeftoverQuestion(path), L"Korvane", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TConvertForm::ConversionStarting(const ConversionProgress& progress) {
    // Busy looks first, so that nothing the user does reaches a window in
    // the middle of starting a job.
    SetControlsEnabled(false);
    // A run's bar and button show the whole run from its start.
    if (progress.run) {
        ProgressBar.SetPosition(progress.percent);
        Taskbar().Show(Handle(), progress.percent);
    }
}

void TConvertForm::ConversionProgressed(const ConversionProgress& progress) {
    const int percent = progress.percent;
    if (percent >= ProgressBar.Min() && percent <= ProgressBar.Max()) ProgressBar.SetPosition(percent);
    if (progress.captionReady) ProgressGroupBox.SetCaption(progress.caption);
    if (percent >= 0) Taskbar().Show(Handle(), percent);
}

void TConvertForm::ConversionFinished(const ConversionResult& result) {
    Timer.SetEnabled(false);
    if (FQuestionOpen) {
        // The stop question is moot now: it is taken away, and the result
        // is shown once it has gone.
        FDeferredResult = std::make_unique<ConversionResult>(result);
        EndOwnedDialog(Handle(), IDNO);
        return;
    }
    ReportResult(result);
}

void TConvertForm::ReportResult(const ConversionResult& result) {
    FlagScope reporting(FReporting);
    // Idle looks first: the conversion is over, only its result is left to show.
    SetControlsEnabled(true);
    switch (result.ending) {
    case ConversionResult::Ending::Saved:
        ProgressBar.SetPosition(ProgressBar.Max());
        Taskbar().Show(Handle(), 100);
        ShowMessage(result.message);
        break;
    case ConversionResult::Ending::Questioned:
    case ConversionResult::Ending::Failed:
        Taskbar().ShowError(Handle());
        ShowMessage(result.message);
        break;
    case ConversionResult::Ending::NotStarted: ShowMessage(result.message); break;
    case ConversionResult::Ending::Stopped:
        // Stopped at the user's word: nothing to report, unless its
        // unfinished file stayed behind.
        if (!result.message.Empty() && !FSessionEnding) ShowMessage(result.message);
        break;
    }
    ProgressBar.SetPosition(0);
    Taskbar().Clear(Handle());
}

taskbar::TaskbarProgress& TConvertForm::Taskbar() {
    if (!FTaskbar) {
        FTaskbar = std::make_unique<taskbar::TaskbarProgress>(SystemSeams.MakeTaskbarButton
                                                                  ? SystemSeams.MakeTaskbarButton()
                                                                  : std::make_unique<taskbar::ShellTaskbarButton>());
    }
    return *FTaskbar;
}
