// The queue in the window: Add to queue, the Queue (N) button and the queue
// window, and the queue's run with the window's busy look, the question for
// a missing disc, one box at the end and what the computer does then. The
// run itself (order, discs, checks, results) is QueueRun's.
#include "ConvertUnit.h"
#include "OutputFormats.h"
#include "Text.h"

void TConvertForm::AddToQueueButtonClick(TObject*) {
    if (FInRequest || Working() || FReporting || FDiscBusy) return;
    // The same checks as Convert, on what Convert would convert now.
    ConvertRequest request;
    SourceCheck check;
    FInRequest = true;
    const bool ready = FreezeAndCheck(request, check);
    // The folder is asked for the first time; then the folder chosen last
    // is taken.
    const bool folder = ready && (FQueueFolderChosen || ChooseOutputFolder());
    FInRequest = false;
    if (!folder || FLastFolder.empty()) return;
    FQueueFolderChosen = true;
    request.outputFolder = FLastFolder;
    const Message output = CheckOutput(request);
    if (!output.Empty()) return ShowMessage(output);
    if (!FormatRow(request.formatIndex)) return ::ShowMessage(L"Please select output video format.");
    FQueue.Add(EntriesOf(request, check.refused));
    ShowQueueNotice();
    ShowQueueCount();
    OpenQueueWindow();
}

void TConvertForm::QueueButtonClick(TObject*) { OpenQueueWindow(); }

void TConvertForm::OpenQueueWindow() {
    if (!FQueueForm) {
        FQueueForm = std::make_unique<TQueueForm>(*this, FQueue);
        FQueueForm->OnStart = [this](TObject*) { StartQueue(); };
        FQueueForm->OnStop = [this](TObject*) { StopQueue(); };
        FQueueForm->OnChanged = [this](TObject*) { ShowQueueCount(); };
        FQueueForm->EjectCheckBox.OnClick = [this](TObject*) {
            FQueueRun.SetEjectDone(FQueueForm->EjectWhenDone());
        };
    }
    FQueueForm->ShowEntries();
    FQueueForm->Open();
}

void TConvertForm::ShowQueueCount() {
    QueueButton.SetCaption(Fill("Queue (%1)", {std::to_wstring(FQueue.Waiting())}));
}

void TConvertForm::ShowQueueNotice() {
    const std::wstring notice = FQueue.TakeNotice();
    if (!notice.empty()) ShowMessageBox(Handle(), notice, L"WARNING", MB_OK | MB_ICONWARNING);
}

void TConvertForm::Dispose(std::unique_ptr<TForm> box) {
    if (!box) return;
    box->Hide();
    FDisposed.push_back(std::move(box));
    ::PostMessageW(Handle(), WM_APP, 0, 0);
}

// ---------------------------------------------------------------------------
// The run.

void TConvertForm::StartQueue() {
    if (Working() || FReporting || FDiscBusy || FInRequest) return;
    Dispose(std::move(FCountdown));
    QueueRunSetup setup;
    setup.holdWindow = Handle();
    setup.session = SystemSeams.Session;
    setup.freeSpace = SystemSeams.FreeSpace;
    setup.driveType = SystemSeams.GetDriveType;
    setup.volume = SystemSeams.GetVolumeInformation;
    setup.appFolder = FAppFolder;
    setup.ejectDone = FQueueForm && FQueueForm->EjectWhenDone();
    setup.eject = SystemSeams.EjectDrive;
    // Busy looks first, as for Convert.
    SetControlsEnabled(false);
    if (FQueueForm) FQueueForm->SetRunning(true);
    Timer.SetEnabled(true);
    Message refusal;
    if (FQueueRun.Start(setup, &refusal)) return;
    Timer.SetEnabled(false);
    SetControlsEnabled(true);
    if (FQueueForm) FQueueForm->SetRunning(false);
    ShowMessage(refusal);
}

void TConvertForm::StopQueue() {
    if (!FQueueRun.Busy() || FQuestionOpen) return;
    if (FQueueRun.Converting()) {
        // The question of a Convert; the answer holds for the queue.
        FQuestionOpen = true;
        const int answer =
            ShowMessageBox(Handle(), FQueueRun.StopQuestion(), L"Korvane", MB_YESNO | MB_ICONQUESTION);
        FQuestionOpen = false;
        if (answer != IDYES) return;
    }
    FQueueRun.Stop();
}

void TConvertForm::QueueProgressed(const QueueProgress& progress) {
    if (progress.percent >= ProgressBar.Min() && progress.percent <= ProgressBar.Max()) {
        ProgressBar.SetPosition(progress.percent);
        Taskbar().Show(Handle(), progress.percent);
    }
    if (progress.captionReady && !progress.caption.empty()) ProgressGroupBox.SetCaption(progress.caption);
    if (FQueueForm) FQueueForm->ShowConverting(progress.entry, progress.percent);
}

void TConvertForm::QueueAsksForDisc(const std::wstring& question) {
    Dispose(std::move(FDiscPrompt));
    if (question.empty()) return;
    FDiscPrompt = std::make_unique<TDiscPromptForm>(*this, question);
    FDiscPrompt->OnSkip = [this](TObject*) { FQueueRun.Skip(); };
    FDiscPrompt->OnStop = [this](TObject*) { FQueueRun.Stop(); };
}

void TConvertForm::QueueChanged() {
    if (FQueueForm) FQueueForm->ShowEntries();
    ShowQueueCount();
}

void TConvertForm::QueueFinished(const QueueResult& result) {
    Timer.SetEnabled(false);
    Dispose(std::move(FDiscPrompt));
    if (FQueueForm) {
        FQueueForm->SetRunning(false);
        FQueueForm->ShowConverting(0, -1);
    }
    ShowQueueCount();
    FReporting = true;
    SetControlsEnabled(true);
    // After the last entry, once: the countdown, Windows already let go. It
    // counts on above the result's box.
    const WhenDone action = FQueueForm ? FQueueForm->WhenDoneAction() : WhenDone::Nothing;
    if (result.completed && action != WhenDone::Nothing && !FSessionEnding) {
        FQueueForm->SetWhenDoneAction(WhenDone::Nothing);
        FCountdown = std::make_unique<TCountdownForm>(*this, action, SystemSeams.Clock);
        FCountdown->OnElapsed = [this](TObject*) { WhenDoneElapsed(); };
        FCountdown->OnCancel = [this](TObject*) { Dispose(std::move(FCountdown)); };
    }
    if (result.message.severity == Severity::Information && !result.stopped) {
        ProgressBar.SetPosition(ProgressBar.Max());
        Taskbar().Show(Handle(), 100);
    } else if (!result.stopped) {
        Taskbar().ShowError(Handle());
    }
    if (!result.message.Empty() && !FSessionEnding) ShowMessage(result.message);
    ProgressBar.SetPosition(0);
    Taskbar().Clear(Handle());
    FReporting = false;
}

void TConvertForm::WhenDoneElapsed() {
    const WhenDone action = FCountdown ? FCountdown->Action() : WhenDone::Nothing;
    Dispose(std::move(FCountdown));
    if (!PerformWhenDone(action, SystemSeams.Power))
        ShowMessageBox(Handle(), WhenDoneFailedText(action, ::GetLastError()), L"ERROR", MB_OK | MB_ICONERROR);
}
