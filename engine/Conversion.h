// A conversion from its start to its end, without a window: one job for a
// clip or a title, or a run of all titles, one job after another into one
// folder. It names each output file, clears the working files earlier jobs
// left in the folder, holds the shutdown block and keeps the system awake,
// reckons the progress and the time left, knows what a stop means (now, or
// after the title that ended), checks between a run's titles that it can go
// on, and words the result. The window and the command line show what it
// says and answer its one question; each polls it from its loop.
//
// A request is all it works from (ConvertRequest.h), so a queue of
// requests of several discs can drive one conversion after another.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ConvertRequest.h"
#include "ConverterJob.h"
#include "JobRoutines.h"
#include "Messages.h"
#include "TitleRun.h"
#include "WindowSession.h"

// Where things stand, for the window's progress box and bar, the task bar
// button and the command line's line.
struct ConversionProgress {
    // The whole conversion's share done, 0 to 100 (a run's titles weighed
    // by their lengths); -1 when the bar is to stay where it is.
    int percent = -1;
    // The caption: `Convert to "<file>" ...` and its figures, or
    // `... looking at the picture`; in a run "Title 2 of 4: " before it and
    // the run's time left after it.
    std::wstring caption;
    // Whether the caption is to be shown now (a job's first report has no
    // figures yet, and leaves the caption as it was).
    bool captionReady = true;
    // The command line's line: "37%, about 2 min left", with
    // "Title 2 of 4: " before it in a run; empty when there is nothing new.
    std::wstring line;
    bool run = false;  // a run of all titles
};

// How a conversion ended, for the box at its end and the exit code.
struct ConversionResult {
    enum class Ending {
        Saved,       // every file made and checked whole
        Questioned,  // a file kept with a warning
        Failed,      // nothing usable made (in a run: a title failed or was not converted)
        NotStarted,  // the converter could not be started (one job)
        Stopped,     // stopped by the user; the unfinished file deleted
    };
    Ending ending = Ending::Failed;
    // The box: for a stop only a file that could not be deleted.
    Message message;
    bool run = false;
    // A run's lines, one per title, also for a stopped run.
    std::wstring runText;
    std::vector<std::wstring> saved;  // the files saved under their final names
};

// What a front end does for a conversion. Called from Start, Poll, Stop
// and Resume, on the thread that calls them.
class ConversionHost {
public:
    // The title at hand is named: its caption, before anything else.
    virtual void ConversionNamed(const ConversionProgress& progress) = 0;
    // A working file whose owner cannot be told: whether to delete it.
    virtual bool DeleteLeftover(const std::wstring& path) = 0;
    // A job is about to start (the busy look; a run's bar at its share).
    virtual void ConversionStarting(const ConversionProgress& progress) = 0;
    virtual void ConversionProgressed(const ConversionProgress& progress) = 0;
    // The conversion is over: nothing of it runs or holds Windows any more.
    virtual void ConversionFinished(const ConversionResult& result) = 0;

protected:
    ~ConversionHost() = default;
};

// How the front end runs, and its stand-ins for the system.
struct ConversionSetup {
    // The window Windows names while the shutdown block holds (the command
    // line makes a hidden one).
    HWND holdWindow = nullptr;
    SessionCalls session;
    // Free space of a folder; empty for the system's answer.
    FreeSpaceQuery freeSpace;
    // A run: the titles the checks refused (SourceCheck::refused).
    std::vector<std::pair<size_t, std::wstring>> refused;
};

class Conversion : private JobListener {
public:
    explicit Conversion(ConversionHost& host);
    ~Conversion();
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    // Starts converting what the request asks for, its checks done
    // (CheckSource, CheckOutput). False when nothing runs afterwards: a run
    // whose files do not fit in the folder (*refusal says so), every name
    // taken for a single file (nothing said), or a job that ended at once
    // (the host has heard its result).
    bool Start(const ConvertRequest& request, const ConversionSetup& setup, Message* refusal);
    // Reads what the converter printed; at the end of a pass starts the
    // next, or the next title, or finishes.
    void Poll();
    // While paused, a run's title that ends does not start the next: the
    // run waits (the window asks whether to stop).
    void Pause();
    void Resume();
    // Stops now: the converter ended, its unfinished file deleted, the
    // titles left skipped. A run paused after a title ended stops there,
    // that title's file kept. The host hears the result before it returns.
    void Stop();
    // Ends the converter, for a front end that goes (the host hears no more).
    void Cancel();

    // A job runs, or a run waits between its titles.
    bool Busy() const { return job_.Busy() || waiting_; }
    ConverterJob& Job() { return job_; }
    const ConverterJob& Job() const { return job_; }
    // The run of all titles under way; null outside one.
    const TitleRun* Run() const { return run_.get(); }
    // The file the title at hand goes to; empty outside a conversion.
    const std::wstring& OutputFile() const { return outputFile_; }
    // How messages name the title or clip at hand ("D: Title 2").
    const std::wstring& SourceName() const { return sourceName_; }
    // The question a request to stop asks.
    std::wstring StopQuestion() const;

private:
    void StartTitle();
    void StartJob(const ListItem& item);
    void ContinueRun(const JobVerdict& ended);
    void FinishSingle(const JobVerdict& verdict);
    // stopMessage: a stopped run's undeleted file.
    void FinishRun(const std::wstring& stopMessage);
    void Finished(ConversionResult result);
    ConversionProgress Named(const std::wstring& caption) const;
    FreeSpaceQuery FreeSpace() const;

    void JobProgress(int percent, double secondsReached) override;
    void JobPassStarted(JobPass pass) override;
    void JobFinished(const JobVerdict& verdict) override;

    ConversionHost& host_;
    ConverterJob job_{*this};
    ConvertRequest request_;
    ConversionSetup setup_;
    std::unique_ptr<TitleRun> run_;
    std::vector<DiscTitle> runTitles_;  // the run's, item for item of run_
    std::unique_ptr<JobRunHold> hold_;
    job::TimeLeftEstimator timeLeft_;
    std::wstring folder_;  // normalized
    std::wstring outputFile_;
    std::wstring sourceName_;
    std::vector<std::wstring> saved_;
    bool paused_ = false;
    bool cancelled_ = false;
    // A run's title ended while paused: its verdict, waiting for Resume or Stop.
    bool waiting_ = false;
    JobVerdict pending_;
};
