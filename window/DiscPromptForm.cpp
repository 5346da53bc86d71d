/*
 * Turns each way of answering the box into one of two callbacks: the Skip button gives OnSkip,
 * while the Stop button, the close box and Esc give OnStop.
 */
#include "DiscPromptForm.h"

namespace {

// A text shown as it is, ampersands and all.
std::wstring Plain(const std::wstring& text) {
    std::wstring plain;
    for (wchar_t c : text) {
        plain += c;
        // A static control takes a single & as the mark for an underlined letter; doubled, it
        // shows as one, so R&B is passed on as R&&B.
        if (c == L'&') plain += L'&';
    }
    return plain;
}

}  // namespace

TDiscPromptForm::TDiscPromptForm(TForm& owner, const std::wstring& question) {
    RECT ownerRect{0, 0, 0, 0};
    ::GetWindowRect(owner.Handle(), &ownerRect);
    CreateForm(L"Korvane", 420, 116, ownerRect.left + Scale(48), ownerRect.top + Scale(120), owner.Handle());
    MessageText.Create(*this, 21, 21, 378, 36, Plain(question));
    SkipButton.Create(*this, 190, 66, 98, 33, L"Skip");
    StopButton.Create(*this, 301, 66, 98, 33, L"Stop");
    SkipButton.OnClick = [this](TObject* sender) {
        if (OnSkip) OnSkip(sender);
    };
    StopButton.OnClick = [this](TObject* sender) {
        if (OnStop) OnStop(sender);
    };
    OnCloseQuery = [this](TObject* sender, bool& canClose) {
        // Refuses the close: the box stays until its owner destroys it.
        canClose = false;
        if (OnStop) OnStop(sender);
    };
    OnMessage = [this](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        return FormMessage(msg, wParam, lParam, result);
    };
    Show();
    ::SetFocus(SkipButton.Handle());
}

TDiscPromptForm::~TDiscPromptForm() { DestroyHandle(); }

bool TDiscPromptForm::FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // A control's command carries its window handle in lParam; zero means that it did not come
    // from one.
    if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL && lParam == 0) {
        if (OnStop) OnStop(this);
        result = 0;
        return true;
    }
    return false;
}
