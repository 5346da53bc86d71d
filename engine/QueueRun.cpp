/*
 * Drives the queue through its steps, one entry at a time, without blocking the caller. Start
 * takes the run lock and calls Next, which picks the first waiting entry; a background look-up
 * finds its disc, a second job builds and checks the request, and the conversion then reports back
 * through the host methods here. Poll has to be called regularly, since it alone collects the
 * finished jobs and moves the conversion on. The entry at hand is kept by its id and looked up
 * again after each wait, because the queue can change meanwhile. Ended records an entry's result,
 * and Finish releases what the run holds and reports to the host.
 */
#include "QueueRun.h"

#include <cmath>

#include "Files.h"
#include "OutputFiles.h"
#include "OutputFormats.h"
#include "OutputNames.h"
#include "QueueDiscs.h"
#include "SourceChecks.h"
#include "Text.h"
#include "TitleRun.h"
#include "ToolCheck.h"

const wchar_t kQueueShutdownReason[] = L"Korvane is converting the queue";

namespace {

// Where the entry's disc is now, looked for off the caller's thread.
class LookJob : public BackgroundWork::Job {
public:
    // The disc and the queries are copied, so the job depends on no entry that the caller's thread
    // may change or remove while it runs.
    LookJob(const QueueDisc& disc, const QueueRunSetup& setup)
        : disc_(disc), driveType_(setup.driveType), volume_(setup.volume) {}
    void Run() override {
        std::vector<DriveItem> drives;
        // Drives are listed only for a disc that was in an optical drive; for another kind of
        // place LocateDisc gets an empty list.
        if (disc_.place.kind == DriveKind::OpticalDrive) drives = FindOpticalDrives(driveType_, volume_);
        found = LocateDisc(disc_, drives, volume_);
    }
    // Empty when the disc is nowhere; Poll reads it once the job is done.
    std::wstring found;

private:
    QueueDisc disc_;
    DriveTypeQuery driveType_;
    VolumeQuery volume_;
};

// The entry's request on the disc where it was found: a title as the disc
// lists it now, with the entry's choice; then the checks of Convert.
class PrepareJob : public BackgroundWork::Job {
public:
    PrepareJob(const QueueEntry& entry, const std::wstring& root, const QueueRunSetup& setup)
        : entry_(entry), volume_(setup.volume) {
        request.disc = DiscAt(entry.disc, root);
        request.formatIndex = entry.format;
        request.quality = entry.quality;
        request.outputFolder = entry.outputFolder;
        request.appFolder = setup.appFolder;
    }
    void Run() override {
        if (entry_.kind == QueueItemKind::Clip) {
            // "D:\a.vob" and "\\server\a.vob" are used as they stand. Anything else is relative to
            // the disc: "VIDEO\a.vob" with the root "E:" becomes "E:\VIDEO\a.vob", so the clip is
            // found even when the disc is now in another drive.
            const bool absolute = entry_.clip.size() > 1 && (entry_.clip[1] == L':' || entry_.clip[0] == L'\\');
            request.item = ClipItem{absolute ? entry_.clip : request.disc.place.root + L"\\" + entry_.clip, 0};
        } else {
            DiscListing listing;
            ListDisc(request.disc.place, volume_, std::string(), listing);
            // Points into the listing, so the title is copied into the request before the listing
            // goes. A disc that lists nothing leaves it null and ends in the refusal below.
            const TitleItem* found = nullptr;
            for (const ListItem& item : listing.items) {
                const TitleItem* title = TitleItemOf(item);
                if (title && title->title.number == entry_.title) found = title;
            }
            if (!found) {
                refusal = ErrorMessage(Fill("Cannot open title %1 of the disc.", {std::to_wstring(entry_.title)}));
                return;
            }
            // The choice was made on an earlier listing, so it is fitted to the title as it is
            // listed now.
            request.item = TitleItem{found->title, ValidChoice(found->title, entry_.choice), false};
        }
        refusal = CheckSource(request, volume_).refusal;
    }
    ConvertRequest request;
    // Empty when the conversion may start.
    Message refusal;

private:
    QueueEntry entry_;
    VolumeQuery volume_;
};

}  // namespace

QueueRun::QueueRun(Queue& queue, QueueRunHost& host) : queue_(queue), host_(host) {}

QueueRun::~QueueRun() = default;

