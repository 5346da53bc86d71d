/*
 * Runs a job on its own thread, with a state that the owner and the thread share by count. The
 * thread runs the job and sets an event, which Done() polls without waiting; Finished() then reads
 * the results. The destructor and the thread each let go once, and the later one frees job and
 * event.
 */
#include "BackgroundWork.h"

#include <atomic>
#include <utility>

#include "Handle.h"

struct BackgroundWork::State {
    std::unique_ptr<Job> job;
    OwnedHandle done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<int> holders{1};

    void Run() {
        job->Run();
        if (done) ::SetEvent(done.Get());
    }
};

BackgroundWork::BackgroundWork(std::unique_ptr<Job> job) {
    auto state = std::make_unique<State>();
    state->job = std::move(job);
    // Both holders are counted before the thread starts, since it may finish and let go before
    // CreateThread returns.
    state->holders = 2;
    OwnedHandle thread;
    if (state->done) thread.Reset(::CreateThread(nullptr, 0, &BackgroundWork::ThreadStart, state.get(), 0, nullptr));
    if (!thread) {
        // No thread will let go, so the owner is the only holder.
        state->holders = 1;
        state->Run();
    }
    state_ = state.release();
}

BackgroundWork::~BackgroundWork() { LetGo(state_); }

void BackgroundWork::LetGo(State* state) {
    // fetch_sub returns the count before the change: 2 for the first to let go, 1 for the last,
    // who deletes the state.
    if (state->holders.fetch_sub(1) == 1) std::unique_ptr<State> last(state);
}

DWORD WINAPI BackgroundWork::ThreadStart(void* state) {
    auto* shared = static_cast<State*>(state);
    shared->Run();
    LetGo(shared);
    return 0;
}

bool BackgroundWork::Done() const {
    // Without an event the job ran in the constructor.
    return !state_->done || ::WaitForSingleObject(state_->done.Get(), 0) == WAIT_OBJECT_0;
}

BackgroundWork::Job& BackgroundWork::Finished() const { return *state_->job; }
