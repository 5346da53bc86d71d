// Where a running job meets the rest of the desktop: the question box it
// may have to take away again, the reason shown by Windows when a shutdown
// or log-off has to wait for it, and keeping the computer awake while it
// runs.
#pragma once

#include <windows.h>

#include <string>

// Closes the dialog box that the calling thread shows for owner (a
// message box among them) as if the given button had been pressed. True
// when there was one.
bool EndOwnedDialog(HWND owner, int result);

// The system calls of the session holds, which the tests record. Each
// starts as the real function.
struct SessionCalls {
    EXECUTION_STATE(WINAPI* SetThreadExecutionState)(EXECUTION_STATE) = ::SetThreadExecutionState;
    BOOL(WINAPI* ShutdownBlockReasonCreate)(HWND, LPCWSTR) = ::ShutdownBlockReasonCreate;
    BOOL(WINAPI* ShutdownBlockReasonDestroy)(HWND) = ::ShutdownBlockReasonDestroy;
};

// Blocks shutdown and log-off with a reason for as long as it lives.
// Windows shows the reason beside the window's name; where the call is
// missing or fails, nothing is shown and nothing breaks.
class ShutdownBlock {
public:
    ShutdownBlock(HWND window, const std::wstring& reason, const SessionCalls& calls = SessionCalls());
    ~ShutdownBlock();
    ShutdownBlock(const ShutdownBlock&) = delete;
    ShutdownBlock& operator=(const ShutdownBlock&) = delete;

    bool Active() const { return active_; }

private:
    SessionCalls calls_;
    HWND window_;
    bool active_;
};

// Keeps the system from sleeping for as long as it lives (the display
// may still turn off). The state belongs to the thread that made it, which
// must also be the one that ends it.
class KeepAwake {
public:
    explicit KeepAwake(const SessionCalls& calls = SessionCalls());
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    bool Active() const { return active_; }

private:
    SessionCalls calls_;
    bool active_;
};

// What a run of jobs holds of the session from its start to its end, one
// job or many: the shutdown block with its reason, and the system awake.
class JobRunHold {
public:
    JobRunHold(HWND window, const std::wstring& reason, const SessionCalls& calls = SessionCalls())
        : block_(window, reason, calls), awake_(calls) {}

private:
    ShutdownBlock block_;
    KeepAwake awake_;
};

// The reason given while a job runs.
extern const wchar_t kShutdownBlockReason[];
