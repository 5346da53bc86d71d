// Running a program with its output captured, and reading files whole:
// shared by the tests and the benchmarks.
#pragma once

#include <windows.h>

#include <string>

#include "Handle.h"
#include "Launcher.h"
#include "Text.h"

// What a program printed (standard output and standard error in one pipe,
// as Korvane reads them) and how it ended.
struct RunResult {
    bool started = false;
    DWORD exitCode = 0;
    std::string output;
};

// Runs a command line started as Korvane starts its converter (hidden, its
// standard input a pipe nothing is written to) and reads its output until
// it ends.
inline RunResult RunCaptured(const std::wstring& commandLine) {
    RunResult result;
    ChildProcess child = StartChild(commandLine, ConsoleOnPipes(nullptr));
    if (!child.Started()) return result;
    result.started = true;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(child.output.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        result.output.append(buffer, got);
    }
    ::WaitForSingleObject(child.process.Get(), INFINITE);
    ::GetExitCodeProcess(child.process.Get(), &result.exitCode);
    return result;
}

// A file's bytes, also while another program writes it; empty when it
// cannot be opened.
inline std::string ReadBytes(const std::wstring& path) {
    OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string content;
    char buffer[65536];
    DWORD got = 0;
    while (file && ::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    return content;
}
