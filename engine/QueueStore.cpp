// The queue's file on disk: the lock around a change, the read, the write
// by a rename over the old file, a damaged file set aside, and the entries
// a run left converting when it was cut off.
#include <algorithm>

#include "Files.h"
#include "OutputFiles.h"
#include "QueueFile.h"
#include "Text.h"

namespace queuefile {

namespace {

// How long a change waits for another Korvane's change to end.
constexpr DWORD kLockWaitMs = 3000;
// A queue of a few thousand entries takes a few megabytes; a file beyond
// this is no queue of Korvane's.
constexpr uint64_t kMaxFileBytes = 16 * 1024 * 1024;

// A file beside the queue's, held alone for as long as the handle lives,
// and gone with it.
OwnedHandle HoldAlone(const std::wstring& path) {
    return OwnedHandle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
}

void MakeFolderOf(const std::wstring& path) {
    std::wstring folder = FolderOf(path);
    if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    if (!folder.empty() && !DirectoryExists(folder)) ::CreateDirectoryW(folder.c_str(), nullptr);
}

// The lock around a read or a change; waits while another Korvane holds it.
OwnedHandle TakeChangeLock(const std::wstring& path, DWORD& error) {
    MakeFolderOf(path);
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        OwnedHandle lock = HoldAlone(path + L".lock");
        if (lock) return lock;
        error = ::GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) ||
            ::GetTickCount64() - start > kLockWaitMs) {
            return OwnedHandle();
        }
        ::Sleep(20);
    }
}

bool WriteWhole(const std::wstring& path, const std::string& text, DWORD& error) {
    MakeFolderOf(path);
    const std::wstring fresh = path + L".new";
    {
        OwnedHandle file(
            ::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        const bool done = file &&
                          ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                          written == text.size() && ::FlushFileBuffers(file.Get());
        if (!done) {
            error = ::GetLastError();
            if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
            file.Reset();
            ::DeleteFileW(fresh.c_str());
            return false;
        }
    }
    if (!::MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = ::GetLastError();
        ::DeleteFileW(fresh.c_str());
        return false;
    }
    return true;
}

// The first free name beside the file for a damaged one:
// "queue (damaged).txt", "queue (damaged 2).txt", ...
bool SetAside(const std::wstring& path, std::wstring& aside, DWORD& error) {
    const size_t dot = path.find_last_of(L'.');
    const size_t slash = path.find_last_of(L"\\/");
    const bool hasSuffix = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    const std::wstring stem = hasSuffix ? path.substr(0, dot) : path;
    const std::wstring suffix = hasSuffix ? path.substr(dot) : std::wstring();
    for (int n = 1; n <= 1000; ++n) {
        aside = stem + (n == 1 ? std::wstring(L" (damaged)") : L" (damaged " + std::to_wstring(n) + L")") + suffix;
        if (::MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
        error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    aside.clear();
    return false;
}

}  // namespace

Outcome Store::ReadFile(std::vector<QueueEntry>& entries) const {
    Outcome outcome;
    entries.clear();
    OwnedHandle file(::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            outcome.ok = false;
            outcome.error = error;
        }
        return outcome;
    }
    LARGE_INTEGER size{};
    std::string text;
    bool whole = ::GetFileSizeEx(file.Get(), &size) && static_cast<uint64_t>(size.QuadPart) <= kMaxFileBytes;
    if (whole) {
        text.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        if (!text.empty() &&
            (!::ReadFile(file.Get(), &text[0], static_cast<DWORD>(text.size()), &got, nullptr) || got != text.size())) {
            outcome.ok = false;
            outcome.error = ::GetLastError();
            return outcome;
        }
    }
    file.Reset();
    if (whole && Read(text, entries)) return outcome;
    entries.clear();
    outcome.damaged = true;
    SetAside(path_, outcome.setAside, outcome.setAsideError);
    return outcome;
}

Outcome Store::Load(std::vector<QueueEntry>& entries) const {
    Outcome outcome;
    entries.clear();
    // A user who never queued anything gets no folder and no file.
    if (!FileExists(path_)) return outcome;
    OwnedHandle lock = TakeChangeLock(path_, outcome.error);
    if (!lock) {
        outcome.ok = false;
        return outcome;
    }
    return ReadFile(entries);
}

OwnedHandle Store::Lock(Outcome& outcome) const {
    OwnedHandle lock = TakeChangeLock(path_, outcome.error);
    if (!lock) outcome.ok = false;
    return lock;
}

void Store::ReadUnderLock(std::vector<QueueEntry>& entries, Outcome& outcome) const {
    std::vector<QueueEntry> read;
    outcome = ReadFile(read);
    if (outcome.ok && !outcome.damaged) entries = std::move(read);
}

void Store::WriteUnderLock(const OwnedHandle& lock, std::vector<QueueEntry>& entries, Outcome& outcome) const {
    uint64_t highest = 0;
    for (const QueueEntry& entry : entries) highest = std::max(highest, entry.id);
    for (QueueEntry& entry : entries) {
        if (entry.id == 0) entry.id = ++highest;
    }
    outcome.ok = lock && WriteWhole(path_, Write(entries), outcome.error);
}

OwnedHandle Store::TakeRunLock() const {
    MakeFolderOf(path_);
    return HoldAlone(path_ + L".run");
}

bool Store::RecoverConverting(std::vector<QueueEntry>& entries) {
    std::vector<std::wstring> folders;
    for (QueueEntry& entry : entries) {
        if (entry.state != QueueState::Converting) continue;
        entry.state = QueueState::Waiting;
        entry.outputFile.clear();
        entry.result.clear();
        if (std::find(folders.begin(), folders.end(), entry.outputFolder) == folders.end())
            folders.push_back(entry.outputFolder);
    }
    // Nobody holds the working files of a run cut off: the rule of the
    // working files left behind clears them.
    for (const std::wstring& folder : folders) output::ClearLeftovers(folder, nullptr);
    return !folders.empty();
}

std::wstring DamagedText(const std::wstring& path, const Outcome& outcome) {
    if (!outcome.setAside.empty()) {
        return Fill(
            "The queue file \"%1\" was damaged. Korvane has set it aside as \"%2\" and starts with an "
            "empty queue.",
            {path, outcome.setAside});
    }
    return Fill(
        "The queue file \"%1\" is damaged and could not be set aside (%2). Korvane starts with an empty "
        "queue.",
        {path, SystemMessage(outcome.setAsideError)});
}

std::wstring NotKeptText(const std::wstring& path, DWORD error) {
    return Fill(
        "Korvane cannot keep the queue in \"%1\" (%2). Changes to the queue may be lost when Korvane "
        "ends.",
        {path, SystemMessage(error)});
}

}  // namespace queuefile
