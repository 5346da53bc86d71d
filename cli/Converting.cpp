/*
 * Runs the convert command from the disc's listing to the exit code. ConvertCommand has the
 * options made into a request, checks source and output, and drives a Conversion on its own thread
 * until it is no longer busy; ConsoleHost shows the progress and keeps the result for Report. A
 * stop can come from OnConsoleEvent, which sets an event the loop watches, or from the hidden
 * window, whose messages the same loop dispatches. Both callbacks find the running objects through
 * the globals gSignal and gConversion.
 */
#include "Converting.h"

#include <windows.h>

#include <atomic>
#include <memory>

#include "Choosing.h"
#include "Console.h"
#include "Conversion.h"
#include "Files.h"
#include "HandleWatch.h"
#include "OutputFiles.h"
#include "SourceChecks.h"
#include "Text.h"

namespace {

// What a console control event asks of the conversion. The handler runs on
// a thread of the system's: before the conversion starts it ends the
// program at once (nothing is written yet); during it, it asks the loop to
// stop it, and for a closing console or a session's end it waits, a while,
// for the unfinished file to be gone.
struct StopSignal {
    // Both events are reset by hand and start unset, so once set they stay set and a stop asked
    // for early is not lost. The handler sets asked; ConvertCommand sets done after the result has
    // been reported.
    OwnedHandle asked{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OwnedHandle done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    CRITICAL_SECTION lock;
    // Read and written under lock only.
    bool converting = false;

    StopSignal() { ::InitializeCriticalSection(&lock); }
    ~StopSignal() { ::DeleteCriticalSection(&lock); }
};
StopSignal* gSignal = nullptr;

// How long a closing console or an ending session waits for the stop (the
// system ends the program after about five seconds).
constexpr DWORD kStopAtCloseMs = 4000;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    StopSignal* signal = gSignal;
    if (!signal) return FALSE;
    ::EnterCriticalSection(&signal->lock);
    // ConvertCommand takes the same lock to set the flag, so it cannot slip into the conversion
    // between this test and ExitProcess.
    const bool converting = signal->converting;
    if (!converting) ::ExitProcess(kExitStopped);
    ::SetEvent(signal->asked.Get());
    ::LeaveCriticalSection(&signal->lock);
    // For these events the system ends the process once the handler returns, so returning at once
    // would cut the cleanup short. Ctrl+C and Ctrl+Break need no wait, as the program runs on.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::WaitForSingleObject(signal->done.Get(), kStopAtCloseMs);
    // TRUE marks the event as handled; otherwise the default handler would end the program.
    return TRUE;
}

// Ends the progress line before other text is written, or that text would land on the same line.
class ConsoleHost : public ConversionHost {
public:
    void ConversionNamed(const ConversionProgress& progress) override {
        line_.End();
        WriteErr(progress.caption + L"\r\n");
    }
    bool DeleteLeftover(const std::wstring& path) override {
        // Nobody to ask: a file whose owner cannot be told is left alone.
        line_.End();
        WriteErr(output::LeftoverQuestion(path) + L"\r\nLeft as it is.\r\n");
        return false;
    }
    void ConversionStarting(const ConversionProgress&) override {}
    void ConversionProgressed(const ConversionProgress& progress) override {
        // An empty line is skipped, since showing it would only blank out the progress already
        // there.
        if (progress.captionReady && !progress.line.empty()) line_.Show(progress.line);
    }
    void ConversionFinished(const ConversionResult& result) override {
        line_.End();
        // A copy of its own, read by ConvertCommand after the loop. It stays null when the
        // conversion never reported an end.
        result_ = std::make_unique<ConversionResult>(result);
    }

    const ConversionResult* Result() const { return result_.get(); }

private:
    ProgressLine line_;
    std::unique_ptr<ConversionResult> result_;
};

// The hidden window Windows names while the shutdown block holds, which
// hears of the session's end.
Conversion* gConversion = nullptr;

LRESULT CALLBACK HoldWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // FALSE objects to the session's end while a conversion is busy.
    case WM_QUERYENDSESSION: return gConversion && gConversion->Busy() ? FALSE : TRUE;
    case WM_ENDSESSION:
        // wParam is zero when the session goes on after all, and then the conversion does too.
        if (wParam && gConversion && gConversion->Busy()) gConversion->Stop();
        return 0;
    default: return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

// The window is never made visible. It is an ordinary top-level window because a message-only one
// would not get the session's broadcast messages.
HWND MakeHoldWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &HoldWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KorvaneCommandLine";
    ::RegisterClassW(&windowClass);
    return ::CreateWindowExW(0, windowClass.lpszClassName, L"korvane-cli", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                             windowClass.hInstance, nullptr);
}

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH * 4] = {};
    const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
    // When the buffer is too small the call returns the size it needs, so a length at or above the
    // limit means failure just as 0 does. The path then stays as given.
    return length > 0 && length < MAX_PATH * 4 ? std::wstring(full, length) : path;
}