bool QueueRun::Start(const QueueRunSetup& setup, Message* refusal) {
    // Refused without a message: the run already under way keeps its setup and its lock.
    if (Busy()) return false;
    setup_ = setup;
    runLock_ = queue_.TakeRunLock();
    if (!runLock_) {
        if (refusal) *refusal = ErrorMessage(L"Another Korvane is running the queue.");
        return false;
    }
    // What a run cut off left converting waits again.
    queue_.Refresh();
    // Right only under the run lock: without it, an entry marked as converting could belong to
    // another Korvane's live run.
    queue_.RecoverConverting();
    // Counted after the recovery, so that a queue holding nothing but recovered entries still
    // runs.
    if (queue_.Waiting() == 0) {
        runLock_.Reset();
        if (refusal) *refusal = InformationMessage(L"No entry of the queue is waiting.");
        return false;
    }
    lines_.clear();
    worst_ = Severity::Information;
    ended_ = 0;
    endReason_.clear();
    // Windows is held, and the system kept awake, for the whole queue.
    hold_ = std::make_unique<JobRunHold>(setup_.holdWindow, kQueueShutdownReason, setup_.session);
    // Set before Next, which may end the run at once; the host can thus hear QueueFinished before
    // Start returns true.
    step_ = Step::Looking;
    Next();
    return true;
}

// An entry counts as waiting until its conversion starts, then as the converting one, so the total
// holds steady. With five entries and one ended, it is 1 + 4 while the disc is looked for and 1 +
// 3 + 1 while converting: "Queue 2 of 5" both times.
std::wstring QueueRun::Caption(const std::wstring& caption) const {
    const QueueEntry* current = Current();
    const size_t count = ended_ + queue_.Waiting() + (current && current->state == QueueState::Converting ? 1 : 0);
    return Fill("Queue %1 of %2: %3", {std::to_wstring(ended_ + 1), std::to_wstring(count), caption});
}

// Scans from the top each time, so entries added during the run are taken too. A caller coming
// from Asking must set the step to Looking first, or Look would take the old question as still
// out.
void QueueRun::Next() {
    entry_ = 0;
    // Forgotten here so that Ended cannot eject the previous entry's drive for an entry whose disc
    // was not found.
    root_.clear();
    const QueueEntry* next = nullptr;
    for (const QueueEntry& entry : queue_.Entries()) {
        if (entry.state == QueueState::Waiting) {
            next = &entry;
            break;
        }
    }
    if (!next) {
        Finish(true, false, std::wstring());
        return;
    }
    // A missing tool, a vanished folder or a full disk ends the queue here.
    endReason_ = RunBlocker(ToolsThere(setup_.appFolder), next->outputFolder,
                            setup_.freeSpace ? setup_.freeSpace : FreeSpaceQuery(output::FreeBytesInFolder),
                            next->neededBytes);
    // The entry that met the obstacle stays waiting and is not counted as ended.
    if (!endReason_.empty()) {
        Finish(false, false, std::wstring());
        return;
    }
    entry_ = next->id;
    Look();
}

void QueueRun::Look() {
    const QueueEntry* current = Current();
    if (!current) return Next();
    // While the question is out a repeated look is silent: the step and what the host shows stay
    // as they are.
    if (step_ != Step::Asking) {
        step_ = Step::Looking;
        QueueProgress progress;
        progress.entry = entry_;
        progress.caption = Caption(Fill("Reading the disc \"%1\" ...", {RowOf(*current).disc}));
        progress.line = progress.caption;
        host_.QueueProgressed(progress);
    }
    // Cleared before the job starts, as this look covers the changes up to now.
    changedMeanwhile_ = false;
    work_ = std::make_unique<BackgroundWork>(std::make_unique<LookJob>(current->disc, setup_));
}

void QueueRun::DevicesChanged() {
    if (step_ != Step::Asking) return;
    // The look under way may already have passed the drive that changed. Poll looks once more when
    // it is done, however many changes came in between.
    if (work_) {
        changedMeanwhile_ = true;
        return;
    }
    Look();
}

