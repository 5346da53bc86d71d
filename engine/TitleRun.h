// A run of all titles: the disc's titles converted one after another into
// one folder, each by a job of its own. The run keeps the order, the title
// at hand, each title's result, the progress and the time left of the whole
// run, and the texts shown of it (caption, stop question, the one box at the
// end). The conversion (Conversion.h) starts each title's job, tells the run
// how it ended, and passes on what the run says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ConverterJob.h"
#include "JobRoutines.h"
#include "Messages.h"

// A title of the run.
struct RunTitle {
    int number = 0;           // its number on the disc
    double seconds = 0;       // its length, which weighs it in the run's progress
    uint64_t neededBytes = 0;  // what its file may take (EstimatedOutputBytes)
    // Why the checks before the run refused it (its line in the box); the
    // run passes over it. Empty for a title to convert.
    std::wstring refused;
};

// The whole run's progress at a report of the title at hand.
struct RunProgress {
    int percent = 0;                // 0 to 100, the titles weighed by their lengths
    job::ProgressEstimate estimate; // the time left of the whole run
};

class TitleRun {
public:
    // name: how messages name the disc ("D:").
    TitleRun(std::vector<RunTitle> titles, std::wstring discName);

    size_t Count() const { return titles_.size(); }
    // The titles to convert: those the checks did not refuse.
    size_t Converted() const;
    // The title at hand, 0-based; Count() once the run is over.
    size_t Position() const { return position_; }
    bool Over() const { return position_ >= titles_.size(); }
    const RunTitle& Current() const { return titles_[position_]; }
    // The titles to convert after the one at hand.
    size_t Remaining() const;
    // What the files of the titles from the one at hand on may take.
    uint64_t NeededBytes() const;
    // What the file of the next title to convert may take; 0 when none.
    uint64_t NextNeededBytes() const;

    // The whole run's share done, 0 to 100, with the title at hand at
    // secondsReached of its length.
    int Percent(double secondsReached) const;
    // The run's clock starts (GetTickCount64), at the first title to
    // convert; those refused before it are passed over.
    void Start(uint64_t nowMs);
    // The title at hand has reached secondsReached of its length.
    RunProgress Progress(double secondsReached, uint64_t nowMs);
    // The caption: "Title 2 of 4: " before the title's own caption, and,
    // once the whole run's estimate is ready, " (all: about 1 h 05 min)".
    std::wstring Caption(const std::wstring& titleCaption, const job::ProgressEstimate& run) const;
    // The question a close request asks during the run.
    std::wstring StopQuestion(const std::wstring& titleName) const;

    // The title at hand has ended with the verdict. A reason (a sentence)
    // ends the run there: the titles left are not converted and the box says
    // why; so do a converter that could not be started and a stop. Titles
    // the checks refused are passed over, their lines said. True when the
    // next title is to be started.
    bool Finish(const JobVerdict& verdict, const std::wstring& endReason = std::wstring());
    // The user stopped the run after the title that ended: the titles left
    // are not converted.
    void StopHere();

    // The box at the end: a line per title with its result, and why the
    // run ended early; titled and marked as its worst result.
    std::wstring ResultText() const;
    const wchar_t* ResultCaption() const;
    Severity ResultSeverity() const;
    // The user stopped the run.
    bool Stopped() const { return stopped_; }

private:
    // Passes over the refused titles from the one at hand on.
    void PassOverRefused();

    std::vector<RunTitle> titles_;
    std::wstring discName_;
    size_t position_ = 0;
    std::vector<JobVerdict> results_;  // one per title ended, in order
    std::wstring endReason_;
    bool stopped_ = false;
    double totalSeconds_ = 0;
    double doneSeconds_ = 0;  // the lengths of the titles ended
    uint64_t startedAt_ = 0;
    job::TimeLeftEstimator timeLeft_;
};

// The whole run's time left in the caption: "about 45 s", "about 3 min",
// "about 1 h 05 min", "about 2 h", or "almost done" below one second.
std::wstring RunTimeLeftText(double seconds);

// The message when the titles' files will not fit in the folder, in whole
// megabytes: The folder "C:\V\" has 120 MB free, but the 4 converted files
// may need about 1500 MB. Free some space or choose another folder.
std::wstring RunNotEnoughSpaceText(const std::wstring& folder, uint64_t freeBytes, uint64_t neededBytes,
                                   size_t files);

// Why the run cannot go on to its next title into the folder, as the end of
// the box's last sentence; empty when it can: the tools still beside
// Korvane, the folder still there, room for the next file.
std::wstring RunBlocker(bool toolsThere, const std::wstring& folder, const FreeSpaceQuery& freeSpace,
                        uint64_t nextNeededBytes);

// The reason Windows shows while a run holds a shutdown.
std::wstring RunShutdownReason(size_t titles, const std::wstring& discName);
