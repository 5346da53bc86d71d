// The question box taken away, the shutdown block and the system kept awake.
#include "WindowSession.h"

const wchar_t kShutdownBlockReason[] = L"Korvane is converting a clip";

namespace {

// Travels through the enumeration's LPARAM: owner goes in, found comes back, still null when no
// window matched.
struct DialogSearch {
    HWND owner;
    HWND found;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
    DialogSearch& search = *reinterpret_cast<DialogSearch*>(param);
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    // #32770 is the class of Windows dialog boxes. A longer class name is cut to 15 characters, so
    // it cannot match by mistake.
    if (std::wstring(className) == L"#32770" && ::GetWindow(window, GW_OWNER) == search.owner &&
        ::IsWindowVisible(window)) {
        search.found = window;
        // FALSE ends the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

bool EndOwnedDialog(HWND owner, int result) {
    DialogSearch search{owner, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindDialog, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return false;
    // The box's own modal loop sees the end at its next message.
    ::EndDialog(search.found, result);
    ::PostMessageW(search.found, WM_NULL, 0, 0);
    return true;
}

// calls_ is declared before active_ and so is ready when active_ is worked out. A null window
// makes no call, and the destructor then makes none either.
ShutdownBlock::ShutdownBlock(HWND window, const std::wstring& reason, const SessionCalls& calls)
    : calls_(calls), window_(window), active_(window && calls_.ShutdownBlockReasonCreate(window, reason.c_str()) != FALSE) {}

ShutdownBlock::~ShutdownBlock() {
    if (active_) calls_.ShutdownBlockReasonDestroy(window_);
}

KeepAwake::KeepAwake(const SessionCalls& calls)
    : calls_(calls), active_(calls_.SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0) {}

KeepAwake::~KeepAwake() {
    // ES_CONTINUOUS alone withdraws the standing request made in the constructor.
    if (active_) calls_.SetThreadExecutionState(ES_CONTINUOUS);
}
