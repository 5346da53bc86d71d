#include "Session.h"

#include <dbt.h>

#include "Arguments.h"
#include "Handle.h"
#include "HandleWatch.h"

namespace {

// What a console control event asks of the work. The handler runs on a
// thread of the system's: before the work starts it ends the program at
// once (nothing is written yet); during it, it asks the loop to stop it, and
// for a closing console or a session's end it waits, a while, for the
// unfinished file to be gone.
struct StopSignal {
    OwnedHandle asked{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OwnedHandle done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    CRITICAL_SECTION lock;
    bool working = false;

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
    const bool working = signal->working;
    if (!working) ::ExitProcess(kExitStopped);
    ::SetEvent(signal->asked.Get());
    ::LeaveCriticalSection(&signal->lock);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::WaitForSingleObject(signal->done.Get(), kStopAtCloseMs);
    return TRUE;
}

// What the hidden window asks of the work under way.
std::function<bool()> gBusy;
std::function<void()> gStop;
std::function<void()> gDevices;

LRESULT CALLBACK HoldWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_QUERYENDSESSION: return gBusy && gBusy() ? FALSE : TRUE;
    case WM_ENDSESSION:
        if (wParam && gBusy && gBusy() && gStop) gStop();
        return 0;
    case WM_DEVICECHANGE:
        if (gDevices && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE ||
                         wParam == DBT_DEVNODES_CHANGED))
            gDevices();
        return TRUE;
    default: return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

ConsoleSession::ConsoleSession() {
    static StopSignal signal;
    gSignal = &signal;
    // Ctrl+C reaches a program started in a process group of its own too.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &HoldWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KorvaneCommandLine";
    ::RegisterClassW(&windowClass);
    window_ = ::CreateWindowExW(0, windowClass.lpszClassName, L"korvane-cli", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
}

ConsoleSession::~ConsoleSession() {
    MainLoop.Unwatch(gSignal->asked.Get());
    gBusy = nullptr;
    gStop = nullptr;
    gDevices = nullptr;
    ::SetEvent(gSignal->done.Get());
    if (window_) ::DestroyWindow(window_);
}

void ConsoleSession::Begin(std::function<bool()> busy, std::function<void()> stop, std::function<void()> devices) {
    gBusy = std::move(busy);
    gStop = std::move(stop);
    gDevices = std::move(devices);
    ::EnterCriticalSection(&gSignal->lock);
    gSignal->working = true;
    ::LeaveCriticalSection(&gSignal->lock);
    MainLoop.Watch(gSignal->asked.Get(), [this] { stopAsked_ = true; });
}

bool ConsoleSession::Turn(DWORD waitMs) {
    MainLoop.Wait(waitMs);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return stopAsked_;
}
