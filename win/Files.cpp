/*
 * Answers questions about paths: some ask the file system, others only cut the text. The queries
 * for existence and size try the quick attribute call first and turn to the directory listing when
 * a sharing violation blocks it. Paths are cut after their last separator, so a folder part keeps
 * its own.
 */
#include "Files.h"

#include <windows.h>

#include <vector>

#include "Handle.h"

namespace {

// The folder entry of a path. A file another program holds open without
// sharing can refuse the plain query; its directory listing still answers.
bool ReadEntry(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return true;
    // Only a sharing violation is worth a second try. FindFirstFileW would take * or ? as a
    // pattern and answer for some other file.
    if (::GetLastError() != ERROR_SHARING_VIOLATION || path.find_first_of(L"*?") != std::wstring::npos) return false;
    WIN32_FIND_DATAW found;
    FindHandle find(::FindFirstFileW(path.c_str(), &found));
    if (!find) return false;
    data.dwFileAttributes = found.dwFileAttributes;
    data.ftCreationTime = found.ftCreationTime;
    data.ftLastAccessTime = found.ftLastAccessTime;
    data.ftLastWriteTime = found.ftLastWriteTime;
    data.nFileSizeHigh = found.nFileSizeHigh;
    data.nFileSizeLow = found.nFileSizeLow;
    return true;
}

// The attributes of a path, INVALID_FILE_ATTRIBUTES when there is nothing.
DWORD AttributesOf(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // Other errors, such as a path that does not exist, are final and need no listing.
    if (attributes != INVALID_FILE_ATTRIBUTES || ::GetLastError() != ERROR_SHARING_VIOLATION) return attributes;
    WIN32_FILE_ATTRIBUTE_DATA data;
    return ReadEntry(path, data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool FileExists(const std::wstring& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

uint64_t FileSizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!ReadEntry(path, data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    // The size comes in two 32-bit halves: a high part of 1 and a low part of 5 make 4294967296 +
    // 5. The cast comes first, as a 32-bit value cannot be shifted by 32.
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::wstring ExecutableFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A result as long as the buffer means the path was cut off, so the buffer doubles from
        // 260 to 520 and so on. A failure returns 0, which ends the loop with an empty path.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::wstring exe(path.begin(), path.end());
    // With no separator, npos + 1 wraps to 0 and the folder is empty.
    return exe.substr(0, exe.find_last_of(L"\\:") + 1);
}

std::wstring FileNameOf(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring FolderOf(const std::wstring& path) {
    // The colon does not count here, unlike in FileNameOf: "C:b.txt" gives an empty folder but the
    // name "b.txt".
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}
