// The session calls a job makes (its shutdown block and keeping the
// computer awake), recorded in order in place of the real ones.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "WindowSession.h"

// The calls recorded so far: "block: <reason>", "unblock", "awake",
// "may sleep" (another state: "state <n>").
inline std::vector<std::wstring>& RecordedSessionCalls() {
    static std::vector<std::wstring> calls;
    return calls;
}

inline EXECUTION_STATE WINAPI RecordExecutionState(EXECUTION_STATE state) {
    RecordedSessionCalls().push_back(state == (ES_CONTINUOUS | ES_SYSTEM_REQUIRED) ? L"awake"
                                     : state == ES_CONTINUOUS                      ? L"may sleep"
                                                              : L"state " + std::to_wstring(state));
    return ES_CONTINUOUS;
}
inline BOOL WINAPI RecordBlock(HWND, LPCWSTR reason) {
    RecordedSessionCalls().push_back(L"block: " + std::wstring(reason));
    return TRUE;
}
inline BOOL WINAPI RecordUnblock(HWND) {
    RecordedSessionCalls().push_back(L"unblock");
    return TRUE;
}

// Session calls that record instead of calling Windows.
inline SessionCalls RecordingSessionCalls() {
    SessionCalls calls;
    calls.SetThreadExecutionState = &RecordExecutionState;
    calls.ShutdownBlockReasonCreate = &RecordBlock;
    calls.ShutdownBlockReasonDestroy = &RecordUnblock;
    return calls;
}
