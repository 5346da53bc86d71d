// What the fuzz programs share: the end of a case that crashed, a damaged
// disc's files read and written whole, and the files of a folder.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Handle.h"

namespace fuzz_files {

// Ends the process with the exception's code, after what it printed: the
// parent counts that case as a crash.
inline LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception) {
    std::fflush(stdout);
    ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

inline std::string ReadFileBytes(const std::wstring& path) {
    OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    std::vector<char> buffer(1 << 20);
    DWORD got = 0;
    while (file && ::ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        bytes.append(buffer.data(), got);
    }
    return bytes;
}

inline bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    OwnedHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && (bytes.empty() ||
                    (::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                     written == bytes.size()));
}

// The names of the files in a folder that match a pattern ("*.IFO"), in
// name order, so that a seed gives the same cases on every file system.
inline std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    FindHandle search(::FindFirstFileW((folder + pattern).c_str(), &entry));
    if (!search) return names;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(entry.cFileName);
    } while (::FindNextFileW(search.Get(), &entry));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace fuzz_files
