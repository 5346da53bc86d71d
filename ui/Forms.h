// A small form-and-controls layer over Win32: the application object, the
// screen cursor, the form and the handful of controls the main window uses.
// Each control is a thin class that owns its window handle.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Handles.h"
#include "StringList.h"

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

enum TCursor { crDefault, crHourGlass, crHandPoint };

// System colours, resolved when drawn.
enum TColor { clBtnFace, clWindow, clWindowText };
COLORREF ColorToRGB(TColor color);

enum TAlignment { taLeftJustify, taRightJustify };

// ---------------------------------------------------------------------------
// Screen: the program-wide cursor and the screen's density.
class TScreen {
public:
    TScreen();
    TCursor Cursor() const { return cursor_; }
    // Shows at once over every window of the program and overrides the
    // cursors of single controls.
    void SetCursor(TCursor cursor);
    static HCURSOR CursorHandle(TCursor cursor);

    // Pixels per inch of the screen; forms scale their layout from it when
    // they are created.
    int PixelsPerInch;

private:
    TCursor cursor_ = crDefault;
};
extern TScreen Screen;

class TForm;

// ---------------------------------------------------------------------------
// Application object: title, main window, message loop and pump.
class TApplication {
public:
    TApplication() = default;
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Sets up the common controls and OLE (the shell's folder picker needs
    // it) for this thread.
    void Initialize();
    std::wstring Title;
    bool MainFormOnTaskBar = false;

    // The first form handed over becomes the main form.
    void SetMainForm(TForm& form);
    TForm* MainForm() const { return mainForm_; }

    // Runs the message loop until the main form has closed.
    void Run();
    // One turn of the loop: waits up to the time given for messages or a
    // watched handle, then handles what came.
    void HandleEvents(DWORD timeoutMs);
    // Handles every message waiting for this thread, then returns.
    void ProcessMessages();
    bool Terminated() const { return terminated_; }

    // Runs the action from the message loop, once, when the handle (a
    // process, say) is signalled. The owner unwatches a handle before it
    // closes it.
    void WatchHandle(HANDLE handle, std::function<void()> signalled);
    void UnwatchHandle(HANDLE handle);

private:
    bool IsDialogKey(MSG& msg);
    std::vector<std::pair<HANDLE, std::function<void()>>> watched_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool oleInitialized_ = false;
};
extern TApplication Application;

// ---------------------------------------------------------------------------
// Message boxes. All go through one place so that tests can answer them.
using MessageBoxHook =
    std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags)>;
void SetMessageBoxHook(MessageBoxHook hook);
int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags);
// The plain message dialog: the application's title, no icon, one OK button.
void ShowMessage(const std::wstring& text);

// Opening a document or address with the shell; tests can watch it.
using ShellOpenHook = std::function<void(HWND owner, const std::wstring& file)>;
void SetShellOpenHook(ShellOpenHook hook);
void ShellOpen(HWND owner, const std::wstring& file);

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
    // Background for WM_CTLCOLOR*; null for the default.
    virtual HBRUSH ColorBrush(HDC) { return nullptr; }
    // Cursor over the control while the screen cursor is the default.
    virtual TCursor OwnCursor() const { return crDefault; }

protected:
    // Creates the window at a design position; the form scales it.
    void CreateControl(TControl& parent, const wchar_t* className, DWORD style, DWORD exStyle,
                       int left, int top, int width, int height, const std::wstring& caption);
    void Attach(HWND hwnd);
    HWND ParentHandle() const;

    HWND hwnd_ = nullptr;
    TForm* form_ = nullptr;
};

class TForm : public TControl {
public:
    TForm();
    ~TForm() override;

    // Creates the top-level window: caption, client size at the design
    // density, top-left position, single fixed border, system menu and
    // minimise button, the button-face colour and the icon MAINICON.
    void CreateForm(const std::wstring& caption, int clientWidth, int clientHeight, int left, int top);
    // Destroys the window (raising OnDestroy) if it still exists.
    void DestroyHandle();
    // Asks the window to close, as the close box does.
    void Close();
    void Show();

