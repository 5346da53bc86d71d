// The application object, the screen, colours, and the message box and
// shell hooks.
#include "Application.h"

#include <commctrl.h>

#include <utility>

#include "Form.h"
#include "HandleWatch.h"
#include "Shell.h"

namespace {

// A static inside the function is built on the first call, so the hook can be used whatever order
// the program's globals are set up in. The reference lets SetMessageBoxHook replace the very
// object that ShowMessageBox reads.
MessageBoxHook& MessageHook() {
    static MessageBoxHook hook;
    return hook;
}

ShellOpenHook& OpenHook() {
    static ShellOpenHook hook;
    return hook;
}

}  // namespace

COLORREF ColorToRGB(TColor color) {
    switch (color) {
    case clWindow:
        return ::GetSysColor(COLOR_WINDOW);
    case clWindowText:
        return ::GetSysColor(COLOR_WINDOWTEXT);
    case clBtnFace:
    default:
        return ::GetSysColor(COLOR_BTNFACE);
    }
}

// ---------------------------------------------------------------------------
TScreen Screen;

// Screen is a global, so this runs before the program's entry point and the density is read just
// once. Without a device context it falls back to 96.
TScreen::TScreen() {
    WindowDC dc;
    PixelsPerInch = dc.Get() ? ::GetDeviceCaps(dc.Get(), LOGPIXELSY) : 96;
}

// Cursors loaded with a null instance are shared system ones, so callers must not destroy them.
HCURSOR TScreen::CursorHandle(TCursor cursor) {
    switch (cursor) {
    case crHourGlass:
        return ::LoadCursorW(nullptr, IDC_WAIT);
    case crHandPoint:
        return ::LoadCursorW(nullptr, IDC_HAND);
    case crAppStart:
        return ::LoadCursorW(nullptr, IDC_APPSTARTING);
    case crDefault:
    default:
        return ::LoadCursorW(nullptr, IDC_ARROW);
    }
}

// The new value is stored first because the WM_SETCURSOR sent below can come back to
// TForm::HandleSetCursor, which reads Screen.Cursor().
void TScreen::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    if (cursor != crDefault) {
        ::SetCursor(CursorHandle(cursor));
        return;
    }
    // Back to the default: let the window under the mouse choose again.
    POINT pt;
    if (!::GetCursorPos(&pt)) return;
    HWND under = ::WindowFromPoint(pt);
    // Only a window of this thread is asked, since a message sent to another thread's window would
    // block until that thread answered.
    if (under && ::GetWindowThreadProcessId(under, nullptr) == ::GetCurrentThreadId()) {
        ::SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    } else {
        ::SetCursor(CursorHandle(crDefault));
    }
}

// ---------------------------------------------------------------------------
TApplication Application;

void TApplication::Initialize() {
    // Only the classes the window uses: the standard ones and the progress bar.
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&icc);
}

void TApplication::SetMainForm(TForm& form) {
    if (!mainForm_) mainForm_ = &form;
}

bool TApplication::IsDialogKey(MSG& msg) {
    // Tab and arrow navigation between the controls of the form.
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    HWND top = ::GetAncestor(msg.hwnd, GA_ROOT);
    // A top window without a TControl behind it keeps the normal dispatch.
    if (!top || !TControl::FromHandle(top)) return false;
    return ::IsDialogMessageW(top, &msg) != FALSE;
}

void TApplication::Run() {
    while (!terminated_) HandleEvents(INFINITE);
}

void TApplication::HandleEvents(DWORD timeoutMs) {
    MainLoop.Wait(timeoutMs);
    ProcessMessages();
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // PeekMessageW has taken WM_QUIT off the queue, so the flag must remember it. If a nested
        // call made during long work meets it, Run still ends at its next check.
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            break;
        }
        // IsDialogMessageW has already translated and dispatched a key it accepts, so passing it
        // on would handle it twice.
        if (IsDialogKey(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// ---------------------------------------------------------------------------
void SetMessageBoxHook(MessageBoxHook hook) { MessageHook() = std::move(hook); }

int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
    // An empty std::function tests false, so setting an empty hook brings the real message box
    // back.
    if (MessageHook()) return MessageHook()(owner, text, caption, flags);
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
}

void ShowMessage(const std::wstring& text) {
    HWND owner = Application.MainForm() ? Application.MainForm()->Handle() : ::GetActiveWindow();
    ShowMessageBox(owner, text, Application.Title, MB_OK);
}

void SetShellOpenHook(ShellOpenHook hook) { OpenHook() = std::move(hook); }

void ShellOpen(HWND owner, const std::wstring& file) {
    if (OpenHook()) {
        OpenHook()(owner, file);
        return;
    }
    shell::Execute(owner, L"open", file.c_str(), SW_SHOWNORMAL);
}

