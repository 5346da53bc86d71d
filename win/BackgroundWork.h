// A piece of work run on a thread of its own, for a caller that must not
// wait for it (the window, while a drive spins up): the caller asks whether
// it is done, and may also walk away from it, in which case the work ends
// on its own and frees what it holds.
#pragma once

#include <windows.h>

#include <memory>

class BackgroundWork {
public:
    // What runs on the thread; its results stay in it for the caller.
    class Job {
    public:
        virtual ~Job() = default;
        virtual void Run() = 0;
    };

    // Starts the job at once. When no thread can be made, it runs here and
    // is done when the constructor returns.
    explicit BackgroundWork(std::unique_ptr<Job> job);
    // Does not wait: a job still running goes on alone to its end.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    bool Done() const;
    // The job, for its results once Done().
    Job& Finished() const;

private:
    struct State;
    static DWORD WINAPI ThreadStart(void* state);
    // Shared with the thread: whichever lets go last frees it.
    static void LetGo(State* state);
    State* state_;
};
