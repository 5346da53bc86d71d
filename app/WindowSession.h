// Where a running job meets the rest of the desktop: the question box it
// may have to take away again, and the reason shown by Windows when a
// shutdown or log-off has to wait for it.
#pragma once

#include <windows.h>

#include <string>

// Closes the dialog box that the calling thread shows for owner (a
// message box among them) as if the given button had been pressed. True
// when there was one.
bool EndOwnedDialog(HWND owner, int result);

// Blocks shutdown and log-off with a reason for as long as it lives.
// Windows shows the reason beside the window's name; where the call is
// missing or fails, nothing is shown and nothing breaks.
class ShutdownBlock {
public:
    ShutdownBlock(HWND window, const std::wstring& reason);
    ~ShutdownBlock();
    ShutdownBlock(const ShutdownBlock&) = delete;
    ShutdownBlock& operator=(const ShutdownBlock&) = delete;

    bool Active() const { return active_; }

private:
    HWND window_;
    bool active_;
};

// The reason given while a job runs.
extern const wchar_t kShutdownBlockReason[];
