/*
 * Names the actions, words the countdown and the refusal, and carries an action out through
 * Windows. PerformWhenDone first asks for the shutdown privilege, then makes the one power call
 * the action needs. Both steps go through PowerCalls, which starts out filled with the functions
 * of the unnamed namespace.
 */
#include "WhenDone.h"

#include <windows.h>

#include "Handle.h"
#include "SystemLibrary.h"
#include "Text.h"

// A value outside the enum also reads as "Do nothing", so the result is never null.
const wchar_t* WhenDoneItem(WhenDone action) {
    switch (action) {
    case WhenDone::Sleep: return L"Sleep";
    case WhenDone::Hibernate: return L"Hibernate";
    case WhenDone::ShutDown: return L"Shut down";
    case WhenDone::Nothing: break;
    }
    return L"Do nothing";
}

std::wstring CountdownText(WhenDone action, int secondsLeft) {
    // A countdown that has run past its end still shows 0, not a negative number.
    const std::wstring seconds = std::to_wstring(secondsLeft < 0 ? 0 : secondsLeft);
    switch (action) {
    case WhenDone::Sleep: return Fill("Korvane will put the computer to sleep in %1 s.", {seconds});
    case WhenDone::Hibernate: return Fill("Korvane will hibernate the computer in %1 s.", {seconds});
    case WhenDone::ShutDown: return Fill("Korvane will shut down the computer in %1 s.", {seconds});
    case WhenDone::Nothing: break;
    }
    return std::wstring();
}

namespace {

bool TakeShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    OwnedHandle owned(token);
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // The running system assigns the privilege's number, so it is looked up by name.
    if (!::LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) return false;
    // Succeeds without the privilege too; the last error tells.
    return ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) && ::GetLastError() == ERROR_SUCCESS;
}

bool Suspend(bool hibernate) {
    // powrprof.dll, from System32, at the one call that needs it.
    static const SystemLibrary library(L"powrprof.dll");
    using SetSuspendStateFunction = BOOLEAN WINAPI(BOOLEAN, BOOLEAN, BOOLEAN);
    auto* setSuspendState = library.Find<SetSuspendStateFunction>("SetSuspendState");
    // The last FALSE leaves wake events enabled, so a timer can still wake the computer.
    return setSuspendState && setSuspendState(hibernate ? TRUE : FALSE, FALSE, FALSE);
}

// True means only that the shutdown has begun. No force flag is given, so another program can
// still hold it up.
bool ShutDown() {
    return ::ExitWindowsEx(EWX_SHUTDOWN | EWX_POWEROFF, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED) !=
           FALSE;
}

}  // namespace

// A test has to replace each call its action reaches, the privilege included, or the real one
// runs.
PowerCalls::PowerCalls() : takeShutdownPrivilege(TakeShutdownPrivilege), suspend(Suspend), shutDown(ShutDown) {}

bool PerformWhenDone(WhenDone action, const PowerCalls& calls) {
    // Returns before the privilege is asked for, so doing nothing leaves the process's token as it
    // was.
    if (action == WhenDone::Nothing) return true;
    // Without the privilege the call fails and says so.
    calls.takeShutdownPrivilege();
    switch (action) {
    case WhenDone::Sleep: return calls.suspend(false);
    case WhenDone::Hibernate: return calls.suspend(true);
    case WhenDone::ShutDown: return calls.shutDown();
    case WhenDone::Nothing: break;
    }
    return true;
}

// The error has to be fetched right after the refused call, since later system calls can overwrite
// it. Any action but sleep and hibernate gets the shutdown wording.
std::wstring WhenDoneFailedText(WhenDone action, unsigned long error) {
    const std::wstring reason = SystemMessage(error);
    switch (action) {
    case WhenDone::Sleep: return Fill("Windows did not let Korvane put the computer to sleep (%1).", {reason});
    case WhenDone::Hibernate: return Fill("Windows did not let Korvane hibernate the computer (%1).", {reason});
    default: break;
    }
    return Fill("Windows did not let Korvane shut down the computer (%1).", {reason});
}
