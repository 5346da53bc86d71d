// The working file, its rename to the final name, output failure texts
// and the free-space check.
#include "OutputFiles.h"

#include <cstring>
#include <cwchar>
#include <utility>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "Files.h"
#include "Text.h"

namespace output {

// Manages a converted file from reservation to its end under a final name, deleted, or kept as it
// is. Reserve creates the working file and opens two handles: a hold on the file and a mark beside
// it that can't be opened alone while the job has it. CommitTo, Delete and Keep each check or
// release these handles, so they work on what Reserve left in the object. ClearLeftovers goes
// through a folder later and tells by the marks which working files lost their job. The remaining
// routines turn Windows errors and free space into faults and messages.
const wchar_t kWorkingMarkSuffix[] = L".korvane";
const char kWorkingMarkText[] = "Korvane working file\r\n";

namespace {

// Sharing everything, delete included, lets the converter write and CommitTo rename the file while
// the hold is still open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsTakenError(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// Something (a file or a folder) bears the name.
bool NameHeld(const std::wstring& path) { return FileExists(path) || DirectoryExists(path); }

// Volume serial and 64-bit file index together tell one file from another whatever its name. When
// the query fails, the identity stays unknown and so equals nothing.
FileIdentity IdentityOfHandle(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    FileIdentity identity;
    if (!::GetFileInformationByHandle(file, &info)) return identity;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.known = true;
    return identity;
}

// Marks a handle's file for deletion when its last handle closes.
bool DeleteThrough(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

// Opens a working file's mark alone, as a leftover's judge does: it fails
// with a sharing violation while its job holds it.
OwnedHandle OpenMarkAlone(const std::wstring& path) {
    // The violation comes from this side's sharing: it admits no other writer, and the job's
    // handle from PutMark has write access. Once that job is gone, the open succeeds and the
    // handle can also delete the mark.
    return OwnedHandle(::CreateFileW((path + kWorkingMarkSuffix).c_str(), GENERIC_READ | DELETE, FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Compares the end of the name without regard to case. A name that is nothing but the suffix is no
// mark, as no working file's name would be left after cutting it.
bool IsMarkName(const wchar_t* name) {
    const size_t length = std::wcslen(name), suffix = std::wcslen(kWorkingMarkSuffix);
    return length > suffix && ::lstrcmpiW(name + length - suffix, kWorkingMarkSuffix) == 0;
}

// The buffer is one byte larger than the 22-byte line, so a longer file reads 23 bytes and is
// refused; a shorter one is refused by its count too.
bool HoldsKorvanesLine(HANDLE mark) {
    char text[sizeof kWorkingMarkText] = {};
    DWORD got = 0;
    return ::ReadFile(mark, text, sizeof text, &got, nullptr) && got == sizeof text - 1 &&
           std::memcmp(text, kWorkingMarkText, got) == 0;
}

}  // namespace

// CREATE_ALWAYS overwrites a stale mark of the same name. A mark that could not be written in is
// deleted again, and the caller gets an empty handle.
OwnedHandle PutMark(const std::wstring& path) {
    OwnedHandle mark(::CreateFileW((path + kWorkingMarkSuffix).c_str(), GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN,
                                   nullptr));
    DWORD written = 0;
    if (mark && ::WriteFile(mark.Get(), kWorkingMarkText, sizeof kWorkingMarkText - 1, &written, nullptr)) return mark;
    DropMark(mark);
    return OwnedHandle();
}

// Deletion goes through the open handle and takes effect as it closes. An empty handle is fine, so
// callers need not know whether a mark was ever made.
void DropMark(OwnedHandle& mark) {
    if (mark) DeleteThrough(mark.Get());
    mark.Reset();
}

// Repeats the extension at the end: "X(divx).avi" gives "X(divx).avi.partial.avi" for n = 0 and
// "X(divx).avi.partial(1).avi" for n = 1. The dot is sought in the file name alone, so one in a
// folder's name doesn't count.
std::wstring WorkingPath(const std::wstring& finalPath, int n) {
    const std::wstring counter = n == 0 ? L"" : L"(" + std::to_wstring(n) + L")";
    const std::wstring name = FileNameOf(finalPath);
    const size_t dot = name.rfind(L'.');
    const std::wstring extension = dot == std::wstring::npos ? L"" : name.substr(dot);
    return finalPath + L".partial" + counter + extension;
}

// Two unknown identities are not equal, so a failed query never passes for a match.
bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

FileIdentity IdentityOf(const std::wstring& path) {
    OwnedHandle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? IdentityOfHandle(file.Get()) : FileIdentity{};
}

// Tries maxCounter + 1 names. CREATE_NEW makes the test for a free name and its taking one step,
// so two jobs can't reserve the same file.
WorkingFile WorkingFile::Reserve(const std::wstring& finalPath, int maxCounter) {
    WorkingFile working;
    // Stands as the result when every candidate is taken.
    working.error_ = ERROR_FILE_EXISTS;
    for (int n = 0; n <= maxCounter; ++n) {
        const std::wstring candidate = WorkingPath(finalPath, n);
        // Attributes only: the hold takes no part in the sharing checks of
        // the converter, which opens the file again by name to write it.
        OwnedHandle file(::CreateFileW(candidate.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            working.path_ = candidate;
            working.identity_ = IdentityOfHandle(file.Get());
            working.hold_ = std::move(file);
            working.error_ = ERROR_SUCCESS;
            // The mark, held open for the job's life.
            working.mark_ = PutMark(candidate);
            return working;
        }
        const DWORD error = ::GetLastError();
        // A folder of that name answers "access denied" on some systems.
        if (IsTakenError(error) || (error == ERROR_ACCESS_DENIED && DirectoryExists(candidate))) continue;
        working.error_ = error;
        return working;
    }
    return working;
}

bool WorkingFile::IsOurs() const { return Reserved() && IdentityOf(path_) == identity_; }

// Returns true when there is nothing left to delete, including when nothing was reserved.
bool WorkingFile::Delete() {
    if (!Reserved()) return true;
    // The identity is checked and the file marked for deletion through one
    // handle, so a file put in its place meanwhile is never the one deleted.
    OwnedHandle file(::CreateFileW(path_.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    bool gone = true;
    DWORD error = ERROR_SUCCESS;
    // If another file now bears the name, neither branch runs: that file stays and ours counts as
    // gone.
    if (file && IdentityOfHandle(file.Get()) == identity_) {
        gone = DeleteThrough(file.Get());
        if (!gone) error = ::GetLastError();
    } else if (!file) {
        error = ::GetLastError();
        gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    file.Reset();
    if (gone) {
        DropMark(mark_);
    } else {
        // Let go with its mark, which then opens alone: a leftover.
        error_ = error;
        mark_.Reset();
    }
    // The hold is a handle to the same file, so a deletion marked above completes only once it
    // closes as well.
    hold_.Reset();
    return gone;
}

// Tries the wanted name first, then the numbered candidates from 0 to maxCounter. On failure the
// hold stays open and the file keeps its working name, so the caller can still Delete or Keep it.
Commit WorkingFile::CommitTo(const std::wstring& wantedPath, const std::wstring& clipPath, const std::wstring& suffix,
                             int maxCounter) {
    Commit commit;
    commit.error = ERROR_FILE_NOT_FOUND;
    if (!IsOurs()) return commit;
    // The final file carries no mark; one kept after a failed commit is the
    // user's.
    DropMark(mark_);
    const std::wstring folder = FolderOf(wantedPath);
    const std::wstring clipName = FileNameOf(clipPath);
    // n = -1 stands for the wanted name itself.
    for (int n = -1; n <= maxCounter; ++n) {
        const std::wstring target = n < 0 ? wantedPath : folder + OutputCandidateName(clipName, suffix, n);
        // A candidate may spell the wanted name again, which was already tried at n = -1.
        if (n >= 0 && target == wantedPath) continue;
        // Without flags the move neither replaces an existing file nor copies to another volume,
        // so a taken name shows as an error.
        if (::MoveFileExW(path_.c_str(), target.c_str(), 0)) {
            commit.path = target;
            commit.renamedAside = n >= 0;
            commit.error = ERROR_SUCCESS;
            hold_.Reset();
            return commit;
        }
        const DWORD error = ::GetLastError();
        // A name held by a folder can fail with other errors than "exists", so the name itself is
        // looked up before giving up.
        if (IsTakenError(error) || NameHeld(target)) continue;
        commit.error = error;
        return commit;
    }
    commit.error = ERROR_FILE_EXISTS;
    return commit;
}

// Without its mark the file reads as Unmarked, and ClearLeftovers leaves it alone.
void WorkingFile::Keep() {
    DropMark(mark_);
    hold_.Reset();
}

// None means a mark of ours that nobody holds: a leftover, free to delete. Live and Unmarked files
// are left alone. Any other error, such as access denied, proves nothing either way and gives
// Unknown.
MarkOwner OwnerOfMark(DWORD openError, bool markIsKorvanes) {
    switch (openError) {
    case ERROR_SUCCESS: return markIsKorvanes ? MarkOwner::None : MarkOwner::Unmarked;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return MarkOwner::Live;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED: return MarkOwner::Unmarked;
    default: return MarkOwner::Unknown;
    }
}

// The folder must end with its separator, as names are appended directly. The count covers working
// files, not marks found alone.
int ClearLeftovers(const std::wstring& folder, const std::function<bool(const std::wstring& path)>& askDelete) {
    int cleared = 0;
    WIN32_FIND_DATAW entry;
    FindHandle search(::FindFirstFileW((folder + L"*.partial*").c_str(), &entry));
    if (!search) return cleared;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        std::wstring path = folder + entry.cFileName;
        // A mark is judged with its file; one left alone (its Korvane died
        // between the two deletions) on its own.
        const bool markAlone = IsMarkName(entry.cFileName);
        if (markAlone) {
            path.resize(path.size() - std::wcslen(kWorkingMarkSuffix));
            // The file has its own entry in this search and takes its mark along there.
            if (FileExists(path)) continue;
        }
        // Held alone while the file goes, so that no judge sees it half gone.
        OwnedHandle mark = OpenMarkAlone(path);
        const MarkOwner owner =
            OwnerOfMark(mark ? ERROR_SUCCESS : ::GetLastError(), mark && HoldsKorvanesLine(mark.Get()));
        if (markAlone) {
            if (owner == MarkOwner::None) DropMark(mark);
            continue;
        }
        // Unknown files go only when askDelete is given and agrees; without it they stay.
        if (owner != MarkOwner::None && !(owner == MarkOwner::Unknown && askDelete && askDelete(path))) continue;
        // After a failed deletion the mark is closed but not deleted, so a later run can judge the
        // file again. A file already gone counts as cleared.
        if (!::DeleteFileW(path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) continue;
        if (mark)
            DropMark(mark);
        else
            ::DeleteFileW((path + kWorkingMarkSuffix).c_str());
        ++cleared;
    } while (::FindNextFileW(search.Get(), &entry));
    return cleared;
}

// Order decides: a full disk wins over everything, then a folder bearing the target's name. Such a
// folder often answers "access denied", which would otherwise read as FolderNotWritable.
OutputFault ClassifyOutputError(DWORD error, bool folderExists, bool folderAtTarget) {
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return OutputFault::DiskFull;
    if (folderAtTarget) return OutputFault::FolderInTheWay;
    if (!folderExists) return OutputFault::FolderGone;
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
        return OutputFault::FolderNotWritable;
    default:
        return OutputFault::Other;
    }
}

OutputFault ClassifyOutputError(DWORD error, const std::wstring& targetPath) {
    const std::wstring folder = FolderOf(targetPath);
    // A target without a folder part lies in the current directory, which is taken as existing.
    return ClassifyOutputError(error, folder.empty() || DirectoryExists(folder), DirectoryExists(targetPath));
}

// Fits the Unknown owner, the one case in which ClearLeftovers asks.
std::wstring LeftoverQuestion(const std::wstring& path) {
    return Fill("\"%1\" looks like the unfinished file of a conversion that was cut off, but Korvane cannot tell "
                "whether it is still being written. Delete it?",
                {path});
}

// Sets error on every path. A file bearing the folder's name gives ERROR_DIRECTORY, since the
// system call itself succeeded and left no error to report.
bool FolderThere(const std::wstring& folder, DWORD& error) {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = ::GetLastError();
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ERROR_DIRECTORY;
        return false;
    }
    error = ERROR_SUCCESS;
    return true;
}

// Never empty: an error the system has no text for becomes, for example, "Error 1234."
std::wstring SystemErrorText(DWORD error) {
    const std::wstring text = SystemText(error);
    return text.empty() ? L"Error " + std::to_wstring(error) + L"." : text;
}

std::wstring OutputFaultText(OutputFault fault, const std::wstring& targetPath, DWORD error) {
    const char* pattern;
    switch (fault) {
    case OutputFault::FolderNotWritable: pattern = "Can't write in the folder \"%2\".%3"; break;
    case OutputFault::FolderGone: pattern = "The folder \"%2\" is no longer there.%3"; break;
    case OutputFault::FolderInTheWay: pattern = "A folder named \"%1\" is in the place of the output file."; break;
    case OutputFault::DiskFull: pattern = "The disk of the folder \"%2\" is full.%3"; break;
    default: pattern = "Can't write \"%1\".%3"; break;
    }
    // %3 brings its own leading blank, so without an error the sentence ends at its full stop. The
    // pattern for FolderInTheWay has no %3 and leaves the error out.
    return Fill(pattern, {targetPath, FolderOf(targetPath),
                          error != ERROR_SUCCESS ? L" " + SystemErrorText(error) : std::wstring()});
}

bool FreeBytesInFolder(const std::wstring& folder, uint64_t& freeBytes) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free)) return false;
    // Takes the bytes available to the calling user, which a disk quota can make smaller than the
    // disk's total free space. On failure freeBytes is left untouched.
    freeBytes = available.QuadPart;
    return true;
}

std::wstring NotEnoughSpaceText(const std::wstring& folder, uint64_t freeBytes, uint64_t neededBytes) {
    return Fill(
        "The folder \"%1\" has %2 free, but the converted file may need about %3. Free some space or "
        "choose another folder.",
        {folder, MegabytesText(freeBytes, false), MegabytesText(neededBytes, true)});
}

}  // namespace output
