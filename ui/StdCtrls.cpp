// The standard controls: picture, label, push button, check box, drop-down
// list, progress bar and timer.
#include "StdCtrls.h"

#include <commctrl.h>

#include <algorithm>

#include "Internal.h"
#include "Png.h"

using ui::Instance;

// SS_BITMAP makes the static control show a bitmap instead of text. It stays empty until
// LoadPngResource hands it one.
void TImage::Create(TControl& parent, int left, int top, int width, int height) {
    CreateControl(parent, L"STATIC", SS_BITMAP, 0, left, top, width, height, L"");
}

// Finds the resource, decodes it and turns it into a bitmap for the control. A missing resource,
// an empty one or one that DecodePng refuses returns false before anything changes, so an earlier
// picture stays.
bool TImage::LoadPngResource(const wchar_t* resourceName) {
    HRSRC res = ::FindResourceW(Instance(), resourceName, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!res) return false;
    // Resource memory belongs to the module, so neither the loaded data nor the locked pointer is
    // freed here.
    HGLOBAL data = ::LoadResource(Instance(), res);
    const void* bytes = data ? ::LockResource(data) : nullptr;
    DWORD size = ::SizeofResource(Instance(), res);
    if (!bytes || size == 0) return false;

    PngImage image;
    if (!DecodePng(static_cast<const unsigned char*>(bytes), size, image)) return false;
    // The control is only lent the bitmap: bitmap_ must keep it alive for as long as the control
    // may paint it.
    bitmap_.Reset(MakeBitmapOver(image, ColorToRGB(clBtnFace)));
    if (!bitmap_) return false;
    ::SendMessageW(Window(), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap_.Get()));
    // The size is the picture's own in pixels, with no scaling. SWP_NOMOVE makes the two zeros
    // before it meaningless, so the position stays.
    if (AutoSize) {
        ::SetWindowPos(hwnd_, nullptr, 0, 0, static_cast<int>(image.width), static_cast<int>(image.height),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return true;
}

// ---------------------------------------------------------------------------
void TLabel::Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption,
                    TAlignment alignment, int fontHeight, bool underline, TCursor cursor) {
    cursor_ = cursor;
    const DWORD align = alignment == taRightJustify ? SS_RIGHT : SS_LEFT;
    // Without SS_NOTIFY a static control sends no STN_CLICKED, and OnClick would stay silent.
    // SS_NOPREFIX shows an ampersand in the caption as it is.
    CreateControl(parent, L"STATIC", align | SS_NOTIFY | SS_NOPREFIX, 0, left, top, width, height, caption);
    HFONT font = form_->MakeFont(fontHeight, underline);
    ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    // Auto width: the text's extent; a right-justified label keeps its
    // right edge where the design put it.
    WindowDC dc;
    // The text must be measured in the label's own font; a fresh screen DC has the system font
    // selected, which would give another width.
    SelectObjectScope select(dc.Get(), font);
    SIZE extent{0, 0};
    ::GetTextExtentPoint32W(dc.Get(), caption.c_str(), static_cast<int>(caption.size()), &extent);
    // The height comes from the font rather than the text, so an empty caption still gets a full
    // line's height.
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc.Get(), &tm);
    RECT r = BoundsRect();
    const int newWidth = extent.cx;
    // With a design box from 300 to 400 and a text 60 wide, a right-justified label moves to 340
    // and still ends at 400; a left one stays at 300 and ends at 360.
    const int newLeft = alignment == taRightJustify ? r.right - newWidth : r.left;
    ::SetWindowPos(hwnd_, nullptr, newLeft, r.top, newWidth, tm.tmHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Passes on single clicks only; other codes, such as STN_DBLCLK, are dropped.
void TLabel::Notify(HWND, int code) {
    if (code == STN_CLICKED && OnClick) OnClick(this);
}

// ---------------------------------------------------------------------------
void TStaticText::Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption,
                         bool enabled) {
    // SS_NOPREFIX is left out here, unlike in TLabel, since it would turn the access key's
    // ampersand into plain text.
    CreateControl(parent, L"STATIC", SS_LEFT | (enabled ? 0 : WS_DISABLED), 0, left, top, width, height, caption);
}

// ---------------------------------------------------------------------------
void TButton::Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption) {
    CreateControl(parent, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, left, top, width, height, caption);
}

// BN_CLICKED also comes when the button is pressed from the keyboard, so OnClick covers both.
void TButton::Notify(HWND, int code) {
    if (code == BN_CLICKED && OnClick) OnClick(this);
}

// ---------------------------------------------------------------------------
void TCheckBox::Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption) {
    // With BS_AUTOCHECKBOX the system flips the mark itself before it sends BN_CLICKED, so an
    // OnClick handler that asks Checked() gets the new state.
    CreateControl(parent, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0, left, top, width, height, caption);
}

