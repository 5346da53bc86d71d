// The box that counts down before the computer is put to sleep, hibernated
// or shut down at the end of a queue: "Korvane will put the computer to
// sleep in 60 s." with Cancel. The owner does the action when the time is
// up (OnElapsed); Cancel, the close box and Esc give OnCancel.
#pragma once

#include <cstdint>
#include <functional>

#include "Forms.h"
#include "WhenDone.h"

class TCountdownForm : public TForm {
public:
    // Shown at once, above the owner, counting from kWhenDoneSeconds; now
    // gives the time in milliseconds (GetTickCount64 when empty).
    TCountdownForm(TForm& owner, WhenDone action, std::function<uint64_t()> now = nullptr);
    ~TCountdownForm() override;

    TStaticText MessageText;
    TButton CancelButton;

    TNotifyEvent OnElapsed;
    TNotifyEvent OnCancel;

    WhenDone Action() const { return action_; }
    int SecondsLeft() const { return secondsLeft_; }
    // Looks at the clock (the form's timer does, several times a second).
    void Tick();

private:
    bool FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void Cancel();

    WhenDone action_;
    std::function<uint64_t()> now_;
    uint64_t deadline_ = 0;
    int secondsLeft_ = kWhenDoneSeconds;
    bool over_ = false;
    TTimer timer_;
};
