// A real message box taken away by its owner, the shutdown block and the
// system kept awake.
#include <gtest/gtest.h>
#include <windows.h>

#include "WindowSession.h"

namespace {

struct OwnerWindow {
    OwnerWindow()
        : handle(::CreateWindowExW(0, L"STATIC", L"Korvane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                   nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr)) {}
    ~OwnerWindow() { ::DestroyWindow(handle); }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    HWND handle;
};

HWND gOwner = nullptr;
int gTicks = 0;
bool gEnded = false;

void CALLBACK EndBoxLater(HWND, UINT, UINT_PTR id, DWORD) {
    // Give the box a few ticks to show, then take it away.
    if (++gTicks < 3) return;
    ::KillTimer(nullptr, id);
    gEnded = EndOwnedDialog(gOwner, IDNO);
}

TEST(WindowSession, QuestionBoxTakenAway) {
    OwnerWindow owner;
    ASSERT_NE(nullptr, owner.handle);
    EXPECT_FALSE(EndOwnedDialog(owner.handle, IDNO));  // no box yet

    gOwner = owner.handle;
    gTicks = 0;
    gEnded = false;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &EndBoxLater);
    ASSERT_NE(0u, timer);
    const int answer = ::MessageBoxW(owner.handle, L"Stop converting?", L"Korvane", MB_YESNO | MB_ICONQUESTION);
    EXPECT_TRUE(gEnded);
    EXPECT_EQ(IDNO, answer);
    EXPECT_FALSE(EndOwnedDialog(owner.handle, IDNO));  // gone
}

TEST(WindowSession, ShutdownBlockComesAndGoes) {
    OwnerWindow owner;
    {
        ShutdownBlock block(owner.handle, kShutdownBlockReason);
        if (!block.Active()) GTEST_SKIP() << "no shutdown block reasons on this system";
        wchar_t reason[128] = {};
        DWORD size = 128;
        ASSERT_TRUE(::ShutdownBlockReasonQuery(owner.handle, reason, &size));
        EXPECT_STREQ(L"Korvane is converting a clip", reason);
    }
    DWORD size = 0;
    EXPECT_FALSE(::ShutdownBlockReasonQuery(owner.handle, nullptr, &size));
}

// The system's own execution state: awake while held, free to sleep again
// after. Setting a state answers the one before it.
TEST(WindowSession, KeepAwakeComesAndGoes) {
    {
        KeepAwake awake;
        ASSERT_TRUE(awake.Active());
        EXPECT_EQ(static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED),
                  ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
    }
    EXPECT_EQ(static_cast<EXECUTION_STATE>(ES_CONTINUOUS), ::SetThreadExecutionState(ES_CONTINUOUS));
}

}  // namespace