void QueueRun::Poll() {
    if (work_ && work_->Done()) {
        // Taken out of work_ first, because the handling below may put the next job there. The
        // step tells which job this was: Prepare starts a PrepareJob under Preparing, Look a
        // LookJob under Looking or Asking, and the casts rest on that.
        std::unique_ptr<BackgroundWork> done = std::move(work_);
        if (step_ == Step::Preparing) {
            const PrepareJob& job = static_cast<const PrepareJob&>(done->Finished());
            // Copied out, since the job that owns them goes before Prepared runs.
            const ConvertRequest request = job.request;
            const Message refusal = job.refusal;
            done.reset();
            Prepared(request, refusal);
        } else {
            const std::wstring found = static_cast<const LookJob&>(done->Finished()).found;
            const QueueEntry* current = Current();
            // The entry left the queue during the look: a question still out is withdrawn and the
            // run moves on.
            if (!current) {
                if (step_ == Step::Asking) host_.QueueAsksForDisc(std::wstring());
                step_ = Step::Looking;
                Next();
            } else if (!found.empty()) {
                if (step_ == Step::Asking) host_.QueueAsksForDisc(std::wstring());
                Prepare(found);
            } else if (step_ == Step::Looking) {
                // Nowhere: the run waits and asks.
                step_ = Step::Asking;
                const std::wstring question = MissingDiscText(current->disc);
                QueueProgress progress;
                progress.entry = entry_;
                progress.caption = progress.line = Caption(question);
                host_.QueueProgressed(progress);
                host_.QueueAsksForDisc(question);
            } else if (changedMeanwhile_) {
                Look();
            }
        }
    }
    // Not an alternative to the above: a conversion that Prepared has just started gets its first
    // poll in the same call.
    if (conversion_.Busy()) conversion_.Poll();
}

void QueueRun::Skip() {
    if (step_ != Step::Asking) return;
    // Drops a look still under way, whose answer would be for the skipped disc.
    work_.reset();
    host_.QueueAsksForDisc(std::wstring());
    step_ = Step::Looking;
    // Every entry of that disc still waiting is skipped with it.
    if (const QueueEntry* current = Current()) {
        const QueueDisc disc = current->disc;
        // Collected as copies first, because Ended changes states and calls the host, which could
        // disturb a walk over the queue's own list. The entry at hand is still waiting here, so it
        // is considered like the others.
        std::vector<QueueEntry> skipped;
        for (const QueueEntry& entry : queue_.Entries()) {
            if (entry.state == QueueState::Waiting && SameDisc(entry.disc, disc)) skipped.push_back(entry);
        }
        for (const QueueEntry& entry : skipped) {
            Ended(entry, QueueState::Skipped, std::wstring(), L"skipped.", Severity::Warning);
        }
    }
    Next();
}

void QueueRun::Prepare(const std::wstring& root) {
    const QueueEntry* current = Current();
    if (!current) return Next();
    // Kept for Ended, which may eject this drive.
    root_ = root;
    step_ = Step::Preparing;
    work_ = std::make_unique<BackgroundWork>(std::make_unique<PrepareJob>(*current, root, setup_));
}

void QueueRun::Prepared(const ConvertRequest& request, const Message& refusal) {
    const QueueEntry* current = Current();
    if (!current) return Next();
    // A copy, as the state changes and host calls below may alter the queue's own entry.
    const QueueEntry entry = *current;
    if (!refusal.Empty()) {
        // Not this one (unreadable, encrypted, another disc of the same
        // name): the queue goes on with the next.
        Ended(entry, QueueState::Failed, std::wstring(), refusal.text, Severity::Error);
        return Next();
    }
    // Set before the start, since the conversion may report while Start is still running and those
    // reports act on the step.
    step_ = Step::Converting;
    queue_.SetState(entry.id, QueueState::Converting);
    host_.QueueChanged();
    ConversionSetup setup;
    setup.holdWindow = setup_.holdWindow;
    setup.session = setup_.session;
    setup.freeSpace = setup_.freeSpace;
    // The run's own hold already covers every entry, including the gaps between conversions.
    setup.holdSession = false;
    Message started;
    // A changed step or entry means a report during Start has already dealt with this one;
    // recording it again here would count it twice.
    if (conversion_.Start(request, setup, &started) || step_ != Step::Converting || entry_ != entry.id) return;
    // Nothing started and nothing was reported: every name is taken.
    Ended(entry, QueueState::Failed, std::wstring(),
          started.Empty() ? Fill("Every name for its file is taken in the folder \"%1\".", {entry.outputFolder})
                          : started.text,
          Severity::Error);
    Next();
}

