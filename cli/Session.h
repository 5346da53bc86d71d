// What a long command (convert, queue run) shares with the console and the
// Windows session: Ctrl+C, Ctrl+Break and the console's closing as a stop,
// the hidden window Windows names while the shutdown block holds (and which
// hears of the session's end and of devices that come and go), and one turn
// of the command's loop.
#pragma once

#include <windows.h>

#include <functional>

class ConsoleSession {
public:
    // From now on, until Begin, a console event ends the program at once
    // (nothing is written yet).
    ConsoleSession();
    // Lets a closing console or an ending session that waits for the stop
    // go on, and takes the window away.
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    // The work starts: a console event asks the loop to stop it; busy tells
    // a session's end whether to wait, stop stops the work then; devices is
    // told when a device came or went.
    void Begin(std::function<bool()> busy, std::function<void()> stop, std::function<void()> devices = nullptr);
    HWND HoldWindow() const { return window_; }
    // One turn of the loop: waits up to the time given, handles the
    // window's messages and the watched handles. True once a stop was asked
    // (it stays asked: one asked at the end of the work cancels what was to
    // follow it).
    bool Turn(DWORD waitMs);

private:
    HWND window_ = nullptr;
    bool stopAsked_ = false;
};
