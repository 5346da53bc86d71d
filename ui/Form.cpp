// The control base and the form: window creation at the design places,
// scaling, and the form's message handling.
#include "Form.h"

#include <algorithm>

#include "Internal.h"
#include "StdCtrls.h"

namespace ui {
// Name of the window property that holds the TControl pointer. Attach sets it and FromHandle reads
// it, so it must be gone before the object is.
const wchar_t kControlProp[] = L"KorvaneControl";
}  // namespace ui

using ui::Instance;
using ui::kControlProp;

namespace {

const wchar_t kFormClass[] = L"KorvaneForm";
// The character height of the form's own font at the design density.
constexpr int kFormFontHeight = 14;

// A "Tahoma" font of the given character height at the design density,
// scaled to the screen's.
HFONT CreateTahoma(int designHeight, int pixelsPerInch, bool underline) {
    LOGFONTW lf{};
    // A negative height asks for the character height, without the internal leading. At 96 pixels
    // per inch, 14 gives 14 * 96 / 120 = 11.2, so lfHeight is -11.
    lf.lfHeight = -::MulDiv(designHeight, pixelsPerInch, TForm::kDesignPixelsPerInch);
    lf.lfWeight = FW_NORMAL;
    lf.lfUnderline = underline ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    ::lstrcpynW(lf.lfFaceName, L"Tahoma", LF_FACESIZE);
    return ::CreateFontIndirectW(&lf);
}

}  // namespace

// When a form's window goes, its child windows go too, but the controls keep their old handle
// values. Windows may reuse such a value, so the property must still point to this object before
// anything is destroyed. It is removed first so that messages sent during destruction no longer
// find an object that is half gone.
TControl::~TControl() {
    // A form has destroyed its own window by now; a control whose parent
    // went first has nothing left to destroy.
    if (hwnd_ && ::IsWindow(hwnd_) && TControl::FromHandle(hwnd_) == this) {
        ::RemovePropW(hwnd_, kControlProp);
        ::DestroyWindow(hwnd_);
    }
}

TControl* TControl::FromHandle(HWND hwnd) {
    return hwnd ? static_cast<TControl*>(::GetPropW(hwnd, kControlProp)) : nullptr;
}

// The property must be stored as a TControl pointer, as it is here, because FromHandle casts the
// void pointer straight back to that type.
void TControl::Attach(HWND hwnd) {
    hwnd_ = hwnd;
    if (hwnd_) ::SetPropW(hwnd_, kControlProp, this);
}

void TControl::CreateControl(TControl& parent, const wchar_t* className, DWORD style, DWORD exStyle, int left,
                             int top, int width, int height, const std::wstring& caption) {
    // A form returns itself here, so controls can sit directly on it or inside another control.
    // CreateForm must have run first: it sets the scale and the font used below and makes the
    // parent window.
    form_ = parent.Form();
    const TForm& f = *form_;
    HWND hwnd = ::CreateWindowExW(exStyle, className, caption.c_str(), style | WS_CHILD | WS_VISIBLE, f.Scale(left),
                                  f.Scale(top), f.Scale(width), f.Scale(height), parent.Handle(), nullptr,
                                  Instance(), nullptr);
    Attach(hwnd);
    // The control only borrows the font, which stays the form's.
    if (hwnd) ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(form_->Font()), FALSE);
}

bool TControl::Enabled() const { return hwnd_ && ::IsWindowEnabled(hwnd_); }