// Records one entry's result but does not move on: the caller follows with Next or Finish.
void QueueRun::Ended(const QueueEntry& entry, QueueState state, const std::wstring& outputFile,
                     const std::wstring& line, Severity severity) {
    // Comes before the eject check below, so that this entry no longer counts as needing its disc.
    queue_.SetState(entry.id, state, outputFile, line);
    lines_ += EntryName(entry) + L": " + line + L"\r\n";
    // Keeps the highest, which needs the Severity values to rise from information through warning
    // to error.
    if (severity > worst_) worst_ = severity;
    ++ended_;
    host_.QueueChanged();
    // The disc goes out once nothing waiting needs it, so that the next
    // one can go in.
    if (setup_.ejectDone && state != QueueState::Skipped && entry.disc.place.kind == DriveKind::OpticalDrive &&
        !root_.empty() && !DiscStillWanted(queue_.Entries(), entry.disc)) {
        if (setup_.eject) {
            setup_.eject(root_);
        } else {
            EjectDrive(root_);
        }
    }
}

void QueueRun::Finish(bool completed, bool stopped, const std::wstring& stopMessage) {
    // Idle before the host is told, so that it may start a new run from QueueFinished.
    step_ = Step::Idle;
    entry_ = 0;
    work_.reset();
    // Windows is let go before anything is shown.
    hold_.reset();
    runLock_.Reset();
    QueueResult result;
    result.completed = completed;
    result.stopped = stopped;
    result.ended = ended_;
    // A stop shows no lines for the entries already ended, only the message handed over, if there
    // is one.
    if (stopped) {
        if (!stopMessage.empty()) result.message = WarningMessage(stopMessage);
    } else if (ended_ > 0 || !endReason_.empty()) {
        std::wstring text = lines_;
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
        Severity severity = worst_;
        // An early end counts as an error even when every entry so far went well.
        if (!endReason_.empty()) {
            text += (text.empty() ? L"" : L"\r\n\r\n") + std::wstring(L"The queue ended early: ") + endReason_;
            severity = Severity::Error;
        }
        const wchar_t* caption = severity == Severity::Error     ? L"ERROR"
                                 : severity == Severity::Warning ? L"WARNING"
                                                                 : L"INFORMATION";
        result.message = Message{text, caption, severity};
    }
    // Last, once nothing more of the run's state is needed.
    host_.QueueFinished(result);
}

void QueueRun::Stop() {
    switch (step_) {
    case Step::Idle: return;
    case Step::Converting:
        // The job's end comes back through ConversionFinished.
        if (conversion_.Busy()) {
            conversion_.Stop();
            return;
        }
        break;
    // Up to the conversion the entry is still marked as waiting, so these steps have no state to
    // put back.
    case Step::Asking: host_.QueueAsksForDisc(std::wstring()); break;
    case Step::Looking:
    case Step::Preparing: break;
    }
    Finish(false, true, std::wstring());
}

// Bypasses Finish so that the host gets no QueueFinished; the state, the job, the hold and the
// lock are therefore put back by hand.
void QueueRun::Cancel() {
    conversion_.Cancel();
    // Needs entry_, so it comes before that is cleared. Without it the entry would stay marked as
    // converting until a later recovery.
    if (entry_ && Current() && Current()->state == QueueState::Converting)
        queue_.SetState(entry_, QueueState::Waiting);
    step_ = Step::Idle;
    entry_ = 0;
    work_.reset();
    hold_.reset();
    runLock_.Reset();
}

// ---------------------------------------------------------------------------
// What the conversion of the entry at hand reports.

void QueueRun::ConversionNamed(const ConversionProgress& progress) {
    // The entry's file is named now.
    queue_.SetState(entry_, QueueState::Converting, conversion_.OutputFile());
    host_.QueueChanged();
    QueueProgress named;
    named.entry = entry_;
    named.caption = named.line = Caption(progress.caption);
    named.named = true;
    host_.QueueProgressed(named);
}

bool QueueRun::DeleteLeftover(const std::wstring& path) { return host_.DeleteLeftover(path); }

void QueueRun::ConversionStarting(const ConversionProgress&) {
    QueueProgress starting;
    starting.entry = entry_;
    // Brings the bar back to the start for the new entry; the caption is left empty and marked as
    // not ready.
    starting.percent = 0;
    starting.captionReady = false;
    host_.QueueProgressed(starting);
}

void QueueRun::ConversionProgressed(const ConversionProgress& progress) {
    QueueProgress shown;
    shown.entry = entry_;
    shown.percent = progress.percent;
    shown.caption = Caption(progress.caption);
    shown.captionReady = progress.captionReady;
    // An empty line stays empty, or the host would get a bare "Queue 2 of 5: ".
    if (!progress.line.empty()) shown.line = Caption(progress.line);
    host_.QueueProgressed(shown);
}

