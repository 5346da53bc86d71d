#include "BackgroundWork.h"

#include <utility>

#include "Handle.h"

// Shared by the caller and the thread: whichever lets go last frees it.
struct BackgroundWork::State {
    std::function<void()> work;
    OwnedHandle done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};

    void Run() {
        work();
        // What the work holds goes before the event says it has ended.
        work = nullptr;
        ::SetEvent(done.Get());
    }
};

BackgroundWork::BackgroundWork(std::function<void()> work) : state_(std::make_shared<State>()) {
    state_->work = std::move(work);
    // The thread takes a share of the state of its own, handed over through
    // its start parameter.
    auto share = std::make_unique<std::shared_ptr<State>>(state_);
    OwnedHandle thread;
    if (state_->done) thread.Reset(::CreateThread(nullptr, 0, &BackgroundWork::ThreadStart, share.get(), 0, nullptr));
    if (thread) {
        static_cast<void>(share.release());
    } else {
        state_->Run();
    }
}

DWORD WINAPI BackgroundWork::ThreadStart(void* state) {
    const std::unique_ptr<std::shared_ptr<State>> share(static_cast<std::shared_ptr<State>*>(state));
    (*share)->Run();
    return 0;
}

HANDLE BackgroundWork::DoneEvent() const { return state_->done.Get(); }

bool BackgroundWork::Done() const {
    // Without an event the work ran in the constructor.
    return !state_->done || ::WaitForSingleObject(state_->done.Get(), 0) == WAIT_OBJECT_0;
}