bool TCheckBox::Checked() const { return ::SendMessageW(Window(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// BM_SETCHECK sends no BN_CLICKED, which is what keeps OnClick quiet.
void TCheckBox::SetChecked(bool checked) {
    ::SendMessageW(Window(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::Notify(HWND, int code) {
    if (code == BN_CLICKED && OnClick) OnClick(this);
}

// ---------------------------------------------------------------------------
void TComboBox::Notify(HWND, int code) {
    // The system sends CBN_SELCHANGE for the user's choice but not for CB_SETCURSEL, so a handler
    // may call SetItemIndex without being called again.
    if (code == CBN_SELCHANGE && OnChange) OnChange(this);
}

// A closed height of 21 and items of 16 ask for 21 + 8 * 16 = 149, room for eight rows below the
// field. The item heights are then set in two messages: index 0 stands for the rows of the list,
// index -1 for the closed field.
void TComboBox::Create(TControl& parent, int left, int top, int width, int height, int itemHeight, bool enabled) {
    // The height of a drop-down list is its closed height plus the list.
    CreateControl(parent, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | (enabled ? 0 : WS_DISABLED), 0,
                  left, top, width, height + 8 * itemHeight, L"");
    // The drop-down part is disabled with the list, as disabling the list
    // does.
    COMBOBOXINFO info{};
    // GetComboBoxInfo fails unless the size is filled in first.
    info.cbSize = sizeof(info);
    if (!enabled && ::GetComboBoxInfo(hwnd_, &info) && info.hwndList) ::EnableWindow(info.hwndList, FALSE);
    ::SendMessageW(hwnd_, CB_SETITEMHEIGHT, 0, form_->Scale(itemHeight));
    // The closed field's height, borders included, is the system's.
    ::SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), form_->Scale(itemHeight));
}

// The list keeps no texts of its own: each call asks the control, so its window must exist first.
int TComboBox::ItemList::Count() const {
    return static_cast<int>(::SendMessageW(owner_.Window(), CB_GETCOUNT, 0, 0));
}

// The length is asked first because CB_GETLBTEXT writes without knowing the buffer's size. A text
// of 3 characters gets a buffer of 4, for the closing null, and is cut back to 3. A wrong index
// gives an empty text, where TStringList::Get throws.
std::wstring TComboBox::ItemList::Get(int index) const {
    LRESULT length = ::SendMessageW(owner_.Window(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR) return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::SendMessageW(owner_.Window(), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(length));
    return text;
}

// The list is made without CBS_SORT, so a text goes to the end and indexes follow the order of the
// Add calls.
void TComboBox::ItemList::Add(const std::wstring& text) {
    ::SendMessageW(owner_.Window(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// This drops the selection too, so ItemIndex() is -1 afterwards.
void TComboBox::ItemList::Clear() { ::SendMessageW(owner_.Window(), CB_RESETCONTENT, 0, 0); }

// -1 (CB_ERR) when no item is selected.
int TComboBox::ItemIndex() const { return static_cast<int>(::SendMessageW(Window(), CB_GETCURSEL, 0, 0)); }

// An index of -1 clears the selection.
void TComboBox::SetItemIndex(int index) { ::SendMessageW(Window(), CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

// Only drops the old brush; ColorBrush makes the new one when it is next asked for.
void TComboBox::SetColor(TColor color) {
    color_ = color;
    brush_.Reset();
}

// The brush stays owned by the combo box, so the caller must not delete it. The DC's background
// colour is set to match, or the text would stand on patches of another colour.
HBRUSH TComboBox::ColorBrush(HDC dc) {
    if (!brush_) brush_.Reset(::CreateSolidBrush(ColorToRGB(color_)));
    ::SetBkColor(dc, ColorToRGB(color_));
    return brush_.Get();
}

// ---------------------------------------------------------------------------
void TProgressBar::Create(TControl& parent, int left, int top, int width, int height) {
    CreateControl(parent, PROGRESS_CLASSW, 0, 0, left, top, width, height, L"");
    // Position counts as a percentage until a caller sets another range.
    SetRange(0, 100);
    SetPosition(0);
}

// The wParam of PBM_GETRANGE picks the limit: TRUE gives the low one, FALSE the high one.
int TProgressBar::Min() const { return static_cast<int>(::SendMessageW(Window(), PBM_GETRANGE, TRUE, 0)); }

int TProgressBar::Max() const { return static_cast<int>(::SendMessageW(Window(), PBM_GETRANGE, FALSE, 0)); }

// PBM_SETRANGE32 takes full 32-bit limits, where PBM_SETRANGE packs both into 16 bits each.
void TProgressBar::SetRange(int min, int max) { ::SendMessageW(Window(), PBM_SETRANGE32, min, max); }

int TProgressBar::Position() const { return static_cast<int>(::SendMessageW(Window(), PBM_GETPOS, 0, 0)); }

// The bar clamps a position outside its range, so Position() may return another value than the one
// given.
void TProgressBar::SetPosition(int position) { ::SendMessageW(Window(), PBM_SETPOS, position, 0); }

// ---------------------------------------------------------------------------
TTimer::~TTimer() {
    // This calls into the form, so a timer that was created must be destroyed before its form is.
    if (form_ && id_) form_->RemoveTimer(id_);
}

// Only registers with the form for an id; no ticks come before SetEnabled(true).
void TTimer::Create(TForm& form) {
    form_ = &form;
    id_ = form.AddTimer(this);
}

void TTimer::SetEnabled(bool enabled) {
    // Enabling a running timer again does not restart its count. A changed Interval therefore
    // takes effect only after the timer is disabled and enabled once more.
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Without a form or its window no system timer is touched, yet enabled_ already holds the new
    // state.
    if (!form_ || !form_->Handle()) return;
    if (enabled) {
        ::SetTimer(form_->Handle(), id_, Interval, nullptr);
    } else {
        ::KillTimer(form_->Handle(), id_);
    }
}