void TControl::SetEnabled(bool enabled) {
    if (hwnd_) ::EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

std::wstring TControl::Caption() const {
    if (!hwnd_) return {};
    int length = ::GetWindowTextLengthW(hwnd_);
    // One extra character leaves room for the terminating null. The reported length can be larger
    // than the real text, so the string is cut to the count actually copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    length = ::GetWindowTextW(hwnd_, &text[0], length + 1);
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
    // For an owned top-level window GetParent returns the owner, so the style is checked too. Such
    // a window keeps screen coordinates. The two points mapped are the rectangle's corners.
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

void TControl::Notify(HWND, int) {}

// ---------------------------------------------------------------------------
TForm::TForm() { form_ = this; }

// Clearing the user data first makes WindowProc send the remaining messages to DefWindowProcW, so
// neither OnDestroy nor the quit message is raised from here.
TForm::~TForm() {
    // The derived window class destroys its window first, while its handlers
    // can still run; this only catches what is left.
    if (hwnd_ && ::IsWindow(hwnd_)) {
        ::RemovePropW(hwnd_, kControlProp);
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
}

// At 96 pixels per inch the text height is 17 * 96 / 120 = 13.6, rounded to 14, so 100 design
// pixels become 100 * 14 / 17, about 82. At the design density the factor is 17 / 17 and nothing
// changes.
int TForm::Scale(int designPixels) const { return ::MulDiv(designPixels, textHeight_, kDesignTextHeight); }

// Each call makes another font and keeps it in extraFonts_, so ask once and hold on to the handle
// rather than calling this while painting.
HFONT TForm::MakeFont(int designHeight, bool underline) {
    extraFonts_.emplace_back(CreateTahoma(designHeight, pixelsPerInch_, underline));
    return extraFonts_.back().Get();
}

void TForm::CreateForm(const std::wstring& caption, int clientWidth, int clientHeight, int left, int top, HWND owner) {
    // The static's initialiser runs once, so the window class is registered a single time however
    // many forms are created.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &TForm::WindowProc;
        wc.hInstance = Instance();
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kFormClass;
        return ::RegisterClassExW(&wc);
    }();
    (void)atom;

    // The font scales with the density, the layout with the font's height.
    pixelsPerInch_ = Screen.PixelsPerInch > 0 ? Screen.PixelsPerInch : kDesignPixelsPerInch;
    font_.Reset(CreateTahoma(kFormFontHeight, pixelsPerInch_, false));
    // The layout scales with the text height the density gives the design
    // font. It is taken from the density rather than measured: renderers
    // round the same font's height differently, and the design's places
    // must come out exactly at the design density.
    textHeight_ = ::MulDiv(kDesignTextHeight, pixelsPerInch_, kDesignPixelsPerInch);

    // WS_VISIBLE is left out, so the window stays hidden until Show and its controls can be
    // created first.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | (owner ? 0 : WS_MINIMIZEBOX);
    const DWORD exStyle = (owner ? 0 : WS_EX_APPWINDOW) | WS_EX_CONTROLPARENT;
    // The client rectangle is grown to the outer one, which can make its left and top negative, so
    // the size is taken as differences. The last argument, this, reaches WindowProc in
    // WM_NCCREATE.
    RECT r{0, 0, Scale(clientWidth), Scale(clientHeight)};
    ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
    HWND hwnd = ::CreateWindowExW(exStyle, kFormClass, caption.c_str(), style, left, top, r.right - r.left,
                                  r.bottom - r.top, owner, nullptr, Instance(), this);
    Attach(hwnd);
    ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);

    bigIcon_.Reset(static_cast<HICON>(::LoadImageW(Instance(), L"MAINICON", IMAGE_ICON,
                                                   ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0)));
    smallIcon_.Reset(static_cast<HICON>(::LoadImageW(Instance(), L"MAINICON", IMAGE_ICON,
                                                     ::GetSystemMetrics(SM_CXSMICON),
                                                     ::GetSystemMetrics(SM_CYSMICON), 0)));
    if (bigIcon_) ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.Get()));
    if (smallIcon_) ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.Get()));
}

void TForm::DoCreate() {
    if (OnCreate) OnCreate(this);
}

// WM_NCDESTROY clears hwnd_, so a second call does nothing.
void TForm::DestroyHandle() {
    if (hwnd_ && ::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
}

// The message is sent, not posted: OnCloseQuery has run by the time this returns, and the window
// may already be gone.
void TForm::Close() {
    if (hwnd_) ::SendMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void TForm::Show() {
    if (!hwnd_) return;
    ::ShowWindow(hwnd_, SW_SHOWNORMAL);
    ::UpdateWindow(hwnd_);
}

void TForm::Hide() {
    if (hwnd_) ::ShowWindow(hwnd_, SW_HIDE);
}

bool TForm::Visible() const { return hwnd_ && ::IsWindowVisible(hwnd_); }

// This only records the timer under an id and does not start it. Ids count up from 1 and are not
// handed out again after removal.
UINT_PTR TForm::AddTimer(TTimer* timer) {
    UINT_PTR id = nextTimerId_++;
    timers_.emplace_back(id, timer);
    return id;
}

void TForm::RemoveTimer(UINT_PTR id) {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [id](const auto& t) { return t.first == id; }),
                  timers_.end());
    // A WM_TIMER already in the queue survives KillTimer. With the entry erased, HandleMessage
    // finds no match for it and calls no handler.
    if (hwnd_ && ::IsWindow(hwnd_)) ::KillTimer(hwnd_, id);
}

