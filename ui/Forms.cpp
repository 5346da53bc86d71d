/*
 * Wraps native windows in C++ objects: a window carries a pointer to its object, as a window
 * property for controls and as user data for forms, so that a message can be led back to the
 * object it concerns. The application object pumps messages and waits on handles. A form's window
 * procedure finds the form, which passes commands and colour requests to the control that sent
 * them, and group boxes hand such messages up to their top-level window so that nested controls
 * take the same path. A form must have its window, font and scale from CreateForm before controls
 * are created on it, because they read all three.
 */
#include "Forms.h"

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "Png.h"

namespace {

// A radio group's buttons also carry this property, but with a pointer to the group, as they have
// no object of their own.
const wchar_t kControlProp[] = L"KorvaneControl";
const wchar_t kFormClass[] = L"KorvaneForm";
const wchar_t kGroupClass[] = L"KorvaneGroupBox";

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

// A local static is built on the first call, so a hook can be set during static initialization
// without depending on the order of source files.
MessageBoxHook& MessageHook() {
    static MessageBoxHook hook;
    return hook;
}

ShellOpenHook& OpenHook() {
    static ShellOpenHook hook;
    return hook;
}

// Window messages that a container passes on to the form, which finds the
// control they concern.
bool IsForwarded(UINT msg) {
    // The colour messages matter as much as the commands: a control sends them to its direct
    // parent, and that parent's return value is the brush used.
    switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Colours are looked up at the moment of the call, so a later change of the system colours shows
// at the next lookup. An unknown value counts as the button face.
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

TScreen::TScreen() {
    ScreenDC dc;
    // Without a screen device context the usual density of 96 is assumed, so that later scaling
    // has a usable number.
    PixelsPerInch = dc.get() ? ::GetDeviceCaps(dc.get(), LOGPIXELSY) : 96;
}

HCURSOR TScreen::CursorHandle(TCursor cursor) {
    switch (cursor) {
    case crHourGlass:
        return ::LoadCursorW(nullptr, IDC_WAIT);
    case crHandPoint:
        return ::LoadCursorW(nullptr, IDC_HAND);
    case crDefault:
    default:
        return ::LoadCursorW(nullptr, IDC_ARROW);
    }
}

void TScreen::SetCursor(TCursor cursor) {
    // Stored before anything else because the WM_SETCURSOR sent further down makes a form ask the
    // screen for its cursor; with the old value still in place the form would set the hourglass
    // again.
    cursor_ = cursor;
    if (cursor != crDefault) {
        ::SetCursor(CursorHandle(cursor));
        return;
    }
    // Back to the default: let the window under the mouse choose again.
    POINT pt;
    if (!::GetCursorPos(&pt)) return;
    HWND under = ::WindowFromPoint(pt);
    // Only a window of this thread is asked. Sending to a window of another thread would wait
    // until that thread got round to answering.
    if (under && ::GetWindowThreadProcessId(under, nullptr) == ::GetCurrentThreadId()) {
        ::SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    } else {
        ::SetCursor(CursorHandle(crDefault));
    }
}

// ---------------------------------------------------------------------------
TApplication Application;

TApplication::~TApplication() {
    // A successful OleInitialize must be matched by one OleUninitialize, and a failed one by none,
    // hence the flag.
    if (oleInitialized_) ::OleUninitialize();
}

void TApplication::Initialize() {
    // A second call does not initialize OLE again once it has succeeded, which keeps the single
    // OleUninitialize in the destructor balanced. After a failure the next call tries again.
    if (!oleInitialized_) oleInitialized_ = SUCCEEDED(::OleInitialize(nullptr));
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    TGroupBox::RegisterClass();
}

void TApplication::SetMainForm(TForm& form) {
    // The first form wins and later calls change nothing. The choice matters because destroying
    // the main form ends the message loop.
    if (!mainForm_) mainForm_ = &form;
}

// True means IsDialogMessageW has already dealt with the message, so the caller must not translate
// or dispatch it again.
bool TApplication::IsDialogKey(MSG& msg) {
    // Tab and arrow navigation between the controls of the form.
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    HWND top = ::GetAncestor(msg.hwnd, GA_ROOT);
    // Only top-level windows that carry a control pointer get dialog navigation; keys meant for
    // other windows of the thread take the ordinary path.
    if (!top || !TControl::FromHandle(top)) return false;
    return ::IsDialogMessageW(top, &msg) != FALSE;
}

void TApplication::Run() {
    while (!terminated_) HandleEvents(INFINITE);
}

// One round of the loop: wait for a watched handle, a message or the timeout, run at most one
// handle's action, then empty the message queue. Run repeats this until WM_QUIT has been seen.
void TApplication::HandleEvents(DWORD timeoutMs) {
    std::vector<HANDLE> handles;
    for (const auto& w : watched_) handles.push_back(w.first);
    // The wait call takes MAXIMUM_WAIT_OBJECTS entries, which is 64, and the message queue uses
    // one of them. With 70 handles watched, the first 63 are waited on.
    const DWORD count = static_cast<DWORD>(std::min<size_t>(handles.size(), MAXIMUM_WAIT_OBJECTS - 1));
    // MWMO_INPUTAVAILABLE makes the wait return for messages already in the queue too. Without it,
    // input that was seen earlier but not removed could leave the loop asleep.
    const DWORD woken =
        ::MsgWaitForMultipleObjectsEx(count, handles.data(), timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // With three handles, results 0 to 2 name a handle and 3 means that messages have arrived. A
    // timeout or a failure gives a larger number and also falls through to the message pump.
    if (woken < WAIT_OBJECT_0 + count) {
        const HANDLE signalled = handles[woken - WAIT_OBJECT_0];
        for (auto it = watched_.begin(); it != watched_.end(); ++it) {
            if (it->first == signalled) {
                // A watch fires once. The action is moved out and its entry erased before the
                // call, so the action may watch the same handle again or change the list; the
                // iterator is not used after that.
                std::function<void()> action = std::move(it->second);
                watched_.erase(it);
                action();
                break;
            }
        }
    }
    ProcessMessages();
}

void TApplication::WatchHandle(HANDLE handle, std::function<void()> signalled) {
    // Dropping an earlier entry first keeps one action per handle, the latest one given.
    UnwatchHandle(handle);
    watched_.emplace_back(handle, std::move(signalled));
}

void TApplication::UnwatchHandle(HANDLE handle) {
    watched_.erase(std::remove_if(watched_.begin(), watched_.end(),
                                  [handle](const auto& w) { return w.first == handle; }),
                   watched_.end());
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The flag is what stops Run; leaving this loop alone would only end the current
            // round. Messages still queued behind WM_QUIT are not dispatched here.
            terminated_ = true;
            break;
        }
        // Must come before translation, or a Tab key would move the focus and also reach the
        // control as a typed character.
        if (IsDialogKey(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// ---------------------------------------------------------------------------
void SetMessageBoxHook(MessageBoxHook hook) { MessageHook() = std::move(hook); }

// An installed hook replaces the system's box entirely, and its return value stands for the button
// pressed.
int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
    if (MessageHook()) return MessageHook()(owner, text, caption, flags);
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
}

void ShowMessage(const std::wstring& text) {
    // The owner is disabled while the box is open, so the main form is preferred; before there is
    // one, the thread's active window takes its place.
    HWND owner = Application.MainForm() ? Application.MainForm()->Handle() : ::GetActiveWindow();
    ShowMessageBox(owner, text, Application.Title, MB_OK);
}

void SetShellOpenHook(ShellOpenHook hook) { OpenHook() = std::move(hook); }

void ShellOpen(HWND owner, const std::wstring& file) {
    if (OpenHook()) {
        OpenHook()(owner, file);
        return;
    }
    ::ShellExecuteW(owner, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// ---------------------------------------------------------------------------
TControl::~TControl() {
    // A form has destroyed its own window by now; a control whose parent
    // went first has nothing left to destroy.
    if (hwnd_ && ::IsWindow(hwnd_) && TControl::FromHandle(hwnd_) == this) {
        ::RemovePropW(hwnd_, kControlProp);
        ::DestroyWindow(hwnd_);
    }
}

// Gives null for a null handle and for a window without the property, such as the list inside a
// combo box. Callers rely on this to tell their own windows from others.
TControl* TControl::FromHandle(HWND hwnd) {
    return hwnd ? static_cast<TControl*>(::GetPropW(hwnd, kControlProp)) : nullptr;
}

// Setting the property is what lets FromHandle, and with it the form's message handling, find this
// object. The object must therefore stay at its address while the window lives.
void TControl::Attach(HWND hwnd) {
    hwnd_ = hwnd;
    if (hwnd_) ::SetPropW(hwnd_, kControlProp, this);
}

HWND TControl::ParentHandle() const { return hwnd_ ? ::GetParent(hwnd_) : nullptr; }

// Shared by the controls' Create methods. Position and size are design units relative to the
// parent's client area and are scaled here, so callers must pass them unscaled.
void TControl::CreateControl(TControl& parent, const wchar_t* className, DWORD style, DWORD exStyle, int left,
                             int top, int width, int height, const std::wstring& caption) {
    // The form comes from the parent's own Form, so a control inside a group box gets the same
    // form, font and scale as one placed directly on it.
    form_ = parent.Form();
    const TForm& f = *form_;
    HWND hwnd = ::CreateWindowExW(exStyle, className, caption.c_str(), style | WS_CHILD | WS_VISIBLE, f.Scale(left),
                                  f.Scale(top), f.Scale(width), f.Scale(height), parent.Handle(), nullptr,
                                  Instance(), nullptr);
    Attach(hwnd);
    // The font stays the property of the form; the window merely borrows the handle. FALSE leaves
    // out the redraw.
    if (hwnd) ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(form_->Font()), FALSE);
}

bool TControl::Enabled() const { return hwnd_ && ::IsWindowEnabled(hwnd_); }

void TControl::SetEnabled(bool enabled) {
    if (hwnd_) ::EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

std::wstring TControl::Caption() const {
    if (!hwnd_) return {};
    int length = ::GetWindowTextLengthW(hwnd_);
    // One extra character makes room for the terminator that GetWindowTextW writes. For "OK" the
    // buffer holds three characters and is cut back to two below.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    length = ::GetWindowTextW(hwnd_, &text[0], length + 1);
    // The count copied can be smaller than the length asked for first, so the string is cut to
    // what really arrived, and to nothing on failure.
    text.resize(static_cast<size_t>(std::max(length, 0)));
    return text;
}

void TControl::SetCaption(const std::wstring& caption) {
    if (hwnd_) ::SetWindowTextW(hwnd_, caption.c_str());
}

RECT TControl::BoundsRect() const {
    RECT r{0, 0, 0, 0};
    if (!hwnd_) return r;
    ::GetWindowRect(hwnd_, &r);
    HWND parent = ::GetParent(hwnd_);
    // GetParent also returns the owner of a top-level window, so the style is checked. A child's
    // rectangle is converted to its parent's client coordinates, while a top-level window's stays
    // in screen coordinates.
    if (parent && (::GetWindowLongW(hwnd_, GWL_STYLE) & WS_CHILD)) {
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

void TControl::Repaint() {
    if (!hwnd_) return;
    ::InvalidateRect(hwnd_, nullptr, TRUE);
    ::UpdateWindow(hwnd_);
}

// Controls without events of their own inherit this and ignore notifications.
void TControl::Notify(HWND, int) {}

// ---------------------------------------------------------------------------
TForm::TForm() { form_ = this; }

TForm::~TForm() {
    // The derived window class destroys its window first, while its handlers
    // can still run; this only catches what is left.
    if (hwnd_ && ::IsWindow(hwnd_)) {
        ::RemovePropW(hwnd_, kControlProp);
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
}

// Rounds to the nearest pixel. At the design density the result equals the input; at one and a
// half times that density 100 becomes about 150.
int TForm::Scale(int designPixels) const { return ::MulDiv(designPixels, textHeight_, DesignTextHeight); }

// Needs the density that CreateForm stores, so it must be called after it.
HFONT TForm::MakeFont(int designHeight, bool underline) {
    LOGFONTW lf{};
    // A negative height asks for the height of the characters rather than of the whole line cell.
    lf.lfHeight = -::MulDiv(designHeight, pixelsPerInch_, DesignPixelsPerInch);
    lf.lfWeight = FW_NORMAL;
    lf.lfUnderline = underline ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    ::lstrcpynW(lf.lfFaceName, L"Tahoma", LF_FACESIZE);
    // The form keeps the font, so a caller uses the returned handle without deleting it and may
    // rely on it while the form exists. Repeated calls with the same arguments add a font each
    // time.
    extraFonts_.emplace_back(::CreateFontIndirectW(&lf));
    return extraFonts_.back().get();
}

void TForm::CreateForm(const std::wstring& caption, int clientWidth, int clientHeight, int left, int top) {
    // The static makes the registration run once, however many forms are created.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &TForm::WindowProc;
        wc.hInstance = Instance();
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        // Windows expects a system colour index plus one where a brush handle would otherwise
        // stand.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kFormClass;
        return ::RegisterClassExW(&wc);
    }();
    (void)atom;
    TGroupBox::RegisterClass();

    // The font scales with the density, the layout with the font's height.
    pixelsPerInch_ = Screen.PixelsPerInch > 0 ? Screen.PixelsPerInch : DesignPixelsPerInch;
    LOGFONTW lf{};
    // At one and a half times the design density this gives a character height of 21 instead of
    // 14.
    lf.lfHeight = -::MulDiv(14, pixelsPerInch_, DesignPixelsPerInch);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpynW(lf.lfFaceName, L"Tahoma", LF_FACESIZE);
    font_.reset(::CreateFontIndirectW(&lf));
    // The layout scales with the text height the density gives the design
    // font. It is taken from the density rather than measured: renderers
    // round the same font's height differently, and the design's places
    // must come out exactly at the design density.
    textHeight_ = ::MulDiv(DesignTextHeight, pixelsPerInch_, DesignPixelsPerInch);

    // There is no sizing border or maximize box, because the layout is computed once and does not
    // follow a new size. WS_VISIBLE is absent too: the form stays hidden until Show, so controls
    // can be added unseen.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    // WS_EX_CONTROLPARENT lets Tab navigation reach into the form's children.
    const DWORD exStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
    // The design gives the client area, so the rectangle is grown by caption and borders before it
    // serves as the window size.
    RECT r{0, 0, Scale(clientWidth), Scale(clientHeight)};
    ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
    // The last argument comes back in WM_NCCREATE, where WindowProc uses it to tie the window to
    // this object before CreateWindowExW returns.
    HWND hwnd = ::CreateWindowExW(exStyle, kFormClass, caption.c_str(), style, left, top, r.right - r.left,
                                  r.bottom - r.top, nullptr, nullptr, Instance(), this);
    // The handle is already set by then; what this adds is the property by which FromHandle
    // recognizes the form.
    Attach(hwnd);
    ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);

    // WM_SETICON does not hand over ownership, so the form holds both icons for as long as the
    // window shows them. If the resource is not found, no icon is set.
    bigIcon_.reset(static_cast<HICON>(::LoadImageW(Instance(), L"MAINICON", IMAGE_ICON,
                                                   ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0)));
    smallIcon_.reset(static_cast<HICON>(::LoadImageW(Instance(), L"MAINICON", IMAGE_ICON,
                                                     ::GetSystemMetrics(SM_CXSMICON),
                                                     ::GetSystemMetrics(SM_CYSMICON), 0)));
    if (bigIcon_) ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.get()));
    if (smallIcon_) ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
}

// CreateForm does not call this, so whoever builds the form decides when OnCreate runs, for
// instance after the controls exist.
void TForm::DoCreate() {
    if (OnCreate) OnCreate(this);
}

// Goes straight to destruction without asking OnCloseQuery, unlike Close. OnDestroy still runs,
// through WM_DESTROY.
void TForm::DestroyHandle() {
    if (hwnd_ && ::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
}

void TForm::Close() {
    // Sent rather than posted: the query and, if it is granted, the destruction are over when this
    // returns.
    if (hwnd_) ::SendMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void TForm::Show() {
    if (!hwnd_) return;
    ::ShowWindow(hwnd_, SW_SHOWNORMAL);
    ::UpdateWindow(hwnd_);
}

// Ids count upwards and are not given out again after a removal, so a late WM_TIMER for a removed
// timer finds no match.
UINT_PTR TForm::AddTimer(TTimer* timer) {
    UINT_PTR id = nextTimerId_++;
    // The list holds a bare pointer, which stays valid because the timer's destructor takes it out
    // again.
    timers_.emplace_back(id, timer);
    return id;
}

void TForm::RemoveTimer(UINT_PTR id) {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [id](const auto& t) { return t.first == id; }),
                  timers_.end());
    // A timer may be removed after the window has gone, and then there is no system timer left to
    // stop.
    if (hwnd_ && ::IsWindow(hwnd_)) ::KillTimer(hwnd_, id);
}

LRESULT CALLBACK TForm::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The first message that carries the object pointer. The handle is stored at once because
    // HandleMessage works with it, and messages arrive while CreateWindowExW is still running.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        static_cast<TForm*>(cs->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* form = reinterpret_cast<TForm*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // True for messages before WM_NCCREATE and for those after WM_NCDESTROY has cleared the
    // pointer.
    if (!form) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    return form->HandleMessage(msg, wParam, lParam);
}

// Order of precedence: the screen's cursor wins everywhere, even over the frame, then the
// control's own cursor. False leaves the choice to the default procedure.
bool TForm::HandleSetCursor(HWND over, UINT hitTest) {
    if (Screen.Cursor() != crDefault) {
        ::SetCursor(TScreen::CursorHandle(Screen.Cursor()));
        return true;
    }
    // Outside the client area the default procedure has to choose, as it knows the cursors for the
    // frame.
    if (hitTest != HTCLIENT) return false;
    TControl* control = TControl::FromHandle(over);
    if (control && control->OwnCursor() != crDefault) {
        ::SetCursor(TScreen::CursorHandle(control->OwnCursor()));
        return true;
    }
    return false;
}

LRESULT TForm::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A copy, so that the default procedure at the end can be called without relying on the
    // member, which WM_NCDESTROY clears.
    HWND hwnd = hwnd_;
    switch (msg) {
    case WM_COMMAND: {
        HWND source = reinterpret_cast<HWND>(lParam);
        // The sender is found by its window handle, not by a command id, as the controls are
        // created without ids. A command with no window behind it, such as one from a menu, is
        // dropped.
        if (TControl* control = TControl::FromHandle(source)) control->Notify(source, HIWORD(wParam));
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        HWND source = reinterpret_cast<HWND>(lParam);
        TControl* control = TControl::FromHandle(source);
        if (!control && source) control = TControl::FromHandle(::GetParent(source));  // a combo's own list
        if (control) {
            // A control that returns no brush leaves the message to the default procedure, which
            // supplies the system colours.
            if (HBRUSH brush = control->ColorBrush(reinterpret_cast<HDC>(wParam))) {
                return reinterpret_cast<LRESULT>(brush);
            }
        }
        break;
    }
    case WM_SETCURSOR:
        if (HandleSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(lParam))) return TRUE;
        break;
    case WM_TIMER: {
        for (auto& t : timers_) {
            if (t.first == wParam) {
                TTimer* timer = t.second;
                // A WM_TIMER already on its way can arrive after the timer was switched off, so
                // the state is checked again. The handler may add or remove timers, which is why
                // the loop returns without touching the list again.
                if (timer->Enabled() && timer->OnTimer) timer->OnTimer(timer);
                return 0;
            }
        }
        break;
    }
    case WM_CLOSE: {
        // Closing is allowed unless OnCloseQuery sets this to false; without a handler the window
        // is destroyed.
        bool canClose = true;
        if (OnCloseQuery) OnCloseQuery(this, canClose);
        if (canClose) ::DestroyWindow(hwnd_);
        return 0;
    }
    case WM_DESTROY: {
        // At this point the child windows still exist, so the handler can read its controls.
        if (OnDestroy) OnDestroy(this);
        // Puts WM_QUIT in the queue, which ProcessMessages turns into the end of Run. Other forms
        // close without that effect.
        if (Application.MainForm() == this) ::PostQuitMessage(0);
        return 0;
    }
    // The last message a window receives. The links to the object are cut here, and clearing the
    // handle makes later calls such as Show, Close or the destructor see that there is no window.
    case WM_NCDESTROY: {
        ::RemovePropW(hwnd_, kControlProp);
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        LRESULT result = ::DefWindowProcW(hwnd, msg, wParam, lParam);
        hwnd_ = nullptr;
        return result;
    }
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
void TImage::Create(TControl& parent, int left, int top, int width, int height) {
    CreateControl(parent, L"STATIC", SS_BITMAP, 0, left, top, width, height, L"");
}

bool TImage::LoadPngResource(const wchar_t* resourceName) {
    HRSRC res = ::FindResourceW(Instance(), resourceName, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!res) return false;
    HGLOBAL data = ::LoadResource(Instance(), res);
    const void* bytes = data ? ::LockResource(data) : nullptr;
    DWORD size = ::SizeofResource(Instance(), res);
    // Up to the decoding below, a missing, empty or unreadable resource returns false with the
    // current bitmap untouched.
    if (!bytes || size == 0) return false;

    PngImage image;
    if (!DecodePng(static_cast<const unsigned char*>(bytes), size, image)) return false;
    // The background colour is read at load time. The member keeps the bitmap because the static
    // control only displays the handle it is given.
    bitmap_.reset(MakeBitmapOver(image, ColorToRGB(clBtnFace)));
    if (!bitmap_) return false;
    pictureSize_ = SIZE{static_cast<LONG>(image.width), static_cast<LONG>(image.height)};
    ::SendMessageW(hwnd_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap_.get()));
    // The window takes the picture's size in pixels without scaling; its position does not change.
    if (AutoSize) {
        ::SetWindowPos(hwnd_, nullptr, 0, 0, pictureSize_.cx, pictureSize_.cy,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return true;
}

// ---------------------------------------------------------------------------
void TLabel::Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption,
                    TAlignment alignment, int fontHeight, bool underline, TCursor cursor) {
    cursor_ = cursor;
    const DWORD align = alignment == taRightJustify ? SS_RIGHT : SS_LEFT;
    // SS_NOTIFY is needed for clicks, since a static control otherwise reports none. SS_NOPREFIX
    // shows an ampersand as it is instead of underlining the next letter.
    CreateControl(parent, L"STATIC", align | SS_NOTIFY | SS_NOPREFIX, 0, left, top, width, height, caption);
    // Replaces the form font that CreateControl has just set.
    HFONT font = form_->MakeFont(fontHeight, underline);
    ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    // Auto width: the text's extent; a right-justified label keeps its
    // right edge where the design put it.
    ScreenDC dc;
    // The text must be measured in the label's own font; the device context's default font would
    // give a wrong width.
    SelectObjectScope select(dc.get(), font);
    SIZE extent{0, 0};
    ::GetTextExtentPoint32W(dc.get(), caption.c_str(), static_cast<int>(caption.size()), &extent);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc.get(), &tm);
    RECT r = BoundsRect();
    const int newWidth = extent.cx;
    // With the left edge at 100, a design width of 80 and text 50 wide, the right edge is 180 and
    // the label moves to 130.
    const int newLeft = alignment == taRightJustify ? r.right - newWidth : r.left;
    ::SetWindowPos(hwnd_, nullptr, newLeft, r.top, newWidth, tm.tmHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLabel::Notify(HWND, int code) {
    if (code == STN_CLICKED && OnClick) OnClick(this);
}

// ---------------------------------------------------------------------------
namespace {

LRESULT CALLBACK GroupBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (IsForwarded(msg)) {
        // Notifications of the controls inside go to the form, which owns
        // their handlers.
        HWND top = ::GetAncestor(hwnd, GA_ROOT);
        // The answer must be passed back, since for a colour message it is the brush the control
        // will use.
        return ::SendMessageW(top, msg, wParam, lParam);
    }
    switch (msg) {
    case WM_ERASEBKGND: {
        RECT r;
        ::GetClientRect(hwnd, &r);
        ::FillRect(reinterpret_cast<HDC>(wParam), &r, ::GetSysColorBrush(COLOR_BTNFACE));
        // Nonzero tells Windows that the background is done.
        return 1;
    }
    case WM_SETTEXT: {
        // The default procedure stores the text, but the caption is drawn by this class, so the
        // window has to be invalidated for the new text to appear.
        LRESULT result = ::DefWindowProcW(hwnd, msg, wParam, lParam);
        ::InvalidateRect(hwnd, nullptr, TRUE);
        return result;
    }
    // A window class of one's own has no font storage, so the handle is kept as a property for
    // WM_PAINT and WM_GETFONT. It is borrowed and not deleted here.
    case WM_SETFONT:
        ::SetPropW(hwnd, L"KorvaneFont", reinterpret_cast<HANDLE>(wParam));
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(::GetPropW(hwnd, L"KorvaneFont"));
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        RECT r;
        ::GetClientRect(hwnd, &r);
        HFONT font = static_cast<HFONT>(::GetPropW(hwnd, L"KorvaneFont"));
        HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
        TEXTMETRICW tm{};
        ::GetTextMetricsW(dc, &tm);
        // Frame below the caption's middle, caption on a gap in it.
        RECT frame = r;
        // With a text height of 16 the frame's top line lies 8 pixels down, level with the middle
        // of the caption.
        frame.top += tm.tmHeight / 2;
        ::DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        int length = ::GetWindowTextLengthW(hwnd);
        if (length > 0) {
            std::wstring text(static_cast<size_t>(length) + 1, L'\0');
            length = ::GetWindowTextW(hwnd, &text[0], length + 1);
            text.resize(static_cast<size_t>(length));
            SIZE extent{0, 0};
            ::GetTextExtentPoint32W(dc, text.c_str(), length, &extent);
            // The cleared gap leaves 2 pixels on either side of the text: for a caption 40 wide it
            // runs from 8 to 52, with the text from 10 to 50.
            RECT textRect{8, 0, 8 + extent.cx + 4, tm.tmHeight};
            ::FillRect(dc, &textRect, ::GetSysColorBrush(COLOR_BTNFACE));
            ::SetBkMode(dc, TRANSPARENT);
            ::SetTextColor(dc, ::GetSysColor(::IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
            ::TextOutW(dc, 10, 0, text.c_str(), length);
        }
        if (oldFont) ::SelectObject(dc, oldFont);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    // Window properties must be removed before the window is gone, as Windows does not do it for
    // the program.
    case WM_NCDESTROY:
        ::RemovePropW(hwnd, L"KorvaneFont");
        break;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

void TGroupBox::RegisterClass() {
    // Initialize, CreateForm and the Create methods may all call this; the static keeps it to one
    // registration.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &GroupBoxProc;
        wc.hInstance = Instance();
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kGroupClass;
        return ::RegisterClassExW(&wc);
    }();
    (void)atom;
}

void TGroupBox::Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption) {
    RegisterClass();
    // Clipping the children keeps the box's own background painting from covering them, and
    // WS_EX_CONTROLPARENT lets Tab move into the box.
    CreateControl(parent, kGroupClass, WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, left, top, width,
                  height, caption);
}

// ---------------------------------------------------------------------------
void TButton::Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption) {
    CreateControl(parent, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, left, top, width, height, caption);
}

void TButton::Notify(HWND, int code) {
    // Other notification codes are ignored, and a button without a handler does nothing.
    if (code == BN_CLICKED && OnClick) OnClick(this);
}

// ---------------------------------------------------------------------------
void TComboBox::Create(TControl& parent, int left, int top, int width, int height, int itemHeight) {
    // The height of a drop-down list is its closed height plus the list.
    CreateControl(parent, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, left, top, width,
                  height + 8 * itemHeight, L"");
    ::SendMessageW(hwnd_, CB_SETITEMHEIGHT, 0, form_->Scale(itemHeight));
    // The closed field's height, borders included, is the system's.
    ::SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), form_->Scale(itemHeight));
}

// The items live in the native list alone, so counts and texts are asked for each time and need
// the window to exist.
int TComboBox::ItemList::Count() const {
    return static_cast<int>(::SendMessageW(owner_.Handle(), CB_GETCOUNT, 0, 0));
}

std::wstring TComboBox::ItemList::Get(int index) const {
    LRESULT length = ::SendMessageW(owner_.Handle(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // An index outside the list yields CB_ERR, which is answered with an empty string.
    if (length == CB_ERR) return {};
    // The reported length leaves out the terminator, which CB_GETLBTEXT writes as well.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::SendMessageW(owner_.Handle(), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(length));
    return text;
}

void TComboBox::ItemList::Add(const std::wstring& text) {
    ::SendMessageW(owner_.Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void TComboBox::ItemList::Clear() { ::SendMessageW(owner_.Handle(), CB_RESETCONTENT, 0, 0); }

// Returns CB_ERR, which is -1, when nothing is selected.
int TComboBox::ItemIndex() const { return static_cast<int>(::SendMessageW(hwnd_, CB_GETCURSEL, 0, 0)); }

// Passing -1 clears the selection. A change made this way sends no selection notification.
void TComboBox::SetItemIndex(int index) { ::SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

void TComboBox::SetColor(TColor color) {
    color_ = color;
    // The old brush has the old colour; ColorBrush makes a new one when it is next asked. Nothing
    // is repainted here.
    brush_.reset();
}

// The combo box keeps ownership of the brush, which has to outlive the message. The background
// colour is set as well, or the area behind the letters would differ from the rest.
HBRUSH TComboBox::ColorBrush(HDC dc) {
    if (!brush_) brush_.reset(::CreateSolidBrush(ColorToRGB(color_)));
    ::SetBkColor(dc, ColorToRGB(color_));
    return brush_.get();
}

// ---------------------------------------------------------------------------
void TRadioGroup::Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption,
                         const std::vector<std::wstring>& items, int columns) {
    TGroupBox::RegisterClass();
    CreateControl(parent, kGroupClass, WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, left, top, width,
                  height, caption);

    // Columns of equal width filled top to bottom, rows sharing the height
    // below the caption.
    const int count = static_cast<int>(items.size());
    columns = std::max(columns, 1);
    // Rounds up: five items in two columns give three rows, so items 0 to 2 fill the first column
    // and 3 and 4 the second. The lower bound of 1 avoids a division by zero for an empty list.
    const int perColumn = std::max((count + columns - 1) / columns, 1);
    RECT client;
    ::GetClientRect(hwnd_, &client);
    const int textHeight = form_->TextHeight();
    const int columnWidth = (client.right - form_->Scale(10)) / columns;
    const int rowsHeight = client.bottom - textHeight - form_->Scale(5);
    const int rowHeight = rowsHeight / perColumn;
    // Pixels left over by the division are split above and below: 101 pixels in three rows leave
    // 2, so the rows start 1 pixel lower.
    const int topMargin = textHeight + 1 + (rowsHeight % perColumn) / 2;
    for (int i = 0; i < count; ++i) {
        DWORD style = BS_AUTORADIOBUTTON | WS_CHILD | WS_VISIBLE;
        // One group start and one tab stop make the buttons a single unit: Tab enters it once and
        // the arrow keys move inside it.
        if (i == 0) style |= WS_GROUP | WS_TABSTOP;
        HWND button = ::CreateWindowExW(0, L"BUTTON", items[static_cast<size_t>(i)].c_str(), style,
                                        (i / perColumn) * columnWidth + form_->Scale(8),
                                        (i % perColumn) * rowHeight + topMargin, columnWidth, rowHeight, hwnd_,
                                        nullptr, Instance(), nullptr);
        ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(form_->Font()), FALSE);
        ::SetPropW(button, kControlProp, this);
        // Stored in item order, so a button's place in the vector is its item index.
        buttons_.push_back(button);
    }
}

int TRadioGroup::ItemIndex() const { return itemIndex_; }

void TRadioGroup::SetItemIndex(int index) {
    // An index out of range becomes -1, which unchecks every button in the loop below. OnClick is
    // not called from here.
    itemIndex_ = (index >= 0 && index < Count()) ? index : -1;
    for (int i = 0; i < Count(); ++i) {
        ::SendMessageW(buttons_[static_cast<size_t>(i)], BM_SETCHECK, i == itemIndex_ ? BST_CHECKED : BST_UNCHECKED,
                       0);
    }
}

void TRadioGroup::SetEnabled(bool enabled) {
    TControl::SetEnabled(enabled);
    // Disabling the box blocks input to the buttons inside but does not grey them, so each is
    // disabled itself.
    for (HWND button : buttons_) ::EnableWindow(button, enabled ? TRUE : FALSE);
}

void TRadioGroup::Notify(HWND source, int code) {
    if (code != BN_CLICKED) return;
    for (int i = 0; i < Count(); ++i) {
        if (buttons_[static_cast<size_t>(i)] == source) {
            // The index is updated before OnClick, so the handler already reads the new choice.
            SetItemIndex(i);
            if (OnClick) OnClick(this);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
void TProgressBar::Create(TControl& parent, int left, int top, int width, int height) {
    CreateControl(parent, PROGRESS_CLASSW, 0, 0, left, top, width, height, L"");
    SetRange(0, 100);
    SetPosition(0);
}

// TRUE asks for the lower limit, FALSE in Max for the upper one.
int TProgressBar::Min() const { return static_cast<int>(::SendMessageW(hwnd_, PBM_GETRANGE, TRUE, 0)); }

int TProgressBar::Max() const { return static_cast<int>(::SendMessageW(hwnd_, PBM_GETRANGE, FALSE, 0)); }

// The 32-bit form of the message is used, as the older one packs both limits into 16 bits each.
void TProgressBar::SetRange(int min, int max) { ::SendMessageW(hwnd_, PBM_SETRANGE32, min, max); }

int TProgressBar::Position() const { return static_cast<int>(::SendMessageW(hwnd_, PBM_GETPOS, 0, 0)); }

void TProgressBar::SetPosition(int position) { ::SendMessageW(hwnd_, PBM_SETPOS, position, 0); }

// ---------------------------------------------------------------------------
TTimer::~TTimer() {
    // The form must outlive its timers, because this calls into it. A timer that was never created
    // has nothing to remove.
    if (form_ && id_) form_->RemoveTimer(id_);
}

// Only registers the timer with the form. It must come before SetEnabled(true), which starts a
// system timer only when there is a form with a window.
void TTimer::Create(TForm& form) {
    form_ = &form;
    id_ = form.AddTimer(this);
}

void TTimer::SetEnabled(bool enabled) {
    // Setting the same state again does not restart the countdown. Interval is read when the timer
    // starts, so a new value takes effect after switching off and on.
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!form_ || !form_->Handle()) return;
    if (enabled) {
        ::SetTimer(form_->Handle(), id_, Interval, nullptr);
    } else {
        ::KillTimer(form_->Handle(), id_);
    }
}
