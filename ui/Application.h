// The program-wide parts of the controls layer: the application object
// (message loop and pump), the screen (cursor and density), colours, and
// the message box and shell hooks the tests answer.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
// Sees a window message first; true when it has handled it and set result.
using TMessageEvent = std::function<bool(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)>;

// crAppStart: the arrow with the hourglass, for work under way while the
// window still answers.
enum TCursor { crDefault, crHourGlass, crHandPoint, crAppStart };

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
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Sets up the common controls for this thread. OLE, which only the
    // shell's folder picker needs, is set up when it first opens.
    void Initialize();
    std::wstring Title;
    bool MainFormOnTaskBar = false;

    // The first form handed over becomes the main form.
    void SetMainForm(TForm& form);
    TForm* MainForm() const { return mainForm_; }

    // Runs the message loop until the main form has closed.
    void Run();
    // One turn of the loop: waits up to the time given for messages or a
    // handle watched in MainLoop (HandleWatch.h), then handles what came.
    void HandleEvents(DWORD timeoutMs);
    // Handles every message waiting for this thread, then returns.
    void ProcessMessages();

private:
    bool IsDialogKey(MSG& msg);
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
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

