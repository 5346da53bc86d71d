// The group boxes Korvane paints itself: the plain one and the radio group.
#include "GroupBoxes.h"

#include <algorithm>
#include <optional>

#include "Handle.h"
#include "Internal.h"

namespace ui {
const wchar_t kGroupClass[] = L"KorvaneGroupBox";
}  // namespace ui

using ui::Instance;
using ui::IsForwarded;
using ui::kControlProp;
using ui::kGroupClass;

namespace {

// The window property that holds a group box's font.
const wchar_t kFontProp[] = L"KorvaneFont";

LRESULT CALLBACK GroupBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (IsForwarded(msg)) {
        // Notifications of the controls inside go to the form, which owns
        // their handlers.
        HWND top = ::GetAncestor(hwnd, GA_ROOT);
        // Sent synchronously to the top-level window, so the form's answer, such as a brush for a
        // colour message, gets back to the control.
        return ::SendMessageW(top, msg, wParam, lParam);
    }
    switch (msg) {
    case WM_ERASEBKGND: {
        RECT r;
        ::GetClientRect(hwnd, &r);
        ::FillRect(reinterpret_cast<HDC>(wParam), &r, ::GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_SETTEXT: {
        // The new text has to be stored before the repaint, because WM_PAINT reads the caption
        // back from the window.
        LRESULT result = ::DefWindowProcW(hwnd, msg, wParam, lParam);
        ::InvalidateRect(hwnd, nullptr, TRUE);
        return result;
    }
    case WM_SETFONT:
        ::SetPropW(hwnd, kFontProp, reinterpret_cast<HANDLE>(wParam));
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(::GetPropW(hwnd, kFontProp));
    case WM_PAINT: {
        // A scope object, so that painting ends on leaving the case without a call of its own.
        PaintScope paint(hwnd);
        HDC dc = paint.Get();
        RECT r;
        ::GetClientRect(hwnd, &r);
        // Declared after the paint scope and therefore destroyed before it, while the device
        // context is still valid. It stays empty when no font was set, and the context's default
        // font is used.
        std::optional<SelectObjectScope> fontSelected;
        if (HFONT font = static_cast<HFONT>(::GetPropW(hwnd, kFontProp))) fontSelected.emplace(dc, font);
        TEXTMETRICW tm{};
        ::GetTextMetricsW(dc, &tm);
        // Frame below the caption's middle, caption on a gap in it.
        RECT frame = r;
        frame.top += tm.tmHeight / 2;
        ::DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        int length = ::GetWindowTextLengthW(hwnd);
        if (length > 0) {
            std::wstring text(static_cast<size_t>(length) + 1, L'\0');
            length = ::GetWindowTextW(hwnd, &text[0], length + 1);
            text.resize(static_cast<size_t>(length));
            const auto measure = [dc](const std::wstring& s) {
                SIZE size{0, 0};
                ::GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
                return static_cast<int>(size.cx);
            };
            // The 24 pixels keep room for the indent, the gap and some of the frame at the right.
            // In a box 200 wide the text may take 176, so the cleared gap ends at 188 at the
            // latest.
            text = FitCaption(text, r.right - r.left - 24, measure);
            length = static_cast<int>(text.size());
            // Measured again because shortening has changed the text; the gap must match what is
            // drawn.
            SIZE extent{measure(text), 0};
            RECT textRect{8, 0, 8 + extent.cx + 4, tm.tmHeight};
            ::FillRect(dc, &textRect, ::GetSysColorBrush(COLOR_BTNFACE));
            ::SetBkMode(dc, TRANSPARENT);
            ::SetTextColor(dc, ::GetSysColor(::IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
            ::TextOutW(dc, 10, 0, text.c_str(), length);
        }
        return 0;
    }
    case WM_NCDESTROY:
        ::RemovePropW(hwnd, kFontProp);
        break;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Registers the group box's window class the first time it is needed.
void RegisterGroupBoxClass() {
    // Creating many boxes registers the class once, through the initialization of this static.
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

}  // namespace

// Shortens a caption until the measuring function reports that it fits. A quoted part is shortened
// in its middle first, which keeps the words around it and both its ends; failing that, the
// caption is cut at its end.
std::wstring FitCaption(const std::wstring& caption, int maxWidth,
                        const std::function<int(const std::wstring&)>& measure) {
    if (measure(caption) <= maxWidth) return caption;
    const wchar_t kEllipsis = L'\u2026';
    const size_t open = caption.find(L'"');
    // Only the first pair of quotes counts. A single quote without a partner leaves this at npos,
    // and the caption is cut at its end.
    const size_t close = open == std::wstring::npos ? std::wstring::npos : caption.find(L'"', open + 1);
    if (close != std::wstring::npos) {
        // The quoted part, less its middle, one character at a time.
        std::wstring head = caption.substr(open + 1, (close - open - 1) / 2);
        // For an odd length the tail is one longer: five characters split into two and three.
        std::wstring tail = caption.substr(open + 1 + head.size(), close - open - 1 - head.size());
        while (!head.empty() || !tail.empty()) {
            // Takes from the longer half, and from the tail when both are equal. "readme" splits
            // into "rea" and "dme", then is tried as "rea…me", "re…me" and "re…e".
            if (head.size() > tail.size()) {
                head.pop_back();
            } else {
                tail.erase(0, 1);
            }
            const std::wstring fitted =
                caption.substr(0, open + 1) + head + kEllipsis + tail + caption.substr(close);
            // The last try has the ellipsis alone between the quotes. If even that is too wide,
            // the loop ends and the plain cut below starts again from the whole caption.
            if (measure(fitted) <= maxWidth) return fitted;
        }
    }
    std::wstring cut = caption;
    while (!cut.empty() && measure(cut + kEllipsis) > maxWidth) cut.pop_back();
    // When no character fits, the ellipsis alone is returned, even if it is wider than the limit.
    return cut + kEllipsis;
}

void TGroupBox::Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption) {
    // The class must be registered before CreateControl asks for a window of it.
    RegisterGroupBoxClass();
    CreateControl(parent, kGroupClass, WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, left, top, width,
                  height, caption);
}

// ---------------------------------------------------------------------------
void TRadioGroup::Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption,
                         const std::vector<std::wstring>& items, int columns, int columnItems) {
    // The box itself is an ordinary group box; what follows needs its window and the form that
    // this call sets.
    TGroupBox::Create(parent, left, top, width, height, caption);

    // Columns of equal width filled top to bottom, rows sharing the height
    // below the caption; the items past the columns' in rows below.
    const int count = static_cast<int>(items.size());
    columns = std::max(columns, 1);
    // Zero, a negative number or one not below the item count puts all the items in the columns,
    // with no rows below.
    const int inColumns = columnItems > 0 && columnItems < count ? columnItems : count;
    const int perColumn = std::max((inColumns + columns - 1) / columns, 1);
    // Both parts round up. Seven items with two columns and four column items give 2 rows for the
    // columns and 2 for the other three, so 4 rows in all.
    const int rows = perColumn + (count - inColumns + columns - 1) / columns;
    RECT client;
    ::GetClientRect(Window(), &client);
    const int textHeight = form_->TextHeight();
    const int columnWidth = (client.right - form_->Scale(10)) / columns;
    const int rowsHeight = client.bottom - textHeight - form_->Scale(5);
    const int rowHeight = rowsHeight / rows;
    const int topMargin = textHeight + 1 + (rowsHeight % rows) / 2;
    for (int i = 0; i < count; ++i) {
        // Column items run downwards, the later ones across. In the example of seven, items 4 and
        // 5 share row 2 and item 6 starts row 3.
        const int column = i < inColumns ? i / perColumn : (i - inColumns) % columns;
        const int row = i < inColumns ? i % perColumn : perColumn + (i - inColumns) / columns;
        DWORD style = BS_AUTORADIOBUTTON | WS_CHILD | WS_VISIBLE;
        // Later buttons belong to the first one's group, so checking one automatically unchecks
        // the others.
        if (i == 0) style |= WS_GROUP | WS_TABSTOP;
        HWND button = ::CreateWindowExW(0, L"BUTTON", items[static_cast<size_t>(i)].c_str(), style,
                                        column * columnWidth + form_->Scale(8), row * rowHeight + topMargin,
                                        columnWidth, rowHeight, hwnd_,
                                        nullptr, Instance(), nullptr);
        ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(form_->Font()), FALSE);
        ::SetPropW(button, kControlProp, this);
        // The order matches the items, and Notify and SetItemIndex depend on that.
        buttons_.push_back(button);
    }
}

int TRadioGroup::ItemIndex() const { return itemIndex_; }

void TRadioGroup::SetItemIndex(int index) {
    // -1 stands for no choice and is also the result for an index outside the list.
    itemIndex_ = (index >= 0 && index < Count()) ? index : -1;
    for (int i = 0; i < Count(); ++i) {
        ::SendMessageW(buttons_[static_cast<size_t>(i)], BM_SETCHECK, i == itemIndex_ ? BST_CHECKED : BST_UNCHECKED,
                       0);
    }
}

void TRadioGroup::SetEnabled(bool enabled) {
    TControl::SetEnabled(enabled);
    // The buttons are windows of their own and need their own state to be drawn grey.
    for (HWND button : buttons_) ::EnableWindow(button, enabled ? TRUE : FALSE);
}

void TRadioGroup::Notify(HWND source, int code) {
    if (code != BN_CLICKED) return;
    for (int i = 0; i < Count(); ++i) {
        if (buttons_[static_cast<size_t>(i)] == source) {
            // Sets all the buttons to match before the handler runs, so ItemIndex is current
            // inside OnClick.
            SetItemIndex(i);
            if (OnClick) OnClick(this);
            return;
        }
    }
}