void QueueRun::ConversionFinished(const ConversionResult& result) {
    const QueueEntry* current = Current();
    if (!current) return Next();
    const QueueEntry entry = *current;
    // When several files were saved, the last one is recorded.
    const std::wstring saved = result.saved.empty() ? std::wstring() : result.saved.back();
    switch (result.ending) {
    case ConversionResult::Ending::Stopped:
        // Stopped at the user's word: the entry waits for the next Start.
        queue_.SetState(entry.id, QueueState::Waiting);
        host_.QueueChanged();
        Finish(false, true, result.message.text);
        return;
    case ConversionResult::Ending::Saved:
        Ended(entry, QueueState::Done, saved, RunResultLine(JobOutcome::kSucceeded, result.message.text),
              Severity::Information);
        break;
    case ConversionResult::Ending::Questioned:
        Ended(entry, QueueState::Warning, saved, RunResultLine(JobOutcome::kWarning, result.message.text),
              Severity::Warning);
        break;
    case ConversionResult::Ending::Failed:
        Ended(entry, QueueState::Failed, std::wstring(), RunResultLine(JobOutcome::kFailed, result.message.text),
              Severity::Error);
        break;
    case ConversionResult::Ending::NotStarted:
        // As in a run, a converter that cannot be started ends the queue.
        Ended(entry, QueueState::Failed, std::wstring(), RunResultLine(JobOutcome::kNotStarted, std::wstring()),
              Severity::Error);
        endReason_ = L"the converter could not be started.";
        Finish(false, false, std::wstring());
        return;
    }
    step_ = Step::Looking;
    Next();
}

// ---------------------------------------------------------------------------

std::vector<QueueEntry> EntriesOf(const ConvertRequest& request,
                                  const std::vector<std::pair<size_t, std::wstring>>& refused) {
    // One entry serves as the pattern: the shared fields are filled once, and each push_back
    // copies it with its own title or clip.
    QueueEntry entry;
    entry.disc = request.disc;
    entry.format = request.formatIndex;
    entry.quality = request.quality;
    entry.outputFolder = NormalizeOutputFolder(request.outputFolder);
    std::vector<QueueEntry> entries;
    auto addTitle = [&](const DiscTitle& title, const TitleChoice& choice) {
        entry.kind = QueueItemKind::Title;
        entry.title = title.number;
        entry.chapters = title.chapters;
        entry.choice = ValidChoice(title, choice);
        const double seconds = ChosenPart(title, entry.choice).seconds;
        // Rounded up so that the estimate does not fall short: 1320.4 seconds count as 1321. Zero,
        // negative, not-a-number or huge lengths become 1, since a double beyond the range of
        // unsigned int must not be converted to it.
        const double whole = seconds > 0 && seconds < 4e9 ? std::ceil(seconds) : 1;
        entry.neededBytes =
            EstimatedOutputBytes(request.formatIndex, TitleSourceBitrate(title), static_cast<unsigned>(whole));
        entries.push_back(entry);
    };
    if (const ClipItem* clip = ClipOf(request.item)) {
        const std::wstring& root = request.disc.place.root;
        entry.kind = QueueItemKind::Clip;
        entry.clip = clip->path;
        // With the root "D:", "D:\VIDEO\a.vob" is kept as "VIDEO\a.vob", which PrepareJob joins to
        // wherever the disc is then. The backslash test keeps a root "C:\Films" from matching
        // "C:\Films2\a.vob". A path outside the root, or one differing in case, stays whole.
        if (clip->path.size() > root.size() + 1 && clip->path.compare(0, root.size(), root) == 0 &&
            clip->path[root.size()] == L'\\')
            entry.clip = clip->path.substr(root.size() + 1);
        entries.push_back(entry);
    } else if (const TitleItem* title = TitleItemOf(request.item)) {
        addTitle(title->title, title->choice);
    } else if (const AllTitlesItem* all = AllTitlesOf(request.item)) {
        for (size_t i = 0; i < all->titles.size(); ++i) {
            bool refusedTitle = false;
            // The number in each refusal is the position in this list, not the title's number on
            // the disc.
            for (const auto& refusal : refused) refusedTitle = refusedTitle || refusal.first == i;
            if (!refusedTitle) addTitle(all->titles[i], PreferredChoice(all->titles[i], request.runPreferences));
        }
    }
    return entries;
}
