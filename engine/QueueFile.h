// The queue's file in the user's application data folder
// ("%APPDATA%\Korvane\queue.txt"), which the window and the command line
// share: its text, and the file on disk.
//
// The text is UTF-8 lines, one "key=value" per line, an "entry <id>" line
// before each entry's and an "end <count>" line last, after a first line
// naming the file's kind and version:
//
//   Korvane queue 1
//   entry 7
//   state=Waiting
//   place=drive
//   root=D:
//   label=MYSHOW_D2
//   serial=5A3C19F0
//   title=3
//   ...
//   end 1
//
// A file that does not read so (cut short, garbled, an unknown state or
// format) is damaged as a whole: it is set aside under another name, never
// read in part. Keys a later version adds are passed over.
//
// Every change is a read of the file, the change and a write, under a lock
// (so that a Korvane adding while another runs the queue loses nothing).
// The write is a new file renamed over the old one, so that a crash or a
// power cut leaves the old queue or the new one, never half of one.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Handle.h"
#include "QueueEntry.h"

namespace queuefile {

// The text of the entries, and the entries of a text; false for a damaged
// text (entries is left empty then).
std::string Write(const std::vector<QueueEntry>& entries);
bool Read(const std::string& text, std::vector<QueueEntry>& entries);

// "%APPDATA%\Korvane\queue.txt"; empty when the user has no application
// data folder.
std::wstring DefaultPath();

// What a read or a change of the file came to.
struct Outcome {
    // The file could be read and, for a change, written; else error says why.
    bool ok = true;
    DWORD error = ERROR_SUCCESS;
    // A damaged file was found: its new name, or empty when it could not be
    // renamed (setAsideError says why). The queue then starts empty.
    bool damaged = false;
    std::wstring setAside;
    DWORD setAsideError = ERROR_SUCCESS;
};

// The file at its path. A missing file is an empty queue; its folder is
// made at the first write.
class Store {
public:
    explicit Store(std::wstring path) : path_(std::move(path)) {}
    const std::wstring& Path() const { return path_; }

    // The entries as the file has them; nothing is made on disk.
    Outcome Load(std::vector<QueueEntry>& entries) const;
    // Under the lock: reads the file (when readFile), changes its entries
    // (change(entries) says whether it changed anything) and writes them
    // back. entries is the caller's queue: it becomes the file's where the
    // file reads, stays the caller's where it does not (missing is empty;
    // damaged, it is set aside), and is changed either way. A new entry
    // (id 0) gets an id no other entry has. A caller whose last write
    // failed passes readFile false: the file is behind it.
    template <typename ChangeEntries>
    Outcome Change(ChangeEntries change, std::vector<QueueEntry>& entries, bool readFile = true) const {
        Outcome outcome;
        OwnedHandle lock = Lock(outcome);
        if (lock && readFile) ReadUnderLock(entries, outcome);
        if (change(entries) || !outcome.ok || outcome.damaged) WriteUnderLock(lock, entries, outcome);
        return outcome;
    }

    // The right to run the queue, held by the one Korvane that runs it for
    // as long as the run lasts; empty when another holds it.
    OwnedHandle TakeRunLock() const;

    // After Korvane or Windows stopped in the middle of a run (nobody holds
    // the run lock): the entries left converting are waiting again, their
    // output names forgotten and the working files their jobs left in their
    // folders cleared. True when an entry was changed.
    static bool RecoverConverting(std::vector<QueueEntry>& entries);

private:
    Outcome ReadFile(std::vector<QueueEntry>& entries) const;
    OwnedHandle Lock(Outcome& outcome) const;
    void ReadUnderLock(std::vector<QueueEntry>& entries, Outcome& outcome) const;
    void WriteUnderLock(const OwnedHandle& lock, std::vector<QueueEntry>& entries, Outcome& outcome) const;
    std::wstring path_;
};

// The message when a damaged file was found: where it was set aside, or
// why it could not be.
std::wstring DamagedText(const std::wstring& path, const Outcome& outcome);
// The message when the queue cannot be written.
std::wstring NotKeptText(const std::wstring& path, DWORD error);

}  // namespace queuefile