    // Design density and text height, and the scaling to the screen's.
    static constexpr int DesignPixelsPerInch = 120;
    static constexpr int DesignTextHeight = 17;
    int Scale(int designPixels) const;
    int TextHeight() const { return textHeight_; }
    int PixelsPerInch() const { return pixelsPerInch_; }
    // A "Tahoma" font of the given character height at the design density.
    HFONT MakeFont(int designHeight, bool underline);
    HFONT Font() const { return font_.get(); }

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TCloseQueryEvent OnCloseQuery;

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

    int pixelsPerInch_ = DesignPixelsPerInch;
    int textHeight_ = DesignTextHeight;
    FontHandle font_;
    std::vector<FontHandle> extraFonts_;
    IconHandle bigIcon_;
    IconHandle smallIcon_;
    std::vector<std::pair<UINT_PTR, TTimer*>> timers_;
    UINT_PTR nextTimerId_ = 1;
};

class TImage : public TControl {
public:
    // Shows a PNG picture stored as an RCDATA resource, drawn over the
    // form's colour at its natural size.
    void Create(TControl& parent, int left, int top, int width, int height);
    bool LoadPngResource(const wchar_t* resourceName);
    bool AutoSize = false;
    SIZE PictureSize() const { return pictureSize_; }

private:
    BitmapHandle bitmap_;
    SIZE pictureSize_{0, 0};
};

class TLabel : public TControl {
public:
    // With AutoSize the width follows the text; a right-justified label
    // keeps its right edge.
    void Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption,
                TAlignment alignment, int fontHeight, bool underline, TCursor cursor);
    TCursor OwnCursor() const override { return cursor_; }
    void Notify(HWND source, int code) override;

private:
    TCursor cursor_ = crDefault;
};

class TGroupBox : public TControl {
public:
    void Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption);
    static void RegisterClass();
};

class TButton : public TControl {
public:
    void Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption);
    void Notify(HWND source, int code) override;
};

// A pick-only drop-down list.
class TComboBox : public TControl {
public:
    void Create(TControl& parent, int left, int top, int width, int height, int itemHeight);

    class ItemList : public TStrings {
    public:
        explicit ItemList(TComboBox& owner) : owner_(owner) {}
        int Count() const override;
        std::wstring Get(int index) const override;
        void Add(const std::wstring& text) override;
        void Clear() override;

    private:
        TComboBox& owner_;
    };
    ItemList Items{*this};

    int ItemIndex() const;
    void SetItemIndex(int index);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    HBRUSH ColorBrush(HDC dc) override;

private:
    TColor color_ = clWindow;
    BrushHandle brush_;
};

// A group box of radio buttons laid out in columns filled top to bottom.
class TRadioGroup : public TControl {
public:
    void Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption,
                const std::vector<std::wstring>& items, int columns);
    int ItemIndex() const;
    void SetItemIndex(int index);
    int Count() const { return static_cast<int>(buttons_.size()); }
    HWND ItemHandle(int index) const { return buttons_.at(static_cast<size_t>(index)); }
    void SetEnabled(bool enabled) override;
    void Notify(HWND source, int code) override;

private:
    std::vector<HWND> buttons_;
    int itemIndex_ = -1;
};

class TProgressBar : public TControl {
public:
    void Create(TControl& parent, int left, int top, int width, int height);
    int Min() const;
    int Max() const;
    void SetRange(int min, int max);
    int Position() const;
    void SetPosition(int position);
};

class TTimer : public TObject {
public:
    ~TTimer() override;
    void Create(TForm& form);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval = 1000;
    TNotifyEvent OnTimer;

private:
    TForm* form_ = nullptr;
    UINT_PTR id_ = 0;
    bool enabled_ = false;
};