std::wstring CurrentFolder() {
    wchar_t folder[MAX_PATH * 4] = {};
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH * 4, folder);
    return length > 0 && length < MAX_PATH * 4 ? std::wstring(folder, length) : std::wstring(L".");
}

// Failed and NotStarted leave the switch for the last return, so any ending without a case of its
// own counts as a failure too.
int ExitCodeOf(ConversionResult::Ending ending) {
    switch (ending) {
    case ConversionResult::Ending::Saved: return kExitSaved;
    case ConversionResult::Ending::Questioned: return kExitQuestioned;
    case ConversionResult::Ending::Stopped: return kExitStopped;
    case ConversionResult::Ending::Failed:
    case ConversionResult::Ending::NotStarted: break;
    }
    return kExitFailed;
}

// Standard output gets the saved paths and nothing else, one to a line, so that another program
// can read them. Messages go to standard error.
int Report(const ConversionResult& result) {
    for (const std::wstring& saved : result.saved) WriteOut(saved + L"\r\n");
    if (result.ending != ConversionResult::Ending::Stopped) {
        WriteErr(result.message.text + L"\r\n");
    } else {
        if (result.run) WriteErr(result.runText + L"\r\n");
        WriteErr((result.message.Empty() ? std::wstring(L"Stopped. The unfinished file was deleted.")
                                         : result.message.text) +
                 L"\r\n");
    }
    return ExitCodeOf(result.ending);
}

}  // namespace

int ConvertCommand(const CliArguments& arguments) {
    StopSignal signal;
    // Set before the handler is registered, since the handler passes on events while this is null.
    // From then on Ctrl+C during the listing ends the program with kExitStopped.
    gSignal = &signal;
    // Ctrl+C reaches a program started in a process group of its own too.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);

    DiscListing listing;
    ListDisc(PlaceNamed(arguments.source, ::GetDriveTypeW), ::GetVolumeInformationW, UserDisplayLanguage(), listing);
    if (listing.outcome != DiscListing::Outcome::Listed) {
        WriteErr(ListingMessage(listing.outcome).text + L"\r\n");
        return kExitFailed;
    }
    ConvertRequest request;
    std::wstring error;
    if (!ChooseFromOptions(arguments, listing, request, error)) {
        WriteErr(error + L"\r\n\r\n" + UsageText());
        return kExitBadArguments;
    }
    request.outputFolder = FullPath(arguments.out.empty() ? CurrentFolder() : arguments.out);
    request.appFolder = ExecutableFolder();
    const SourceCheck check = CheckSource(request, ::GetVolumeInformationW);
    // The output is checked only if the source was not refused, so one reason at most is shown.
    Message refusal = check.refusal.Empty() ? CheckOutput(request) : check.refusal;
    if (!refusal.Empty()) {
        WriteErr(refusal.text + L"\r\n");
        return kExitFailed;
    }

    // Declared before the conversion that is built on it, and so destroyed after it.
    ConsoleHost host;
    Conversion conversion(host);
    gConversion = &conversion;
    ConversionSetup setup;
    // Made on this thread, so its messages arrive in the loop below.
    setup.holdWindow = MakeHoldWindow();
    setup.refused = check.refused;
    ::EnterCriticalSection(&signal.lock);
    // From here a console event no longer ends the program; the loop has to act on it.
    signal.converting = true;
    ::LeaveCriticalSection(&signal.lock);
    std::atomic<bool> stopAsked{false};
    // The callback holds stopAsked by reference, so the watch must be taken off before this
    // function returns.
    MainLoop.Watch(signal.asked.Get(), [&stopAsked] { stopAsked = true; });
    if (conversion.Start(request, setup, &refusal)) {
        while (conversion.Busy()) {
            MainLoop.Wait(100);
            MSG message;
            // HoldWindowProc hears of the session's end through this dispatching.
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
            // stopAsked is never cleared, so Stop is called on each further turn. The loop still
            // goes on polling until the conversion is no longer busy.
            if (stopAsked) conversion.Stop();
            conversion.Poll();
        }
    }
    MainLoop.Unwatch(signal.asked.Get());
    gConversion = nullptr;
    int exitCode = kExitFailed;
    // Three ways to get here: a finished conversion has a result, a refused start has its reason
    // in refusal, and a start that gives neither is reported as having found no free file name.
    // The last two keep kExitFailed.
    if (host.Result()) {
        exitCode = Report(*host.Result());
    } else if (!refusal.Empty()) {
        WriteErr(refusal.text + L"\r\n");
    } else {
        WriteErr(Fill("Every name for its file is taken in the folder \"%1\".", {request.outputFolder}) + L"\r\n");
    }
    ::SetEvent(signal.done.Get());
    if (setup.holdWindow) ::DestroyWindow(setup.holdWindow);
    return exitCode;
}
