#include "Conversion.h"

#include <cmath>

#include "Files.h"
#include "MkvTracks.h"
#include "OutputFiles.h"
#include "OutputFormats.h"
#include "OutputNames.h"
#include "Text.h"
#include "TitleJob.h"
#include "ToolCheck.h"

Conversion::Conversion(ConversionHost& host) : host_(host) {}

// The job ends its converter, and the unfinished file with it.
Conversion::~Conversion() = default;

FreeSpaceQuery Conversion::FreeSpace() const {
    return setup_.freeSpace ? setup_.freeSpace : FreeSpaceQuery(output::FreeBytesInFolder);
}

ConversionProgress Conversion::Named(const std::wstring& caption) const {
    ConversionProgress progress;
    progress.caption = caption;
    progress.run = run_ != nullptr;
    return progress;
}

bool Conversion::Start(const ConvertRequest& request, const ConversionSetup& setup, Message* refusal) {
    if (Busy()) return false;
    request_ = request;
    setup_ = setup;
    run_.reset();
    runTitles_.clear();
    saved_.clear();
    paused_ = waiting_ = cancelled_ = false;
    folder_ = NormalizeOutputFolder(request.outputFolder);
    const AllTitlesItem* all = AllTitlesOf(request.item);
    // A single job of a format with no row fails as its pass cannot start.
    if (!all) {
        outputFile_ = OutputFileFor(request);
        if (outputFile_.empty()) return false;
        sourceName_ = ItemName(request.disc, request.item);
        host_.ConversionNamed(Named(job::ProgressCaption(outputFile_, job::ProgressEstimate())));
        StartJob(request.item);
        return Busy();
    }
    if (!FormatRow(request.formatIndex)) return false;
    std::vector<RunTitle> titles;
    for (size_t i = 0; i < all->titles.size(); ++i) {
        const DiscTitle& title = all->titles[i];
        RunTitle entry;
        entry.number = title.number;
        entry.seconds = title.seconds;
        for (const auto& refused : setup.refused) {
            if (refused.first == i) entry.refused = refused.second;
        }
        // The length rounded up, as the title's job takes it.
        const double whole = title.seconds > 0 && title.seconds < 4e9 ? std::ceil(title.seconds) : 1;
        if (entry.refused.empty())
            entry.neededBytes =
                EstimatedOutputBytes(request.formatIndex, TitleSourceBitrate(title), static_cast<unsigned>(whole));
        titles.push_back(entry);
    }
    auto run = std::make_unique<TitleRun>(std::move(titles), request.disc.place.root);
    if (run->Converted() == 0) return false;
    // Room for every file of the run, or nothing starts.
    uint64_t freeBytes = 0;
    if (FreeSpace()(folder_, freeBytes) && run->NeededBytes() > freeBytes) {
        if (refusal)
            *refusal = ErrorMessage(RunNotEnoughSpaceText(folder_, freeBytes, run->NeededBytes(), run->Converted()));
        return false;
    }
    run_ = std::move(run);
    runTitles_ = all->titles;
    // Windows is held, and the system kept awake, from the first title's
    // start to the run's end.
    hold_ = std::make_unique<JobRunHold>(setup_.holdWindow,
                                         RunShutdownReason(run_->Converted(), request.disc.place.root), setup_.session);
    run_->Start(::GetTickCount64());
    StartTitle();
    return Busy();
}

void Conversion::StartTitle() {
    const DiscTitle& title = runTitles_[run_->Position()];
    const TitleChoice choice = PreferredChoice(title, request_.runPreferences);
    sourceName_ = TitleName(request_.disc, title);
    outputFile_ = FirstFreeOutputPath(folder_, TitleNamingSource(request_.disc, title, choice),
                                      kOutputFormats[request_.formatIndex].suffix);
    if (outputFile_.empty()) {
        ContinueRun(JobVerdict{JobOutcome::kFailed, JobPass::kIdle, L"no free name",
                               Fill("Every name for its file is taken in the folder \"%1\".", {folder_}), L""});
        return;
    }
    host_.ConversionNamed(
        Named(run_->Caption(job::ProgressCaption(outputFile_, job::ProgressEstimate()), job::ProgressEstimate())));
    StartJob(TitleItem{title, choice, false});
}

void Conversion::StartJob(const ListItem& item) {
    // Working files that earlier jobs left in the folder, nobody finishing
    // them any more, go first; about one whose owner cannot be told the
    // host is asked.
    output::ClearLeftovers(FolderOf(outputFile_),
                           [this](const std::wstring& path) { return host_.DeleteLeftover(path); });
    ConversionProgress starting = Named(std::wstring());
    starting.percent = run_ ? run_->Percent(0) : 0;
    host_.ConversionStarting(starting);
    JobDescription job;
    job.sourceFile = SourcePathOf(request_.disc, item);
    job.formatIndex = request_.formatIndex;
    job.quality = request_.quality;
    job.outputFile = outputFile_;
    job.appFolder = request_.appFolder;
    if (setup_.freeSpace) job.freeSpace = setup_.freeSpace;
    if (const TitleItem* title = TitleItemOf(item)) {
        DescribeTitleJob(job, request_.disc.place.root, title->title, title->choice,
                         MkvFileTitle(request_.disc.label, title->title.number));
        job.sourceName = sourceName_;
        job.namingSource = TitleNamingSource(request_.disc, title->title, title->choice);
    }
    timeLeft_.Reset();
    // A single job holds Windows while its converter runs.
    if (!run_) hold_ = std::make_unique<JobRunHold>(setup_.holdWindow, kShutdownBlockReason, setup_.session);
    job_.Start(job);
}

void Conversion::Poll() { job_.Poll(); }

void Conversion::Pause() { paused_ = true; }

