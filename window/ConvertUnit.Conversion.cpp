// Conversion: the Convert request, and what the window shows of the job
// it starts.
#include <shlobj.h>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "ConvertUnit.h"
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
    // is open, or one during a job, finds the request in hand.
    if (FInRequest || FJob.Busy() || FReporting || FDiscBusy) return;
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

    if (const ClipItem* item = ItemAt(clip); item && item->kind == ClipItemKind::AllTitles) {
        StartRun(*item);
        return;
    }
    FSourceFile = ItemSourcePath(clip);
    FSourceItem = clip;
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
    // Working files that earlier jobs left in the folder, nobody finishing
    // them any more, go first; about one whose owner cannot be told the
    // user is asked.
    output::ClearLeftovers(FolderOf(FOutputFile), [this](const std::wstring& path) {
        return ShowMessageBox(Handle(), output::LeftoverQuestion(path), L"Korvane", MB_YESNO | MB_ICONQUESTION) ==
               IDYES;
    });
    // Busy looks first, so that nothing the user does reaches a window in
    // the middle of starting a job.
    SetControlsEnabled(false);
    if (FRun) {
        const int percent = FRun->Percent(0);
        ProgressBar.SetPosition(percent);
        Taskbar().Show(Handle(), percent);
    }
    JobDescription job;
    job.sourceFile = FSourceFile;
    job.formatIndex = FormatRadioGroup.ItemIndex();
    job.outputFile = FOutputFile;
    job.appFolder = FAppFolder;
    if (SystemSeams.FreeSpace) job.freeSpace = SystemSeams.FreeSpace;
    FTimeLeft.Reset();
    // A run holds Windows from its start to its end.
    if (!FRun) FRunHold = std::make_unique<JobRunHold>(Handle(), kShutdownBlockReason, SystemSeams.Session);
    DescribeTitleSource(job);
    if (FJob.Start(job)) Timer.SetEnabled(true);
}

void TConvertForm::TimerTimer(TObject*) { FJob.Poll(); }

void TConvertForm::JobProgress(int percent, double secondsReached) {
    const uint64_t now = ::GetTickCount64();
    const job::ProgressEstimate estimate = FTimeLeft.Report(now - FJob.EncodeStartedAt(), secondsReached,
                                                            FJob.DurationSeconds());
    std::wstring caption = job::ProgressCaption(FOutputFile, estimate);
    // In a run the bar and the button show the whole run.
    if (FRun && !FRun->Over()) {
        RunProgress run = FRun->Progress(secondsReached, now);
        // The whole run never ends before the title at hand.
        if (run.estimate.secondsLeft >= 0 && estimate.secondsLeft > run.estimate.secondsLeft)
            run.estimate.secondsLeft = estimate.secondsLeft;
        percent = run.percent;
        caption = FRun->Caption(caption, run.estimate);
    }
    if (percent >= ProgressBar.Min() && percent <= ProgressBar.Max()) ProgressBar.SetPosition(percent);
    if (estimate.ready) ProgressGroupBox.SetCaption(caption);
    Taskbar().Show(Handle(), percent);
}

void TConvertForm::JobFinished(const JobVerdict& verdict) {
    Timer.SetEnabled(false);
    if (FQuestionOpen) {
        // The stop question is moot now: it is taken away, and the result
        // is shown (or a run goes on) once it has gone. A single job's
        // converter has ended: Windows is let go at once.
        if (!FRun) FRunHold.reset();
        FDeferredVerdict = std::make_unique<JobVerdict>(verdict);
        EndOwnedDialog(Handle(), IDNO);
        return;
    }
    JobOver(verdict);
}

void TConvertForm::JobOver(const JobVerdict& verdict) {
    if (RunTitleFinished(verdict)) return;
    // The converter has ended: Windows is let go before anything is shown.
    FRunHold.reset();
    ReportResult(verdict);
}

void TConvertForm::ReportResult(const JobVerdict& verdict) {
    FlagScope reporting(FReporting);
    // Idle looks first: the job is over, only its result is left to show.
    SetControlsEnabled(true);
    if (std::unique_ptr<TitleRun> run = std::move(FRun)) {
        // A run stopped by the user reports as a stopped job; else its one box.
        if (!run->Stopped()) {
            const UINT icon = run->ResultIcon();
            if (icon == MB_ICONINFORMATION) {
                ProgressBar.SetPosition(ProgressBar.Max());
                Taskbar().Show(Handle(), 100);
            } else {
                Taskbar().ShowError(Handle());
            }
            ShowMessageBox(Handle(), run->ResultText(), run->ResultCaption(), MB_OK | icon);
        } else if (!verdict.message.empty() && !FSessionEnding) {
            ShowMessageBox(Handle(), verdict.message, L"WARNING", MB_OK | MB_ICONWARNING);
        }
        FOutputFile.clear();
        ProgressBar.SetPosition(0);
        Taskbar().Clear(Handle());
        return;
    }
    switch (verdict.outcome) {
    case JobOutcome::kNotStarted:
        ShowMessageBox(Handle(), L"Can't start to codec video.", L"ERROR", MB_OK | MB_ICONERROR);
        break;
    case JobOutcome::kSucceeded:
        ProgressBar.SetPosition(ProgressBar.Max());
        Taskbar().Show(Handle(), 100);
        ShowMessageBox(Handle(), verdict.message, L"INFORMATION", MB_OK | MB_ICONINFORMATION);
        break;
    case JobOutcome::kWarning:
    case JobOutcome::kFailed:
        Taskbar().ShowError(Handle());
        ShowMessageBox(Handle(), verdict.message, verdict.outcome == JobOutcome::kFailed ? L"ERROR" : L"WARNING",
                       MB_OK | (verdict.outcome == JobOutcome::kFailed ? MB_ICONERROR : MB_ICONWARNING));
        break;
    case JobOutcome::kCancelled:
        // Stopped at the user's word: nothing to report, unless its
        // unfinished file stayed behind.
        if (!verdict.message.empty() && !FSessionEnding)
            ShowMessageBox(Handle(), verdict.message, L"WARNING", MB_OK | MB_ICONWARNING);
        break;
    }
    FOutputFile.clear();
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
