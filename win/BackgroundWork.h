// A piece of work run on a thread of its own, for a caller that must not
// wait for it (the window, while a drive spins up): the caller watches the
// work's event, and may also walk away from it, in which case the work ends
// on its own and frees what it holds.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

class BackgroundWork {
public:
    // Starts the work at once. When no thread can be made, it runs here and
    // is done when the constructor returns.
    explicit BackgroundWork(std::function<void()> work);
    // Does not wait: work still running goes on alone to its end.
    ~BackgroundWork() = default;
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Set when the work has ended; valid as long as this object lives.
    HANDLE DoneEvent() const;
    bool Done() const;

private:
    struct State;
    static DWORD WINAPI ThreadStart(void* state);
    std::shared_ptr<State> state_;
};