void Conversion::Resume() {
    paused_ = false;
    if (!waiting_) return;
    waiting_ = false;
    ContinueRun(pending_);
}

void Conversion::Stop() {
    if (job_.Busy()) {
        // The job's end comes back through JobFinished.
        job_.Stop();
        return;
    }
    if (!waiting_) return;
    waiting_ = false;
    run_->Finish(pending_);
    run_->StopHere();
    FinishRun(std::wstring());
}

void Conversion::Cancel() {
    cancelled_ = true;
    waiting_ = false;
    job_.Cancel();
    hold_.reset();
}

std::wstring Conversion::StopQuestion() const {
    if (run_) return run_->StopQuestion(sourceName_);
    return Fill("Stop converting \"%1\"? The unfinished file will be deleted.", {sourceName_});
}

void Conversion::JobProgress(int percent, double secondsReached) {
    const uint64_t now = ::GetTickCount64();
    const job::ProgressEstimate estimate =
        timeLeft_.Report(now - job_.EncodeStartedAt(), secondsReached, job_.DurationSeconds());
    ConversionProgress progress = Named(job::ProgressCaption(outputFile_, estimate));
    progress.percent = percent;
    progress.captionReady = estimate.ready;
    progress.line = job::ProgressLine(estimate);
    // In a run the bar shows the whole run.
    if (run_ && !run_->Over()) {
        RunProgress run = run_->Progress(secondsReached, now);
        // The whole run never ends before the title at hand.
        if (run.estimate.secondsLeft >= 0 && estimate.secondsLeft > run.estimate.secondsLeft)
            run.estimate.secondsLeft = estimate.secondsLeft;
        progress.percent = run.percent;
        progress.caption = run_->Caption(progress.caption, run.estimate);
        if (!progress.line.empty()) progress.line = run_->Caption(progress.line, run.estimate);
    }
    host_.ConversionProgressed(progress);
}

void Conversion::JobPassStarted(JobPass pass) {
    if (pass != JobPass::kAnalyse) return;
    // The analysis takes a while before the progress starts: it is shown.
    ConversionProgress progress = Named(job::AnalysisCaption(outputFile_));
    progress.line = L"looking at the picture";
    if (run_ && !run_->Over()) {
        progress.caption = run_->Caption(progress.caption, job::ProgressEstimate());
        progress.line = run_->Caption(progress.line, job::ProgressEstimate());
    }
    host_.ConversionProgressed(progress);
}

void Conversion::JobFinished(const JobVerdict& verdict) {
    if (cancelled_) return;
    // A copy: the next title's job writes over the job's own.
    const JobVerdict ended = verdict;
    if (!ended.savedPath.empty()) saved_.push_back(ended.savedPath);
    if (!run_) {
        FinishSingle(ended);
        return;
    }
    // Asked whether to stop: the answer decides whether the next title
    // starts.
    if (paused_ && ended.outcome != JobOutcome::kCancelled && run_->Remaining() > 0) {
        pending_ = ended;
        waiting_ = true;
        return;
    }
    ContinueRun(ended);
}

void Conversion::ContinueRun(const JobVerdict& ended) {
    std::wstring blocker;
    if (ended.outcome != JobOutcome::kCancelled && run_->Remaining() > 0) {
        // A missing tool, a vanished folder or a full disk ends the run here.
        blocker = RunBlocker(ToolsThere(request_.appFolder), folder_, FreeSpace(), run_->NextNeededBytes());
    }
    if (run_->Finish(ended, blocker)) {
        StartTitle();
        return;
    }
    FinishRun(ended.outcome == JobOutcome::kCancelled ? ended.message : std::wstring());
}

void Conversion::FinishSingle(const JobVerdict& verdict) {
    ConversionResult result;
    switch (verdict.outcome) {
    case JobOutcome::kNotStarted:
        result.ending = ConversionResult::Ending::NotStarted;
        result.message = ErrorMessage(L"Can't start to codec video.");
        break;
    case JobOutcome::kSucceeded:
        result.ending = ConversionResult::Ending::Saved;
        result.message = InformationMessage(verdict.message, L"INFORMATION");
        break;
    case JobOutcome::kWarning:
        result.ending = ConversionResult::Ending::Questioned;
        result.message = WarningMessage(verdict.message);
        break;
    case JobOutcome::kFailed:
        result.ending = ConversionResult::Ending::Failed;
        result.message = ErrorMessage(verdict.message);
        break;
    case JobOutcome::kCancelled:
        // Stopped at the user's word: nothing to report, unless its
        // unfinished file stayed behind.
        result.ending = ConversionResult::Ending::Stopped;
        if (!verdict.message.empty()) result.message = WarningMessage(verdict.message);
        break;
    }
    Finished(std::move(result));
}

void Conversion::FinishRun(const std::wstring& stopMessage) {
    ConversionResult result;
    result.run = true;
    result.runText = run_->ResultText();
    if (run_->Stopped()) {
        // A run stopped by the user reports as a stopped job; else its one box.
        result.ending = ConversionResult::Ending::Stopped;
        if (!stopMessage.empty()) result.message = WarningMessage(stopMessage);
    } else {
        const Severity severity = run_->ResultSeverity();
        result.ending = severity == Severity::Information ? ConversionResult::Ending::Saved
                        : severity == Severity::Warning   ? ConversionResult::Ending::Questioned
                                                          : ConversionResult::Ending::Failed;
        result.message = Message{run_->ResultText(), run_->ResultCaption(), severity};
    }
    Finished(std::move(result));
}

void Conversion::Finished(ConversionResult result) {
    // The converter has ended: Windows is let go before anything is shown.
    hold_.reset();
    result.saved = saved_;
    run_.reset();
    outputFile_.clear();
    sourceName_.clear();
    host_.ConversionFinished(result);
}
