/*
 * Holds the list of conversions in memory and puts its changes through Apply, which hands the
 * store a callback that edits the list. The callback says whether it altered anything; the store's
 * outcome goes to Heard, which notes whether the file is behind and what the user must be told.
 * While unsaved_ is set, the entries here are the queue, so Refresh leaves them alone. Callbacks
 * look entries up by id, not by a position taken from entries_.
 */
#include "Queue.h"

#include <algorithm>
#include <utility>

// The pointer goes into entries_, so it must not be kept across a change or a Refresh.
const QueueEntry* Queue::Find(uint64_t id) const {
    const int index = IndexOf(id);
    return index < 0 ? nullptr : &entries_[static_cast<size_t>(index)];
}

int Queue::IndexOf(uint64_t id) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

void Queue::Heard(const queuefile::Outcome& outcome) {
    if (outcome.damaged) notice_ = queuefile::DamagedText(store_.Path(), outcome);
    unsaved_ = !outcome.ok;
    if (unsaved_ && !toldUnsaved_) {
        toldUnsaved_ = true;
        if (!notice_.empty()) notice_ += L"\r\n\r\n";
        notice_ += queuefile::NotKeptText(store_.Path(), outcome.error);
    }
}

template <typename Change>
bool Queue::Apply(Change change) {
    bool changed = false;
    Heard(store_.Change(
        [&](std::vector<QueueEntry>& entries) {
            changed = change(entries);
            return changed;
        },
        entries_, !unsaved_));
    // Tells whether the callback altered the list, not whether the file was written: a change that
    // could not be saved still gives true.
    return changed;
}

void Queue::Load() {
    Refresh();
    const bool converting = std::any_of(entries_.begin(), entries_.end(),
                                        [](const QueueEntry& e) { return e.state == QueueState::Converting; });
    if (!converting) return;
    // Nobody runs the queue: what a run left converting was cut off.
    OwnedHandle run = store_.TakeRunLock();
    // The lock is held until Load returns, so no other run can take it while the entries are put
    // back.
    if (run) RecoverConverting();
}

void Queue::Refresh() {
    if (unsaved_) return;
    // Read into a list of its own, so that a failed load leaves entries_ as it was.
    std::vector<QueueEntry> read;
    const queuefile::Outcome outcome = store_.Load(read);
    if (outcome.damaged) notice_ = queuefile::DamagedText(store_.Path(), outcome);
    if (outcome.ok) entries_ = std::move(read);
}

void Queue::Add(std::vector<QueueEntry> added) {
    Apply([&](std::vector<QueueEntry>& entries) {
        for (QueueEntry& entry : added) {
            // Any id the caller left is dropped; queuefile::Read takes ids from 1 up, so 0 cannot
            // stand in the file.
            entry.id = 0;
            entries.push_back(std::move(entry));
        }
        return true;
    });
}

bool Queue::Remove(uint64_t id) {
    return Apply([id](std::vector<QueueEntry>& entries) {
        auto it = std::find_if(entries.begin(), entries.end(), [id](const QueueEntry& e) { return e.id == id; });
        // A converting entry stays, since its job still reports to it by id; the caller gets
        // false, as for an unknown id.
        if (it == entries.end() || it->state == QueueState::Converting) return false;
        entries.erase(it);
        return true;
    });
}

bool Queue::Move(uint64_t id, int by) {
    return Apply([id, by](std::vector<QueueEntry>& entries) {
        auto it = std::find_if(entries.begin(), entries.end(), [id](const QueueEntry& e) { return e.id == id; });
        if (it == entries.end()) return false;
        const long index = static_cast<long>(it - entries.begin());
        // The sign of by alone counts, one place a call. Of three entries, the last (index 2)
        // moved down gives 3 and is refused.
        const long to = index + (by < 0 ? -1 : 1);
        if (to < 0 || to >= static_cast<long>(entries.size())) return false;
        std::swap(entries[static_cast<size_t>(index)], entries[static_cast<size_t>(to)]);
        return true;
    });
}

void Queue::Clear() {
    Apply([](std::vector<QueueEntry>& entries) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const QueueEntry& e) { return e.state != QueueState::Converting; }),
                      entries.end());
        return true;
    });
}

bool Queue::SetState(uint64_t id, QueueState state, const std::wstring& outputFile, const std::wstring& result) {
    return Apply([&](std::vector<QueueEntry>& entries) {
        for (QueueEntry& entry : entries) {
            if (entry.id != id) continue;
            entry.state = state;
            // An empty name keeps the one stored earlier, except that going back to Waiting clears
            // it. The result is replaced in any case, by nothing when none is given.
            if (!outputFile.empty() || state == QueueState::Waiting) entry.outputFile = outputFile;
            entry.result = result;
            return true;
        }
        return false;
    });
}

void Queue::RecoverConverting() {
    Apply([](std::vector<QueueEntry>& entries) { return queuefile::Store::RecoverConverting(entries); });
}

std::wstring Queue::TakeNotice() { return std::exchange(notice_, std::wstring()); }
