/*
 * Steps through a list of titles, keeping one result for each title ended and turning them into
 * progress figures and the texts shown. Start comes first, since it sets the clock and moves past
 * refused titles at the front; Progress and Finish then alternate until Finish returns false. A
 * single index says which title is at hand, and an index equal to the number of titles means the
 * run is over. Results are stored in title order, so a result's index is its title's index.
 */
#include "TitleRun.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <utility>

#include "Files.h"
#include "OutputFiles.h"
#include "Text.h"

namespace {

// A title's line in the box, after "Title N: ".
std::wstring ResultLine(const JobVerdict& verdict) {
    static const std::wstring success = L"Success saving as ";
    switch (verdict.outcome) {
    case JobOutcome::kSucceeded:
        // Only a message that begins with the expected words is reworded; "Success saving as X"
        // becomes "saved as X", and other texts pass through whole.
        return verdict.message.compare(0, success.size(), success) == 0
                   ? L"saved as " + verdict.message.substr(success.size())
                   : verdict.message;
    case JobOutcome::kWarning: return L"WARNING: " + verdict.message;
    case JobOutcome::kFailed: return verdict.message;
    case JobOutcome::kNotStarted: return L"not converted.";
    case JobOutcome::kCancelled:
        return verdict.message.empty() ? L"stopped." : L"stopped. " + verdict.message;
    }
    return verdict.message;
}

}  // namespace

TitleRun::TitleRun(std::vector<RunTitle> titles, std::wstring discName)
    : titles_(std::move(titles)), discName_(std::move(discName)) {
    // A refused title weighs nothing in the progress.
    for (const RunTitle& title : titles_) {
        // Negative lengths count as 0 here and wherever progress is added up, so the parts done
        // cannot outgrow this total.
        if (title.refused.empty()) totalSeconds_ += std::max(0.0, title.seconds);
    }
}

size_t TitleRun::Converted() const {
    size_t converted = 0;
    for (const RunTitle& title : titles_) converted += title.refused.empty();
    return converted;
}

size_t TitleRun::Remaining() const {
    size_t left = 0;
    // Starts after the title at hand; once the run is over the loop has nothing to visit and the
    // count is 0.
    for (size_t i = position_ + 1; i < titles_.size(); ++i) left += titles_[i].refused.empty();
    return left;
}

uint64_t TitleRun::NeededBytes() const {
    uint64_t needed = 0;
    for (size_t i = position_; i < titles_.size(); ++i) {
        if (titles_[i].refused.empty()) needed += titles_[i].neededBytes;
    }
    return needed;
}

uint64_t TitleRun::NextNeededBytes() const {
    for (size_t i = position_ + 1; i < titles_.size(); ++i) {
        if (titles_[i].refused.empty()) return titles_[i].neededBytes;
    }
    return 0;
}

void TitleRun::Start(uint64_t nowMs) {
    startedAt_ = nowMs;
    timeLeft_.Reset();
    PassOverRefused();
}

void TitleRun::PassOverRefused() {
    while (!Over() && !Current().refused.empty()) {
        // A refused title still gets a result, which keeps results_ in step with titles_. Its
        // length is not added to doneSeconds_, because the total left it out too.
        results_.push_back(JobVerdict{JobOutcome::kFailed, JobPass::kIdle, L"refused", Current().refused, L""});
        ++position_;
    }
}

int TitleRun::Percent(double secondsReached) const {
    if (totalSeconds_ <= 0) return 0;
    // Must come before Current(), which would index past the last title once the run is over.
    if (Over()) return 100;
    // The title at hand counts for no more than its own length. With titles of 600 and 1800
    // seconds and the second at 900, reached is 1500 of 2400, and 62.5 is cut to 62.
    const double reached = doneSeconds_ + std::min(std::max(0.0, secondsReached), std::max(0.0, Current().seconds));
    return std::min(100, static_cast<int>(reached * 100 / totalSeconds_));
}

RunProgress TitleRun::Progress(double secondsReached, uint64_t nowMs) {
    RunProgress progress;
    if (Over() || totalSeconds_ <= 0) return progress;
    progress.percent = Percent(secondsReached);
    const double reached = doneSeconds_ + std::min(std::max(0.0, secondsReached), std::max(0.0, Current().seconds));
    // A total too large for unsigned is passed as 0, since converting it would be undefined.
    const unsigned total = totalSeconds_ < 4e9 ? static_cast<unsigned>(std::ceil(totalSeconds_)) : 0;
    // The times are unsigned, so a clock reading before the start would wrap to a huge elapsed
    // time; it is given as 0.
    progress.estimate = timeLeft_.Report(nowMs > startedAt_ ? nowMs - startedAt_ : 0, reached, total);
    return progress;
}

std::wstring TitleRun::Caption(const std::wstring& titleCaption, const job::ProgressEstimate& run) const {
    // Once the run is over position_ equals the count, so the number is held at the last title: "4
    // of 4", not "5 of 4".
    const size_t shown = std::min(position_ + 1, titles_.size());
    std::wstring caption = Fill("Title %1 of %2: %3", {std::to_wstring(shown), std::to_wstring(titles_.size()),
                                                        titleCaption});
    if (run.ready && run.secondsLeft >= 0) caption += L" (all: " + RunTimeLeftText(run.secondsLeft) + L")";
    return caption;
}

