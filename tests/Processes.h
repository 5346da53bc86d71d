// Running a program with its output captured, and reading files whole:
// shared by the tests and the benchmarks.
#pragma once

#include <windows.h>

#include <string>

#include "Handles.h"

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
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    OwnedHandle readEnd, writeEnd, inRead, inWrite;
    if (!::CreatePipe(readEnd.put(), writeEnd.put(), &inheritable, 1 << 20) ||
        !::CreatePipe(inRead.put(), inWrite.put(), &inheritable, 0)) {
        return result;
    }
    ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(inWrite.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = inRead.get();
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    PROCESS_INFORMATION info{};
    std::wstring mutableLine = commandLine;
    if (!::CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                          &startup, &info)) {
        return result;
    }
    result.started = true;
    OwnedHandle process(info.hProcess), thread(info.hThread);
    writeEnd.reset();
    inRead.reset();
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(readEnd.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) result.output.append(buffer, got);
    ::WaitForSingleObject(process.get(), INFINITE);
    ::GetExitCodeProcess(process.get(), &result.exitCode);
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
    while (file && ::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    return content;
}

inline std::wstring FromUtf8(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                             static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return wide;
}

inline std::string ToUtf8(const std::wstring& text) {
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length, nullptr,
                              nullptr);
    }
    return narrow;
}
