/*
 * Starts child processes with their standard streams tied to NUL, pipes or the caller's files, and
 * can put them in a job that ends them when it closes. StartChild prepares the child's handles,
 * creates the process and returns a ChildProcess with the parent's pipe ends, or with an error. A
 * single lock spans that whole call, so starts from several threads run one after another.
 * QuoteArgument makes one argument fit for the command line.
 */
#include "Launcher.h"

#include <mutex>

#include "Text.h"

// Follows the rules by which Windows programs commonly split their command line: backslashes count
// as escapes only before a quote. One backslash before a quote becomes three and then the quote;
// the backslash in a\b stays single. Those at the very end are doubled, or they would escape the
// closing quote.
std::wstring QuoteArgument(const std::wstring& argument) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

// A job that cannot take the kill-on-close limit is dropped, as its processes would outlive it.
// From then on Assign returns false and TerminateAll does nothing.
KillOnCloseJob::KillOnCloseJob() : job_(::CreateJobObjectW(nullptr, nullptr)) {
    if (!job_) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job_.Get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        job_.Reset();
    }
}

bool KillOnCloseJob::Assign(HANDLE process) const {
    return job_ && ::AssignProcessToJobObject(job_.Get(), process);
}

void KillOnCloseJob::TerminateAll(UINT exitCode) const {
    if (job_) ::TerminateJobObject(job_.Get(), exitCode);
}

namespace {

// Held while a child's inheritable handles exist: a child inherits every
// inheritable handle of the program, so two children started at once from
// two threads would each hold the other's pipe ends, and a pipe whose write
// end another child holds never ends.
std::mutex startLock;

// A pipe whose child end is inheritable and whose parent end is not.
bool MakePipe(bool childReads, DWORD buffer, OwnedHandle& parentEnd, OwnedHandle& childEnd) {
    // CreatePipe gives both ends the same inheritance, so both start inheritable and the parent's
    // end loses the flag below. A child that inherited the write end of its own input would never
    // see that input end.
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    OwnedHandle readEnd, writeEnd;
    if (!::CreatePipe(readEnd.Put(), writeEnd.Put(), &inheritable, buffer)) return false;
    parentEnd = childReads ? std::move(writeEnd) : std::move(readEnd);
    childEnd = childReads ? std::move(readEnd) : std::move(writeEnd);
    return ::SetHandleInformation(parentEnd.Get(), HANDLE_FLAG_INHERIT, 0) != FALSE;
}

// The result holds no process and no pipes; ends that StartChild had already made close with its
// locals.
ChildProcess Failed(DWORD error) {
    ChildProcess child;
    child.error = error;
    child.errorText = SystemMessage(error);
    return child;
}

}  // namespace

ChildProcess StartChild(const std::wstring& commandLine, const LaunchOptions& options) {
    std::lock_guard<std::mutex> lock(startLock);
    ChildProcess child;
    OwnedHandle nul, childInput, childOutput, childErrors, inputFile, outputFile, errorsFile;
    // One NUL handle, open for reading and writing, serves all the streams that want it.
    const bool wantsNul = options.input == ChildStream::kNul || options.output == ChildStream::kNul ||
                          options.errors == ChildStream::kNul;
    if (wantsNul) {
        SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
        nul.Reset(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, OPEN_EXISTING, 0, nullptr));
        if (!nul) return Failed(::GetLastError());
    }
    if ((options.input == ChildStream::kPipe && !MakePipe(true, 0, child.input, childInput)) ||
        (options.output == ChildStream::kPipe &&
         !MakePipe(false, options.outputBuffer, child.output, childOutput)) ||
        (options.errors == ChildStream::kPipe &&
         !MakePipe(false, options.outputBuffer, child.errors, childErrors))) {
        return Failed(::GetLastError());
    }
    // The caller's own handles reach the child as inheritable copies that
    // live only in this call.
    auto copyFile = [](ChildStream stream, HANDLE file, OwnedHandle& copy) {
        return stream != ChildStream::kFile ||
               ::DuplicateHandle(::GetCurrentProcess(), file, ::GetCurrentProcess(), copy.Put(), 0, TRUE,
                                 DUPLICATE_SAME_ACCESS);
    };
    if (!copyFile(options.input, options.inputFile, inputFile) ||
        !copyFile(options.output, options.outputFile, outputFile) ||
        !copyFile(options.errors, options.errorsFile, errorsFile)) {
        return Failed(::GetLastError());
    }
    auto handleFor = [&](ChildStream stream, const OwnedHandle& pipe, const OwnedHandle& file) -> HANDLE {
        switch (stream) {
        case ChildStream::kNul:
            return nul.Get();
        case ChildStream::kPipe:
            return pipe.Get();
        case ChildStream::kOutputPipe:
            // Errors share the write end of the output pipe, so both arrive mixed in child.output.
            // This needs the output stream itself to be kPipe; otherwise the handle is null.
            return childOutput.Get();
        case ChildStream::kFile:
            return file.Get();
        case ChildStream::kNone:
        default:
            return nullptr;
        }
    };

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // This also decides whether the child inherits handles at all: with all three streams kNone it
    // gets none.
    const bool stdHandles = options.input != ChildStream::kNone || options.output != ChildStream::kNone ||
                            options.errors != ChildStream::kNone;
    if (stdHandles) {
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = handleFor(options.input, childInput, inputFile);
        startup.hStdOutput = handleFor(options.output, childOutput, outputFile);
        startup.hStdError = handleFor(options.errors, childErrors, errorsFile);
    }
    if (options.hidden) {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    if (options.startupFeedback) startup.dwFlags |= STARTF_FORCEONFEEDBACK;

    DWORD flags = NORMAL_PRIORITY_CLASS;
    // The child starts suspended so that it runs no code, and starts no children of its own,
    // before Assign has been called for it.
    if (options.job) flags |= CREATE_SUSPENDED;
    // noConsole wins when both are set: the child then has no console at all, while ownConsole
    // gives it one without a window.
    if (options.noConsole) flags |= DETACHED_PROCESS;
    else if (options.ownConsole)
        flags |= CREATE_NO_WINDOW;
    std::wstring line = commandLine;  // CreateProcessW may write into it
    PROCESS_INFORMATION started{};
    // The inheritable handles live only in this call, under the lock: no
    // other child inherits them.
    if (!::CreateProcessW(options.application.empty() ? nullptr : options.application.c_str(), &line[0], nullptr,
                          nullptr, stdHandles ? TRUE : FALSE, flags, nullptr, nullptr, &startup, &started)) {
        return Failed(::GetLastError());
    }
    child.process.Reset(started.hProcess);
    child.processId = started.dwProcessId;
    // Closing the thread's handle on return does not end the thread; only the process handle goes
    // to the caller.
    OwnedHandle thread(started.hThread);
    if (options.job) {
        options.job->Assign(child.process.Get());
        ::ResumeThread(thread.Get());
    }
    // The child's ends of the pipes close here on the parent's side. Reading child.output can then
    // reach its end once no other process holds the write end.
    return child;
}

// Output and errors share one pipe, so the caller has a single stream to read and cannot block the
// child by leaving a second one full. The job is only borrowed and must live until StartChild has
// used it.
LaunchOptions ConsoleOnPipes(const KillOnCloseJob* job) {
    LaunchOptions options;
    options.input = ChildStream::kPipe;
    options.output = ChildStream::kPipe;
    options.errors = ChildStream::kOutputPipe;
    options.job = job;
    options.ownConsole = true;
    return options;
}
