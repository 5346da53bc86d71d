// A run of the queue: its waiting entries converted one after another, each
// from its own disc, through the same conversion as Convert (Conversion.h):
// the same checks, names, working files, verdicts and stop. For each entry
// the run finds its disc (QueueDiscs.h), off the caller's thread; when the
// disc is nowhere it asks for it and waits, looking again whenever the
// caller says that the devices changed, until the disc comes, the entry is
// skipped or the run stopped. An entry that fails does not end the run; a
// missing tool, a vanished folder or a full disk does, as in a run of all
// titles. The run holds Windows (shutdown and sleep) from its start to its
// end, and the right to run the queue (one Korvane at a time). The window
// and the command line each drive one from their loops and show what it
// says.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BackgroundWork.h"
#include "Conversion.h"
#include "Queue.h"
#include "QueueEntry.h"

// What the run says of itself, for the window's progress box and bar, the
// queue window's row and the command line's line.
struct QueueProgress {
    uint64_t entry = 0;  // the entry at hand
    // Its own share done, 0 to 100; -1 when the bar is to stay.
    int percent = -1;
    // "Queue 2 of 5: " before the conversion's caption or line.
    std::wstring caption;
    bool captionReady = true;
    std::wstring line;
    // The entry's job was named: the caption is a line of its own.
    bool named = false;
};

// How the run ended.
struct QueueResult {
    // Every waiting entry was gone through: what the computer does when
    // done may follow.
    bool completed = false;
    // The user stopped it.
    bool stopped = false;
    // The box: a line per entry the run ended ("MYSHOW_D1 Title 1: saved as
    // "..."."), and why it ended early; titled and marked as the worst.
    // After a stop only a file that could not be deleted.
    Message message;
    size_t ended = 0;  // the entries the run ended
};

class QueueRunHost {
public:
    // The entry at hand's conversion starts (the busy look), goes on, or
    // the run looks for its disc.
    virtual void QueueProgressed(const QueueProgress& progress) = 0;
    // The disc of the entry at hand is nowhere: the question (Insert the
    // disc "..." into a drive.); an empty one when it is answered, by the
    // disc's arrival, Skip or Stop.
    virtual void QueueAsksForDisc(const std::wstring& question) = 0;
    // A working file whose owner cannot be told: whether to delete it.
    virtual bool DeleteLeftover(const std::wstring& path) = 0;
    // An entry's state changed.
    virtual void QueueChanged() = 0;
    // The run is over: nothing of it runs or holds Windows any more.
    virtual void QueueFinished(const QueueResult& result) = 0;

protected:
    ~QueueRunHost() = default;
};

// How the caller runs the queue, and its stand-ins for the system.
struct QueueRunSetup {
    HWND holdWindow = nullptr;
    SessionCalls session;
    FreeSpaceQuery freeSpace;  // empty for the system's answer
    DriveTypeQuery driveType = ::GetDriveTypeW;
    VolumeQuery volume = ::GetVolumeInformationW;
    std::wstring appFolder;  // where the tools lie, with its trailing backslash
    // Whether a disc whose entries are all done is ejected, and how (empty
    // for EjectDrive).
    bool ejectDone = false;
    std::function<bool(const std::wstring& root)> eject;
};

class QueueRun : private ConversionHost {
public:
    QueueRun(Queue& queue, QueueRunHost& host);
    ~QueueRun();
    QueueRun(const QueueRun&) = delete;
    QueueRun& operator=(const QueueRun&) = delete;

    // Starts with the first waiting entry. False with the reason when the
    // run cannot start: another Korvane runs the queue, or nothing waits.
    bool Start(const QueueRunSetup& setup, Message* refusal);
    // From the caller's loop: the look-ups, the conversion.
    void Poll();
    // Windows said a device came or went: the missing disc is looked for.
    void DevicesChanged();
    // The missing disc's entries are skipped; the run goes on.
    void Skip();
    // Stops now: a conversion's unfinished file is deleted, the entry at
    // hand waits again. The host hears the end before it returns.
    void Stop();
    // Ends the converter, for a caller that goes (the host hears no more).
    void Cancel();
    // The eject check box changed during the run.
    void SetEjectDone(bool eject) { setup_.ejectDone = eject; }

    // The run is under way (its end not yet reported).
    bool Busy() const { return step_ != Step::Idle; }
    // A converter runs.
    bool Converting() const { return conversion_.Busy(); }
    // The question of a missing disc is out.
    bool AsksForDisc() const { return step_ == Step::Asking; }
    // The entry at hand; 0 for none.
    uint64_t Entry() const { return entry_; }
    // The question a request to stop asks while a converter runs.
    std::wstring StopQuestion() const { return conversion_.StopQuestion(); }

private:
    enum class Step { Idle, Looking, Asking, Preparing, Converting };

    void Next();
    void Look();
    void Prepare(const std::wstring& root);
    void Prepared(const ConvertRequest& request, const Message& refusal);
    void Ended(const QueueEntry& entry, QueueState state, const std::wstring& outputFile, const std::wstring& line,
               Severity severity);
    void Finish(bool completed, bool stopped, const std::wstring& stopMessage);
    std::wstring Caption(const std::wstring& caption) const;
    const QueueEntry* Current() const { return queue_.Find(entry_); }

    void ConversionNamed(const ConversionProgress& progress) override;
    bool DeleteLeftover(const std::wstring& path) override;
    void ConversionStarting(const ConversionProgress& progress) override;
    void ConversionProgressed(const ConversionProgress& progress) override;
    void ConversionFinished(const ConversionResult& result) override;

    Queue& queue_;
    QueueRunHost& host_;
    QueueRunSetup setup_;
    Conversion conversion_{*this};
    Step step_ = Step::Idle;
    uint64_t entry_ = 0;
    // Where the entry at hand's disc was found.
    std::wstring root_;
    std::unique_ptr<BackgroundWork> work_;
    // Another device change came during a look-up.
    bool changedMeanwhile_ = false;
    OwnedHandle runLock_;
    std::unique_ptr<JobRunHold> hold_;
    // The box's lines, the worst result, and why the run ended early.
    std::wstring lines_;
    Severity worst_ = Severity::Information;
    size_t ended_ = 0;
    std::wstring endReason_;
};

// The entries of what Convert would convert now, frozen: one for a clip or
// a title (with its choice), one per title of all titles but those the
// checks refused (each with the choice the run's preferences make).
std::vector<QueueEntry> EntriesOf(const ConvertRequest& request,
                                  const std::vector<std::pair<size_t, std::wstring>>& refused);

// The reason Windows shows while the queue runs.
extern const wchar_t kQueueShutdownReason[];
