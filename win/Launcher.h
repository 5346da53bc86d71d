// Starting child programs: the one place that builds a STARTUPINFO, makes
// the pipes a child talks through and calls CreateProcessW. Also the job
// object that ends children with their parent, and the quoting of one
// argument of a command line.
#pragma once

#include <windows.h>

#include <string>

#include "Handle.h"

// One argument quoted for a Windows command line so that the C runtime's
// parser gives it back unchanged: always in quotes, with the backslashes
// before a quote (and before the closing one) doubled.
std::wstring QuoteArgument(const std::wstring& argument);

// Processes put in here end when the last handle to the job closes, which
// the system does for a parent that is killed.
class KillOnCloseJob {
public:
    KillOnCloseJob();
    // False when the system refused (a job inside a job before Windows 8);
    // the process still runs then.
    bool Assign(HANDLE process) const;
    void TerminateAll(UINT exitCode) const;

private:
    OwnedHandle job_;
};

// Where a child's standard handle leads.
enum class ChildStream {
    kNone,        // nothing of ours: a program with its own window
    kNul,         // the NUL device
    kPipe,        // a pipe whose other end the caller gets
    kOutputPipe,  // standard error only: the same pipe as standard output
    kFile,        // a handle of the caller's (the child gets a copy):
                  // LaunchOptions::inputFile, outputFile or errorsFile
};

struct LaunchOptions {
    // The program file; empty to take it from the command line's first word.
    std::wstring application;
    ChildStream input = ChildStream::kNone;
    ChildStream output = ChildStream::kNone;
    ChildStream errors = ChildStream::kNone;
    HANDLE inputFile = nullptr;
    HANDLE outputFile = nullptr;
    HANDLE errorsFile = nullptr;
    // Bytes asked for as the buffer of an output pipe.
    DWORD outputBuffer = 1 << 20;
    // Started suspended, put in the job, then let run, so that not even its
    // first instruction runs outside the job.
    const KillOnCloseJob* job = nullptr;
    // Asks the child to show no window at first (a console child gets none).
    bool hidden = true;
    // Gives a console child no console at all, not even a hidden one, whose
    // host process would have to start first.
    bool noConsole = false;
    // Gives a console child a console of its own, without a window, even
    // when the caller has one: Ctrl+C in the caller's console never
    // reaches it.
    bool ownConsole = false;
    // The busy cursor until the child shows its window.
    bool startupFeedback = false;
};

// A started child and the caller's ends of its pipes. When the start failed
// `process` is empty and `error`, `errorText` say why.
struct ChildProcess {
    OwnedHandle process;
    DWORD processId = 0;
    OwnedHandle input;   // writes to its standard input
    OwnedHandle output;  // reads its standard output (and errors, when merged)
    OwnedHandle errors;  // reads its standard error, when on a pipe of its own
    DWORD error = 0;
    std::wstring errorText;

    bool Started() const { return static_cast<bool>(process); }
};

// Starts the command line. The child inherits its own pipe ends and the
// NUL handle only; they are closed here once it holds its copies.
ChildProcess StartChild(const std::wstring& commandLine, const LaunchOptions& options);

// A hidden console program with its standard output and error on one pipe,
// its standard input on a pipe the caller may write to, and a console of
// its own: how Korvane runs the converter.
LaunchOptions ConsoleOnPipes(const KillOnCloseJob* job);
