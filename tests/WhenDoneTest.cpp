// What the computer does when a queue is done: the countdown box and its
// Cancel, and the power calls (recorded, never made).
#include <gtest/gtest.h>

#include "CountdownForm.h"
#include "TestSupport.h"

namespace {

// The calls the action makes, in order.
struct RecordedPower {
    std::vector<std::string> calls;
    // Makes suspend and shutDown answer false, as when Windows turns the request down. The
    // privilege is still granted, so the failure comes from the power call itself.
    bool refuse = false;
    // The calls hold a pointer to this object, so it must outlive the PowerCalls it gives out.
    PowerCalls Calls() {
        PowerCalls power;
        power.takeShutdownPrivilege = [this] {
            calls.push_back("privilege");
            return true;
        };
        // Sleep and hibernate share one call, and the flag is recorded as a different word to tell
        // them apart.
        power.suspend = [this](bool hibernate) {
            calls.push_back(hibernate ? "hibernate" : "sleep");
            return !refuse;
        };
        power.shutDown = [this] {
            calls.push_back("shut down");
            return !refuse;
        };
        return power;
    }
};

TEST(WhenDone, EachActionTakesTheShutdownPrivilegeAndMakesItsOneCall) {
    const struct {
        WhenDone action;
        const wchar_t* item;
        const wchar_t* countdown;
        std::vector<std::string> calls;
    } cases[] = {
        {WhenDone::Nothing, L"Do nothing", L"", {}},
        {WhenDone::Sleep, L"Sleep", L"Korvane will put the computer to sleep in 60 s.", {"privilege", "sleep"}},
        {WhenDone::Hibernate,
         L"Hibernate",
         L"Korvane will hibernate the computer in 60 s.",
         {"privilege", "hibernate"}},
        {WhenDone::ShutDown, L"Shut down", L"Korvane will shut down the computer in 60 s.", {"privilege", "shut down"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.item));
        EXPECT_EQ(WhenDoneItem(c.action), std::wstring(c.item));
        EXPECT_EQ(CountdownText(c.action, 60), c.countdown);
        RecordedPower power;
        EXPECT_TRUE(PerformWhenDone(c.action, power.Calls()));
        EXPECT_EQ(power.calls, c.calls);
        power.refuse = true;
        // Nothing makes no power call that could be refused, so it still succeeds; the other three
        // must pass the refusal on.
        EXPECT_EQ(PerformWhenDone(c.action, power.Calls()), c.action == WhenDone::Nothing);
    }
    EXPECT_EQ(WhenDoneFailedText(WhenDone::Sleep, ERROR_ACCESS_DENIED),
              L"Windows did not let Korvane put the computer to sleep (" + SystemMessage(ERROR_ACCESS_DENIED) + L").");
}

class CountdownTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner.CreateForm(L"Korvane", 300, 200, 0, 0);
        owner.Show();
    }
    std::unique_ptr<TCountdownForm> Open(WhenDone action) {
        // The box reads its time from now, so a test moves the minute along without waiting for
        // it.
        auto box = std::make_unique<TCountdownForm>(owner, action, [this] { return now; });
        box->OnElapsed = [this](TObject*) { ++elapsed; };
        box->OnCancel = [this](TObject*) { ++cancelled; };
        Pump();
        return box;
    }
    // The clock moves on, and the box's timer sees it.
    void Wait(uint64_t ms, TCountdownForm& box) {
        now += ms;
        const uint64_t deadline = kStart + 60000;
        // Seconds are rounded up: 30200 ms into the minute 29800 ms are left, which shows as 30,
        // and the last 100 ms still show as 1. The comparison comes first because the unsigned
        // difference would wrap once the deadline is past.
        const int expected = now >= deadline ? 0 : static_cast<int>((deadline - now + 999) / 1000);
        // The real timer has to fire before the box sees the new time, so messages are handled
        // until it shows the expected number, for 3 seconds of real time at most. After that the
        // caller's own checks fail.
        for (DWORD start = ::GetTickCount(); box.SecondsLeft() != expected && ::GetTickCount() - start < 3000;) {
            Application.HandleEvents(20);
        }
        Pump();
    }

    static constexpr uint64_t kStart = 1000000;
    TForm owner;
    uint64_t now = kStart;
    int elapsed = 0;
    int cancelled = 0;
};

TEST_F(CountdownTest, CountsDownAMinuteThenAsksForTheAction) {
    auto box = Open(WhenDone::ShutDown);
    EXPECT_TRUE(box->Visible());
    EXPECT_EQ(::GetWindow(box->Handle(), GW_OWNER), owner.Handle());
    EXPECT_TRUE(::GetWindowLongW(box->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(box->MessageText.Caption(), L"Korvane will shut down the computer in 60 s.");
    EXPECT_EQ(box->CancelButton.Caption(), L"Cancel");
    EXPECT_EQ(::GetFocus(), box->CancelButton.Handle()) << "Enter or space cancels";
    Wait(30200, *box);
    EXPECT_EQ(box->MessageText.Caption(), L"Korvane will shut down the computer in 30 s.");
    // This makes 59900 ms in all, just short of the deadline, so the action must not have been
    // asked for yet.
    Wait(29700, *box);
    EXPECT_EQ(box->MessageText.Caption(), L"Korvane will shut down the computer in 1 s.");
    EXPECT_EQ(elapsed, 0);
    Wait(100, *box);
    EXPECT_EQ(elapsed, 1);
    // Once only, however long the box stays.
    now += 5000;
    // Calling Tick directly checks a late tick without relying on the timer still running.
    box->Tick();
    Pump();
    EXPECT_EQ(elapsed, 1);
    EXPECT_EQ(cancelled, 0);
}

TEST_F(CountdownTest, CancelCloseBoxAndEscEndTheCountdown) {
    const struct {
        const char* name;
        void (*press)(TCountdownForm& box);
    } ways[] = {
        {"Cancel", [](TCountdownForm& box) { ::SendMessageW(box.CancelButton.Handle(), BM_CLICK, 0, 0); }},
        {"close box", [](TCountdownForm& box) { ::SendMessageW(box.Handle(), WM_CLOSE, 0, 0); }},
        {"Esc",
         [](TCountdownForm& box) {
             ::SetFocus(box.CancelButton.Handle());
             ::PostMessageW(box.CancelButton.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
             // The key is posted, not sent, so it is handled only when the messages are pumped.
             // The two ways above use SendMessageW, which returns after the message has been
             // handled.
             Pump();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // The three ways share one fixture, so the counts and the clock start afresh for each,
        // before the box is opened.
        elapsed = cancelled = 0;
        now = kStart;
        auto box = Open(WhenDone::Sleep);
        Wait(10000, *box);
        EXPECT_EQ(box->MessageText.Caption(), L"Korvane will put the computer to sleep in 50 s.");
        way.press(*box);
        EXPECT_EQ(cancelled, 1);
        // Nothing happens when the minute is up.
        now += 60000;
        // The clock now stands 70 s after the start, past the deadline, yet a cancelled box must
        // neither ask for the action nor report a second cancel.
        box->Tick();
        Pump();
        EXPECT_EQ(elapsed, 0);
        EXPECT_EQ(cancelled, 1);
    }
}

}  // namespace
