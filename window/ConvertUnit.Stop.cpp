// Stopping a job: the question a close request asks while a job runs, and
// the end of the Windows session; and the window messages that reach it
// from the system (session end, device changes).
#include "ConvertUnit.h"

bool TConvertForm::AskToStop() {
    FQuestionOpen = true;
    FDeferredVerdict.reset();
    // In a run the titles not yet converted are named too.
    const std::wstring question =
        FRun ? FRun->StopQuestion(SourceName())
             : L"Stop converting \"" + SourceName() + L"\"? The unfinished file will be deleted.";
    const int answer = ShowMessageBox(Handle(), question, L"Korvane", MB_YESNO | MB_ICONQUESTION);
    FQuestionOpen = false;
    if (std::unique_ptr<JobVerdict> verdict = std::move(FDeferredVerdict)) {
        // The job ended by itself while the question was up: whatever the
        // answer, its result is reported as usual (or the run goes on with
        // its next title) and the window stays.
        JobOver(*verdict);
        return false;
    }
    if (answer != IDYES || !FJob.Busy()) return false;
    // Ends the converter, deletes the unfinished file and returns to the
    // idle look, before the window closes.
    FJob.Stop();
    return true;
}

bool TConvertForm::FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
    case WM_QUERYENDSESSION:
        // A shutdown or log-off waits while a job runs; Windows shows the
        // reason given when the job started.
        result = FJob.Busy() || FRun ? FALSE : TRUE;
        return true;
    case WM_ENDSESSION:
        // The session ends all the same: the converter goes first, and the
        // unfinished file with it.
        if (wParam && FJob.Busy()) {
            FSessionEnding = true;
            FJob.Stop();
        }
        result = 0;
        return true;
    case WM_DEVICECHANGE:
        if (!DeviceChanged(wParam)) return false;
        result = TRUE;
        return true;
    case WM_COMMAND:
        // Esc asks to stop a running job, as the close box does.
        if (LOWORD(wParam) == IDCANCEL && lParam == 0 && FJob.Busy()) {
            Close();
            result = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}
