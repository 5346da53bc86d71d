// The control base class and the form, the top-level window the controls
// live in. Each control owns its window handle.
#pragma once

#include <windows.h>

#include <cassert>
#include <functional>
#include <string>
#include <vector>

#include "Application.h"
#include "Handle.h"

class TTimer;

// ---------------------------------------------------------------------------
// Controls.
class TControl : public TObject {
public:
    TControl() = default;
    ~TControl() override;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    HWND Handle() const { return hwnd_; }
    TForm* Form() const { return form_; }

    bool Enabled() const;
    virtual void SetEnabled(bool enabled);
    std::wstring Caption() const;
    void SetCaption(const std::wstring& caption);
    // Position and size in the parent's client area, in pixels.
    RECT BoundsRect() const;
    // Paints the control at once.
    void Repaint();

    TNotifyEvent OnClick;

    // The control behind a window handle made by this layer, or null.
    static TControl* FromHandle(HWND hwnd);
    // A notification (WM_COMMAND code) from the control's own window.
    virtual void Notify(HWND source, int code);
    // A WM_NOTIFY notification from the control's own window; true when it
    // was handled, with the message's result.
    virtual bool NotifyHeader(const NMHDR&, LRESULT&) { return false; }
    // Background for WM_CTLCOLOR*; null for the default.
    virtual HBRUSH ColorBrush(HDC) { return nullptr; }
    // Cursor over the control while the screen cursor is the default.
    virtual TCursor OwnCursor() const { return crDefault; }

protected:
    // Creates the window at a design position; the form scales it.
    void CreateControl(TControl& parent, const wchar_t* className, DWORD style, DWORD exStyle,
                       int left, int top, int width, int height, const std::wstring& caption);
    void Attach(HWND hwnd);
    // The control's window for a message to it. A debug build stops here
    // when the window does not exist: the control was used before Create,
    // or after its form was destroyed.
    HWND Window() const {
        assert(hwnd_ && ::IsWindow(hwnd_));
        return hwnd_;
    }

    HWND hwnd_ = nullptr;
    TForm* form_ = nullptr;
};

class TForm : public TControl {
public:
    TForm();
    ~TForm() override;

    // Creates the top-level window: caption, client size at the design
    // density, top-left position, single fixed border, system menu and
    // minimise button, the button-face colour and the icon MAINICON. A
    // window with an owner stays above it, goes with it, and has neither a
    // task bar button nor a minimise button of its own.
    void CreateForm(const std::wstring& caption, int clientWidth, int clientHeight, int left, int top,
                    HWND owner = nullptr);
    // Destroys the window (raising OnDestroy) if it still exists.
    void DestroyHandle();
    // Asks the window to close, as the close box does.
    void Close();
    void Show();
    void Hide();
    bool Visible() const;

    // Design density and text height, and the scaling to the screen's.
    static constexpr int kDesignPixelsPerInch = 120;
    static constexpr int kDesignTextHeight = 17;
    int Scale(int designPixels) const;
    int TextHeight() const { return textHeight_; }
    // A "Tahoma" font of the given character height at the design density.
    HFONT MakeFont(int designHeight, bool underline);
    HFONT Font() const { return font_.Get(); }

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TCloseQueryEvent OnCloseQuery;
    // Messages the form itself does not handle (session end, say).
    TMessageEvent OnMessage;

    // Timers report here.
    UINT_PTR AddTimer(class TTimer* timer);
    void RemoveTimer(UINT_PTR id);

protected:
    // Raises OnCreate once all controls exist.
    void DoCreate();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    bool HandleSetCursor(HWND over, UINT hitTest);

    int pixelsPerInch_ = kDesignPixelsPerInch;
    int textHeight_ = kDesignTextHeight;
    FontHandle font_;
    std::vector<FontHandle> extraFonts_;
    IconHandle bigIcon_;
    IconHandle smallIcon_;
    std::vector<std::pair<UINT_PTR, TTimer*>> timers_;
    UINT_PTR nextTimerId_ = 1;
};

