/*
 * Waits for handles and window messages at once and runs a handle's action when it is signalled.
 * Watch and Unwatch keep the list, from which Wait builds its array anew on each call.
 */
#include "HandleWatch.h"

#include <algorithm>

HandleWatch MainLoop;

void HandleWatch::Watch(HANDLE handle, std::function<void()> signalled) {
    // Keeps one entry per handle: a second Watch replaces the first action.
    Unwatch(handle);
    watched_.emplace_back(handle, std::move(signalled));
}

void HandleWatch::Unwatch(HANDLE handle) {
    watched_.erase(
        std::remove_if(watched_.begin(), watched_.end(), [handle](const auto& w) { return w.first == handle; }),
        watched_.end());
}

bool HandleWatch::Wait(DWORD timeoutMs) {
    std::vector<HANDLE> handles;
    for (const auto& w : watched_) handles.push_back(w.first);
    // The system call takes one handle fewer than MAXIMUM_WAIT_OBJECTS, as the message queue needs
    // a place.
    const DWORD count = static_cast<DWORD>(std::min<size_t>(handles.size(), MAXIMUM_WAIT_OBJECTS - 1));
    const DWORD woken =
        ::MsgWaitForMultipleObjectsEx(count, handles.data(), timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // A result equal to count means a message; a timeout or failure lies above it and returns
    // false.
    if (woken >= WAIT_OBJECT_0 + count) return woken == WAIT_OBJECT_0 + count;
    const HANDLE signalled = handles[woken - WAIT_OBJECT_0];
    for (auto it = watched_.begin(); it != watched_.end(); ++it) {
        if (it->first == signalled) {
            // The action is moved out and its entry erased before it runs, since it may call Watch
            // or Unwatch and so change the list under the iterator.
            std::function<void()> action = std::move(it->second);
            watched_.erase(it);
            action();
            break;
        }
    }
    return false;
}
