/*
 * Builds a topmost box and counts down against a clock, reporting the end through one of two
 * callbacks. The timer calls Tick, which refreshes the text and gives OnElapsed at the deadline;
 * the button, the close box and Esc all go through Cancel. Both share over_, so whichever ends the
 * countdown first silences the other.
 */
#include "CountdownForm.h"

TCountdownForm::TCountdownForm(TForm& owner, WhenDone action, std::function<uint64_t()> now)
    : action_(action), now_(now ? std::move(now) : std::function<uint64_t()>([] { return ::GetTickCount64(); })) {
    // The end is a fixed point on the clock, so late or merged timer messages do not lengthen the
    // countdown.
    deadline_ = now_() + kWhenDoneSeconds * 1000ull;
    RECT ownerRect{0, 0, 0, 0};
    ::GetWindowRect(owner.Handle(), &ownerRect);
    CreateForm(L"Korvane", 420, 116, ownerRect.left + Scale(48), ownerRect.top + Scale(120), owner.Handle());
    // Above every window: nobody may be at the computer to see it otherwise.
    ::SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    MessageText.Create(*this, 21, 21, 378, 36, CountdownText(action_, secondsLeft_));
    CancelButton.Create(*this, 301, 66, 98, 33, L"Cancel");
    CancelButton.OnClick = [this](TObject*) { Cancel(); };
    OnCloseQuery = [this](TObject*, bool& canClose) {
        canClose = false;
        Cancel();
    };
    OnMessage = [this](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        return FormMessage(msg, wParam, lParam, result);
    };
    timer_.Create(*this);
    timer_.Interval = 200;
    timer_.OnTimer = [this](TObject*) { Tick(); };
    Show();
    ::SetFocus(CancelButton.Handle());
    timer_.SetEnabled(true);
}

TCountdownForm::~TCountdownForm() { DestroyHandle(); }

bool TCountdownForm::FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL && lParam == 0) {
        Cancel();
        result = 0;
        return true;
    }
    return false;
}

void TCountdownForm::Tick() {
    if (over_) return;
    const uint64_t now = now_();
    const uint64_t left = deadline_ > now ? deadline_ - now : 0;
    // Rounds up: 59,001 ms left still shows 60, 1 ms shows 1, and 0 appears only once the deadline
    // is reached.
    const int seconds = static_cast<int>((left + 999) / 1000);
    if (seconds != secondsLeft_) {
        secondsLeft_ = seconds;
        MessageText.SetCaption(CountdownText(action_, secondsLeft_));
    }
    if (left > 0) return;
    // Set before the callback, so that a Tick or Cancel arriving while the handler runs does
    // nothing.
    over_ = true;
    timer_.SetEnabled(false);
    if (OnElapsed) OnElapsed(this);
}

void TCountdownForm::Cancel() {
    if (over_) return;
    over_ = true;
    timer_.SetEnabled(false);
    if (OnCancel) OnCancel(this);
}
