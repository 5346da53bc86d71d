// What the computer does once a queue has converted its last entry:
// nothing, sleep, hibernate or shut down, after a countdown the user can
// cancel. The window's countdown box and the command line's count down;
// the power calls are here, and the tests stand in for them.
#pragma once

#include <functional>
#include <string>

enum class WhenDone { Nothing, Sleep, Hibernate, ShutDown };

// The items of the "When done:" list, in list order: "Do nothing",
// "Sleep", "Hibernate", "Shut down".
constexpr int kWhenDoneCount = 4;
const wchar_t* WhenDoneItem(WhenDone action);

// The seconds counted down before the action.
constexpr int kWhenDoneSeconds = 60;

// "Korvane will put the computer to sleep in 60 s.", "... hibernate the
// computer in 60 s.", "... shut down the computer in 60 s."
std::wstring CountdownText(WhenDone action, int secondsLeft);

// The system calls of the action. Each starts as the real thing.
struct PowerCalls {
    // Enables the shutdown privilege in the process's token (which the
    // system wants for sleep and hibernation as for a shutdown).
    std::function<bool()> takeShutdownPrivilege;
    // SetSuspendState: sleep, or hibernate.
    std::function<bool(bool hibernate)> suspend;
    // ExitWindowsEx: shuts down and powers off.
    std::function<bool()> shutDown;

    PowerCalls();
};

// Takes the privilege and does it; false when the system refused.
bool PerformWhenDone(WhenDone action, const PowerCalls& calls);

// The message when the system refused, with its reason (the last error).
std::wstring WhenDoneFailedText(WhenDone action, unsigned long error);
