// The queue as one Korvane holds it: its entries, each change made through
// the queue's file (read, changed, written back) so that the window and the
// command line share one queue, and what to tell the user about the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QueueEntry.h"
#include "QueueFile.h"

class Queue {
public:
    explicit Queue(std::wstring path) : store_(std::move(path)) {}

    const std::wstring& Path() const { return store_.Path(); }
    const std::vector<QueueEntry>& Entries() const { return entries_; }
    // The entry of an id; null when it is no longer in the queue.
    const QueueEntry* Find(uint64_t id) const;
    int IndexOf(uint64_t id) const;
    size_t Waiting() const { return WaitingCount(entries_); }

    // Reads the file, as at Korvane's start: when no Korvane runs the queue,
    // entries left converting by a run that was cut off are waiting again
    // (Store::RecoverConverting), and the file says so.
    void Load();
    // Reads the file again, for what another Korvane changed.
    void Refresh();

    // The changes, each written at once. False when the entry was not
    // there (or, for a move, cannot go further).
    void Add(std::vector<QueueEntry> entries);
    bool Remove(uint64_t id);
    // by: -1 up, +1 down.
    bool Move(uint64_t id, int by);
    // Removes every entry but the one converting.
    void Clear();
    bool SetState(uint64_t id, QueueState state, const std::wstring& outputFile = std::wstring(),
                  const std::wstring& result = std::wstring());
    // The entries left converting by a run cut off are waiting again
    // (Store::RecoverConverting), for a run that starts.
    void RecoverConverting();

    // The right to run the queue (Store::TakeRunLock).
    OwnedHandle TakeRunLock() const { return store_.TakeRunLock(); }

    // What the user is to be told about the file since the last call, once
    // each: a damaged file set aside, a file that cannot be written (told
    // once for the life of the queue). Empty when nothing.
    std::wstring TakeNotice();

private:
    template <typename Change>
    bool Apply(Change change);
    void Heard(const queuefile::Outcome& outcome);

    queuefile::Store store_;
    std::vector<QueueEntry> entries_;
    // The last write failed: the file is behind, and the entries here are
    // the queue.
    bool unsaved_ = false;
    bool toldUnsaved_ = false;
    std::wstring notice_;
};