LRESULT CALLBACK TForm::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // CreateWindowExW has not returned yet, so the form is tied to its window here. HandleMessage
    // can then use hwnd_ for the messages sent during creation.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        static_cast<TForm*>(cs->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* form = reinterpret_cast<TForm*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE, or after the form has let go of the window, have no
    // form to go to.
    if (!form) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    return form->HandleMessage(msg, wParam, lParam);
}

// The screen cursor wins everywhere, even over the frame; a control's own cursor counts only in
// the client area. False leaves the choice to DefWindowProcW.
bool TForm::HandleSetCursor(HWND over, UINT hitTest) {
    if (Screen.Cursor() != crDefault) {
        ::SetCursor(TScreen::CursorHandle(Screen.Cursor()));
        return true;
    }
    if (hitTest != HTCLIENT) return false;
    TControl* control = TControl::FromHandle(over);
    if (control && control->OwnCursor() != crDefault) {
        ::SetCursor(TScreen::CursorHandle(control->OwnCursor()));
        return true;
    }
    return false;
}

LRESULT TForm::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A handler called below may destroy the window, which clears hwnd_, so the final default call
    // uses this copy.
    HWND hwnd = hwnd_;
    LRESULT handled = 0;
    // OnMessage comes before the form's own handling of every message, and returning true skips
    // that handling entirely, closing and destruction included.
    if (OnMessage && OnMessage(msg, wParam, lParam, handled)) return handled;
    switch (msg) {
    case WM_COMMAND: {
        // Menu and accelerator commands carry a null handle here, for which FromHandle returns
        // null, so they are ignored.
        HWND source = reinterpret_cast<HWND>(lParam);
        if (TControl* control = TControl::FromHandle(source)) control->Notify(source, HIWORD(wParam));
        return 0;
    }
    case WM_NOTIFY: {
        const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
        LRESULT result = 0;
        if (TControl* control = TControl::FromHandle(header.hwndFrom)) {
            if (control->NotifyHeader(header, result)) return result;
        }
        break;
    }
    case WM_NEXTDLGCTL: {
        // The dialog manager moves the focus with this message, as for a
        // label's access key: the control given, or the next or previous
        // one in tab order.
        HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                     : ::GetNextDlgTabItem(hwnd, ::GetFocus(), wParam != 0 ? TRUE : FALSE);
        if (target) ::SetFocus(target);
        return 0;
    }
    // The device context is passed on so that ColorBrush can also set text colours on it. A null
    // brush falls through to the default colours.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        HWND source = reinterpret_cast<HWND>(lParam);
        TControl* control = TControl::FromHandle(source);
        if (!control && source) control = TControl::FromHandle(::GetParent(source));  // a combo's own list
        if (control) {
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
                if (timer->Enabled() && timer->OnTimer) timer->OnTimer(timer);
                // Leaving at once matters: OnTimer may add or remove timers, which changes the
                // vector this loop walks over.
                return 0;
            }
        }
        break;
    }
    case WM_CLOSE: {
        bool canClose = true;
        if (OnCloseQuery) OnCloseQuery(this, canClose);
        // Destroying the window sends WM_DESTROY and WM_NCDESTROY before this returns, so hwnd_ is
        // null afterwards.
        if (canClose) ::DestroyWindow(hwnd_);
        return 0;
    }
    // The child windows still exist at this point, so OnDestroy can still read the controls. For
    // the main form, the quit message is what ends TApplication::Run.
    case WM_DESTROY: {
        if (OnDestroy) OnDestroy(this);
        if (Application.MainForm() == this) ::PostQuitMessage(0);
        return 0;
    }
    case WM_NCDESTROY: {
        ::RemovePropW(hwnd_, kControlProp);
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        // This is the window's last message. The default handling still needs the handle, so hwnd_
        // is cleared only afterwards, and the destructor then finds nothing left to destroy.
        LRESULT result = ::DefWindowProcW(hwnd, msg, wParam, lParam);
        hwnd_ = nullptr;
        return result;
    }
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

