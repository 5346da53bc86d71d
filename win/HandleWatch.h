// The handles a thread's loop waits for beside its window messages (a
// converter's process, say), each with what to do once it is signalled. The
// window's message loop waits here, and so does the command line's loop, so
// that the conversion engine hears of a converter's end the same way under
// either.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

class HandleWatch {
public:
    // Runs the action from the loop, once, when the handle is signalled.
    // The owner unwatches a handle before it closes it.
    void Watch(HANDLE handle, std::function<void()> signalled);
    void Unwatch(HANDLE handle);
    // Waits up to timeoutMs for a watched handle or a message for this
    // thread (one that came while nobody looked included), and runs the
    // action of a handle that was signalled. True when a message waits.
    bool Wait(DWORD timeoutMs);

private:
    std::vector<std::pair<HANDLE, std::function<void()>>> watched_;
};

// The main thread's: the loop of the program's window or console.
extern HandleWatch MainLoop;
