/*
 * Runs one queue action per call on the queue loaded from its default file. Rows go to standard
 * output, while notices, progress and questions go to standard error, so a script can read the
 * rows alone. For a run, one loop turns the console session, which reports stop requests and
 * device changes, and polls the QueueRun, which reports back through ConsoleQueueHost. The result
 * the host keeps then decides the exit code and whether the closing countdown starts.
 */
#include "QueueCommand.h"

#include <windows.h>

#include "Console.h"
#include "Converting.h"
#include "Files.h"
#include "OutputFiles.h"
#include "QueueRun.h"
#include "Session.h"
#include "Text.h"
#include "WhenDone.h"

namespace {

// How often a run that waits for a disc looks again (Windows reports a
// disc put in to the hidden window too, but not every drive does).
constexpr DWORD kLookAgainMs = 2000;

// Taken right after each step that may leave a notice; an empty one prints nothing.
void Tell(Queue& queue) {
    const std::wstring notice = queue.TakeNotice();
    if (!notice.empty()) WriteErr(notice + L"\r\n");
}

// A stop wins over the message's severity. An error leaves the switch and shares the final return
// with any value the cases don't name.
int ExitCodeOf(const QueueResult& result) {
    if (result.stopped) return kExitStopped;
    switch (result.message.severity) {
    case Severity::Information: return kExitSaved;
    case Severity::Warning: return kExitQuestioned;
    case Severity::Error: break;
    }
    return kExitFailed;
}

class ConsoleQueueHost : public QueueRunHost {
public:
    // Progress is shown only once its caption is ready. A named line is kept on a row of its own,
    // while the others go through the one progress line; that line is ended before anything else
    // is written, or the two would run together.
    void QueueProgressed(const QueueProgress& progress) override {
        if (!progress.captionReady || progress.line.empty()) return;
        if (progress.named) {
            line_.End();
            WriteErr(progress.line + L"\r\n");
            return;
        }
        line_.Show(progress.line);
    }
    void QueueAsksForDisc(const std::wstring& question) override {
        if (question.empty()) return;
        line_.End();
        WriteErr(question + L"\r\n");
    }
    bool DeleteLeftover(const std::wstring& path) override {
        line_.End();
        return KeepLeftover(path);
    }
    void QueueChanged() override {}
    void QueueFinished(const QueueResult& result) override {
        line_.End();
        result_ = result;
        finished_ = true;
    }

    bool Finished() const { return finished_; }
    const QueueResult& Result() const { return result_; }

private:
    ProgressLine line_;
    QueueResult result_;
    bool finished_ = false;
};

int Add(const CliArguments& arguments, Queue& queue) {
    ConvertRequest request;
    SourceCheck check;
    int exitCode = kExitFailed;
    // On failure MakeRequest has set the exit code, and the queue is left untouched.
    if (!MakeRequest(arguments, request, check, exitCode)) return exitCode;
    const std::vector<QueueEntry> added = EntriesOf(request, check.refused);
    queue.Add(added);
    Tell(queue);
    for (const QueueEntry& entry : added) {
        const QueueRow row = RowOf(entry);
        WriteOut(Fill("%1\t%2\t%3\t%4\r\n", {row.disc, row.item, row.format, entry.outputFolder}));
    }
    return kExitSaved;
}

// The fourth column is the output file once the entry has one, and its folder until then.
void List(const Queue& queue) {
    for (const QueueEntry& entry : queue.Entries()) {
        const QueueRow row = RowOf(entry);
        WriteOut(Fill("%1\t%2\t%3\t%4\t%5\r\n", {row.disc, row.item, row.format,
                                                 entry.outputFile.empty() ? entry.outputFolder : entry.outputFile,
                                                 row.state}));
    }
}

// After the last entry: the countdown, on one line, that Ctrl+C cancels.
void WhenDoneCommand(WhenDone action, ConsoleSession& session) {
    ProgressLine line;
    const ULONGLONG deadline = ::GetTickCount64() + kWhenDoneSeconds * 1000ull;
    for (ULONGLONG now = ::GetTickCount64(); now < deadline; now = ::GetTickCount64()) {
        // Rounds up to whole seconds: 9001 ms left shows 10, 9000 ms shows 9. As the loop ends at
        // the deadline, zero is never shown.
        line.Show(CountdownText(action, static_cast<int>((deadline - now + 999) / 1000)));
        // A stop asked for while the last entry was finishing is still reported here, so it
        // cancels the action on the first turn.
        if (session.Turn(200)) {
            line.End();
            WriteErr(L"Cancelled.\r\n");
            return;
        }
    }
    line.End();
    if (!PerformWhenDone(action, PowerCalls())) WriteErr(WhenDoneFailedText(action, ::GetLastError()) + L"\r\n");
}

int Run(const CliArguments& arguments, Queue& queue) {
    // Locals are destroyed in reverse order: the run goes first, then the host it reports to, then
    // the session that owns the hold window. The order of these declarations therefore matters.
    ConsoleSession session;
    ConsoleQueueHost host;
    QueueRun run(queue, host);
    QueueRunSetup setup;
    setup.holdWindow = session.HoldWindow();
    setup.appFolder = ExecutableFolder();
    // Comes before Start, so that Ctrl+C asks the loop to stop once entries are being worked on,
    // instead of ending the program at once.
    session.Begin([&run] { return run.Busy(); }, [&run] { run.Stop(); }, [&run] { run.DevicesChanged(); });
    Message refusal;
    if (!run.Start(setup, &refusal)) {
        Tell(queue);
        WriteErr(refusal.text + L"\r\n");
        return refusal.severity == Severity::Error ? kExitFailed : kExitSaved;
    }
    ULONGLONG looked = ::GetTickCount64();
    while (run.Busy()) {
        // Turn keeps returning true after a stop was asked, so Stop may be called again on each
        // turn until the run is no longer busy.
        if (session.Turn(100)) run.Stop();
        run.Poll();
        if (run.AsksForDisc() && ::GetTickCount64() - looked >= kLookAgainMs) {
            looked = ::GetTickCount64();
            run.DevicesChanged();
        }
    }
    Tell(queue);
    // A run that ended without calling QueueFinished has no result to read and counts as stopped.
    if (!host.Finished()) return kExitStopped;
    const QueueResult& result = host.Result();
    if (!result.message.Empty()) WriteErr(result.message.text + L"\r\n");
    const WhenDone action = arguments.whenDone == L"sleep"       ? WhenDone::Sleep
                            : arguments.whenDone == L"hibernate" ? WhenDone::Hibernate
                            : arguments.whenDone == L"shutdown"  ? WhenDone::ShutDown
                                                                 : WhenDone::Nothing;
    if (result.completed && action != WhenDone::Nothing) WhenDoneCommand(action, session);
    return ExitCodeOf(result);
}

}  // namespace

int QueueCommand(const CliArguments& arguments) {
    Queue queue(queuefile::DefaultPath());
    queue.Load();
    Tell(queue);
    if (arguments.queueAction == L"add") return Add(arguments, queue);
    if (arguments.queueAction == L"run") return Run(arguments, queue);
    if (arguments.queueAction == L"clear") {
        queue.Clear();
        Tell(queue);
    } else {
        // Every action other than add, run and clear ends up here as a listing.
        List(queue);
    }
    return kExitSaved;
}
