// korvane-cli run as a user runs it, for the tests of its commands.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "JobSupport.h"
#include "Launcher.h"
#include "Text.h"

struct CliRun {
    DWORD exitCode = 0;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Reads what waits in a pipe.
inline void Take(HANDLE pipe, std::string& into) {
    DWORD waiting = 0;
    while (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
        char buffer[4096];
        DWORD got = 0;
        if (!::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) return;
        into.append(buffer, got);
    }
}

// Runs a command line with its standard output and error on pipes of their
// own and a console of its own, until it ends (two minutes at most).
inline CliRun RunConsole(const std::wstring& commandLine) {
    LaunchOptions options;
    options.input = ChildStream::kNul;
    options.output = ChildStream::kPipe;
    options.errors = ChildStream::kPipe;
    options.ownConsole = true;
    ChildProcess child = StartChild(commandLine, options);
    CliRun run;
    EXPECT_TRUE(child.Started()) << ToUtf8(child.errorText);
    if (!child.Started()) return run;
    const DWORD start = ::GetTickCount();
    for (;;) {
        Take(child.output.Get(), run.out);
        Take(child.errors.Get(), run.err);
        if (::WaitForSingleObject(child.process.Get(), 20) == WAIT_OBJECT_0) break;
        if (::GetTickCount() - start > 120000) {
            ADD_FAILURE() << "korvane-cli did not end: " << ToUtf8(commandLine);
            ::TerminateProcess(child.process.Get(), 1);
        }
    }
    Take(child.output.Get(), run.out);
    Take(child.errors.Get(), run.err);
    ::GetExitCodeProcess(child.process.Get(), &run.exitCode);
    return run;
}

inline bool Contains(const std::string& text, const std::wstring& part) {
    return text.find(ToUtf8(part)) != std::string::npos;
}

// The last line of a text, carriage returns and all.
inline std::string LastLine(const std::string& text) {
    const std::vector<std::string> lines = SplitLines(text);
    return lines.empty() ? std::string() : lines.back();
}