std::wstring TitleRun::StopQuestion(const std::wstring& titleName) const {
    const size_t left = Remaining();
    if (left == 0) return Fill("Stop converting \"%1\"? The unfinished file will be deleted.", {titleName});
    return Fill(left == 1 ? "Stop converting \"%1\"? The unfinished file will be deleted, and the %2 title not yet "
                            "converted will be skipped."
                          : "Stop converting \"%1\"? The unfinished file will be deleted, and the %2 titles not "
                            "yet converted will be skipped.",
                {titleName, std::to_wstring(left)});
}

bool TitleRun::Finish(const JobVerdict& verdict, const std::wstring& endReason) {
    if (Over()) return false;
    results_.push_back(verdict);
    // Reads the length of the title that ended, so it has to run before position_ moves on.
    doneSeconds_ += std::max(0.0, Current().seconds);
    ++position_;
    if (verdict.outcome == JobOutcome::kCancelled) {
        stopped_ = true;
    } else if (verdict.outcome == JobOutcome::kNotStarted) {
        endReason_ = verdict.reason.empty() ? L"the converter could not be started."
                                            : Fill("the converter could not be started (%1).", {verdict.reason});
    } else if (!Over()) {
        // A reason matters only while titles are left; after the last one there is nothing to cut
        // short, and it is dropped.
        endReason_ = endReason;
    }
    if (stopped_ || !endReason_.empty()) {
        // The titles left are not converted.
        position_ = titles_.size();
        return false;
    }
    PassOverRefused();
    return !Over();
}

void TitleRun::StopHere() {
    stopped_ = true;
    position_ = titles_.size();
}

std::wstring TitleRun::ResultText() const {
    std::wstring text;
    for (size_t i = 0; i < titles_.size(); ++i) {
        if (!text.empty()) text += L"\r\n";
        const std::wstring line = i < results_.size() ? ResultLine(results_[i]) : L"not converted.";
        text += Fill("Title %1: %2", {std::to_wstring(titles_[i].number), line});
    }
    if (!endReason_.empty()) text += L"\r\n\r\nThe run ended early: " + endReason_;
    return text;
}

const wchar_t* TitleRun::ResultCaption() const {
    const Severity severity = ResultSeverity();
    return severity == Severity::Error ? L"ERROR" : severity == Severity::Warning ? L"WARNING" : L"INFORMATION";
}

Severity TitleRun::ResultSeverity() const {
    // Fewer results than titles means the run ended early, which ranks as an error whatever the
    // finished titles gave.
    if (results_.size() < titles_.size()) return Severity::Error;
    Severity severity = Severity::Information;
    for (const JobVerdict& verdict : results_) {
        if (verdict.outcome == JobOutcome::kFailed || verdict.outcome == JobOutcome::kNotStarted)
            return Severity::Error;
        // A warning does not end the search, because a later failure outranks it.
        if (verdict.outcome != JobOutcome::kSucceeded) severity = Severity::Warning;
    }
    return severity;
}

std::wstring RunTimeLeftText(double seconds) {
    const std::wstring about = job::AboutTimeText(seconds, true);
    return about.empty() ? L"almost done" : about;
}

std::wstring RunNotEnoughSpaceText(const std::wstring& folder, uint64_t freeBytes, uint64_t neededBytes,
                                   size_t files) {
    return Fill(
        "The folder \"%1\" has %2 free, but the %3 converted files may need about %4. Free some space or "
        "choose another folder.",
        {folder, MegabytesText(freeBytes, false), std::to_wstring(files), MegabytesText(neededBytes, true)});
}

std::wstring RunBlocker(bool toolsThere, const std::wstring& folder, const FreeSpaceQuery& freeSpace,
                        uint64_t nextNeededBytes) {
    if (!toolsThere) {
        return L"ffmpeg.exe or ffplay.exe is no longer in Korvane's folder.";
    }
    DWORD error = ERROR_SUCCESS;
    if (!output::FolderThere(folder, error)) return Fill("the folder \"%1\" is no longer there.", {folder});
    uint64_t freeBytes = 0;
    // Room is checked only when a size is known and the query succeeds; a query that is absent or
    // fails does not block the run. A file needing exactly the free space passes.
    if (nextNeededBytes > 0 && freeSpace && freeSpace(folder, freeBytes) && nextNeededBytes > freeBytes) {
        return Fill("the folder \"%1\" has %2 free, but the next file may need about %3.",
                    {folder, MegabytesText(freeBytes, false), MegabytesText(nextNeededBytes, true)});
    }
    return std::wstring();
}

std::wstring RunShutdownReason(size_t titles, const std::wstring& discName) {
    return Fill("Korvane is converting the %1 titles of %2", {std::to_wstring(titles), discName});
}
