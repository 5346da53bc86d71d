// Running a conversion job under the window, for the tests.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Launcher.h"
#include "TestSupport.h"

// What a job showed on its way.
struct JobTrace {
    int lowestProgress = 1000;
    int highestProgress = -1;
    bool sawBusy = false;
    bool finished = false;
};

// Pumps the window's messages until the job has ended (timer off, window
// idle) or the time is up.
inline JobTrace RunJob(TConvertForm& form, DWORD timeoutMs = 60000) {
    JobTrace trace;
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < timeoutMs) {
        Pump();
        const int position = form.ProgressBar.Position();
        if (position > 0) {
            trace.lowestProgress = std::min(trace.lowestProgress, position);
            trace.highestProgress = std::max(trace.highestProgress, position);
        }
        if (!form.ConvertButton.Enabled()) trace.sawBusy = true;
        if (!form.Timer.Enabled() && form.ConvertButton.Enabled()) {
            trace.finished = true;
            break;
        }
        // The program's own loop: messages, and the converter's end.
        Application.HandleEvents(10);
    }
    return trace;
}

// The non-empty lines of a text, with or without carriage returns.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The non-empty lines of a text file (the stand-in converter's log).
inline std::vector<std::string> ReadLines(const std::wstring& path) { return SplitLines(ReadBytes(path)); }

// The process id a converter wrote to the given file as it started; 0 when
// none came in the time.
inline DWORD WaitForPidFile(const std::wstring& path, DWORD timeoutMs) {
    DWORD pid = 0;
    const DWORD start = ::GetTickCount();
    while (pid == 0 && ::GetTickCount() - start < timeoutMs) {
        pid = static_cast<DWORD>(std::atol(ReadBytes(path).c_str()));
        if (pid == 0) ::Sleep(100);
    }
    return pid;
}

// This test program again, running one of its disabled tests: a Korvane
// whose death a test can watch from outside.
inline ChildProcess StartDisabledTest(const std::wstring& name) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    LaunchOptions options;
    options.hidden = false;
    options.noConsole = true;
    return StartChild(QuoteArgument(self) + L" --gtest_also_run_disabled_tests --gtest_filter=" + name, options);
}
