// The queue's pause while the disc of the entry at hand is in no drive: a
// box asking for it ("Insert the disc "MYSHOW_D2" into a drive.") with Skip
// and Stop. The queue's run looks for the disc whenever Windows says a
// device came or went, and takes the box away once the disc is there.
#pragma once

#include <string>

#include "Forms.h"

class TDiscPromptForm : public TForm {
public:
    // Shown at once, owned by the owner.
    TDiscPromptForm(TForm& owner, const std::wstring& question);
    ~TDiscPromptForm() override;

    TStaticText MessageText;
    TButton SkipButton;
    TButton StopButton;

    // Skip or Stop was pressed (the close box and Esc are Stop). The owner
    // destroys the box only once the handler has returned.
    TNotifyEvent OnSkip;
    TNotifyEvent OnStop;

private:
    bool FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
};
