// Stopping a job: the question a close request asks while a job runs, and
// the end of the Windows session; and the window messages that reach it
// from the system (session end, device changes).
#include "ConvertUnit.h"

bool TConvertForm::AskToStop() {
    FQuestionOpen = true;
    FDeferredResult.reset();
    // While the question is open a run's title that ends waits for the
    // answer: Yes stops the run after it, No lets the run go on.
    FConversion.Pause();
    const int answer = ShowMessageBox(Handle(), FConversion.StopQuestion(), L"Korvane", MB_YESNO | MB_ICONQUESTION);
    FQuestionOpen = false;
    if (std::unique_ptr<ConversionResult> result = std::move(FDeferredResult)) {
        // The conversion ended by itself while the question was up: whatever
        // the answer, its result is reported as usual and the window stays.
        FConversion.Resume();
        ReportResult(*result);
        return false;
    }
    if (answer != IDYES || !FConversion.Busy()) {
        FConversion.Resume();
        return false;
    }
    // Ends the converter, deletes the unfinished file and returns to the
    // idle look, before the window closes.
    FConversion.Stop();
    return true;
}

bool TConvertForm::FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
    case WM_QUERYENDSESSION:
        // A shutdown or log-off waits while a job runs; Windows shows the
        // reason given when the job started.
        result = FConversion.Busy() ? FALSE : TRUE;
        return true;
    case WM_ENDSESSION:
        // The session ends all the same: the converter goes first, and the
        // unfinished file with it.
        if (wParam && FConversion.Busy()) {
            FSessionEnding = true;
            FConversion.Stop();
        }
        result = 0;
        return true;
    case WM_DEVICECHANGE:
        if (!DeviceChanged(wParam)) return false;
        result = TRUE;
        return true;
    case WM_COMMAND:
        // Esc asks to stop a running job, as the close box does.
        if (LOWORD(wParam) == IDCANCEL && lParam == 0 && FConversion.Busy()) {
            Close();
            result = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}
