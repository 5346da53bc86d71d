// The working file, its rename to the final name, output failure texts
// and the free-space check.
#include "OutputFiles.h"

#include <utility>

#include "ConvertRoutines.h"
#include "Files.h"
#include "Text.h"

namespace output {

namespace {

// With this share mode, a handle opened here doesn't keep others from reading, writing, renaming
// or deleting the file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Both codes are needed: CreateFileW with CREATE_NEW reports ERROR_FILE_EXISTS, while a rename
// onto a taken name reports ERROR_ALREADY_EXISTS.
bool IsTakenError(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// Something (a file or a folder) bears the name.
bool NameHeld(const std::wstring& path) { return FileExists(path) || DirectoryExists(path); }

FileIdentity IdentityOfHandle(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    FileIdentity identity;
    if (!::GetFileInformationByHandle(file, &info)) return identity;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // Set only once both numbers are in, because the comparison trusts them only when known is
    // true.
    identity.known = true;
    return identity;
}

// Whole megabytes (decimal units).
std::wstring Megabytes(uint64_t bytes, bool roundUp) {
    // Rounded up, 1,500,000 bytes are 2 MB; rounded down, 1 MB. NotEnoughSpaceText rounds free
    // space down and the need up, so it never makes the room look larger than it is.
    return std::to_wstring((bytes + (roundUp ? 999999 : 0)) / 1000000) + L" MB";
}

}  // namespace

// "X.avi" gives "X.avi.partial.avi" for n = 0 and "X.avi.partial(2).avi" for n = 2. The dot is
// looked for in the name alone, so one in a folder's name is not taken for an extension.
std::wstring WorkingPath(const std::wstring& finalPath, int n) {
    const std::wstring counter = n == 0 ? L"" : L"(" + std::to_wstring(n) + L")";
    const std::wstring name = FileNameOf(finalPath);
    const size_t dot = name.rfind(L'.');
    const std::wstring extension = dot == std::wstring::npos ? L"" : name.substr(dot);
    return finalPath + L".partial" + counter + extension;
}

// Two unknown identities are not equal, so a failed query can never pass for a match and lead
// Delete or CommitTo to touch a file that isn't known to be the reserved one.
bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

FileIdentity IdentityOf(const std::wstring& path) {
    OwnedHandle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? IdentityOfHandle(file.Get()) : FileIdentity{};
}

// Claims a working name by creating an empty file under it. CREATE_NEW tests and creates in one
// step, so two jobs can't claim the same name. The handle stays open in hold_, and the identity is
// kept so that later calls can tell this file from another put in its place.
WorkingFile WorkingFile::Reserve(const std::wstring& finalPath, int maxCounter) {
    WorkingFile working;
    // Set beforehand for the case that every candidate turns out to be taken and the loop runs
    // out.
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
            return working;
        }
        const DWORD error = ::GetLastError();
        // A folder of that name answers "access denied" on some systems.
        if (IsTakenError(error) || (error == ERROR_ACCESS_DENIED && DirectoryExists(candidate))) continue;
        // Any other error, such as a missing folder, is not about this one name, so further
        // counters are not tried.
        working.error_ = error;
        return working;
    }
    return working;
}

// The path is opened anew on each call, since the name may have come to mean another file since
// Reserve.
bool WorkingFile::IsOurs() const { return Reserved() && IdentityOf(path_) == identity_; }

bool WorkingFile::Delete() {
    if (!Reserved()) return true;
    // The identity is checked and the file marked for deletion through one
    // handle, so a file put in its place meanwhile is never the one deleted.
    OwnedHandle file(::CreateFileW(path_.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    // Stays true when another file now bears the name: that file is left alone, and ours counts as
    // gone from this path.
    bool gone = true;
    if (file && IdentityOfHandle(file.Get()) == identity_) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        gone = ::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof(disposition)) !=
               FALSE;
    } else if (!file) {
        const DWORD error = ::GetLastError();
        // If the file can't be opened, only a missing file or folder counts as gone; a refusal,
        // for instance, means it may still be there.
        gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    // A file marked for deletion disappears only when its last handle closes, so this one and then
    // the hold are let go. After a failure the hold stays, and Delete can be called again.
    file.Reset();
    if (gone) hold_.Reset();
    return gone;
}

// Tries the wanted name, then numbered ones, until a rename succeeds. On failure the hold is kept,
// so the working file can still be deleted or committed again.
Commit WorkingFile::CommitTo(const std::wstring& wantedPath, const std::wstring& clipPath, const std::wstring& suffix,
                             int maxCounter) {
    Commit commit;
    commit.error = ERROR_FILE_NOT_FOUND;
    if (!IsOurs()) return commit;
    const std::wstring folder = FolderOf(wantedPath);
    const std::wstring clipName = FileNameOf(clipPath);
    // n = -1 stands for the wanted name itself.
    for (int n = -1; n <= maxCounter; ++n) {
        const std::wstring target = n < 0 ? wantedPath : folder + OutputCandidateName(clipName, suffix, n);
        // This name was already tried in the first round.
        if (n >= 0 && target == wantedPath) continue;
        // Without flags the call neither replaces an existing file nor copies to another volume.
        // The rename is itself the test for a free name, which leaves no gap between checking and
        // taking it.
        if (::MoveFileExW(path_.c_str(), target.c_str(), 0)) {
            commit.path = target;
            commit.renamedAside = n >= 0;
            commit.error = ERROR_SUCCESS;
            hold_.Reset();
            return commit;
        }
        const DWORD error = ::GetLastError();
        // A taken name may also show up as another error, so the name is looked up before giving
        // up.
        if (IsTakenError(error) || NameHeld(target)) continue;
        commit.error = error;
        return commit;
    }
    // Replaces the ERROR_FILE_NOT_FOUND set at the start, which stands for a working file that is
    // no longer ours.
    commit.error = ERROR_FILE_EXISTS;
    return commit;
}

void WorkingFile::Keep() { hold_.Reset(); }

OutputFault ClassifyOutputError(DWORD error, bool folderExists, bool folderAtTarget) {
    // A full disk is named whatever the folder's state; the two folder checks then come before the
    // code, as they say more than a general refusal.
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
    // A path without a folder part counts as having one, since it refers to the current directory.
    return ClassifyOutputError(error, folder.empty() || DirectoryExists(folder), DirectoryExists(targetPath));
}

std::wstring SystemErrorText(DWORD error) {
    const std::wstring text = SystemText(error);
    return text.empty() ? L"Error " + std::to_wstring(error) + L"." : text;
}

std::wstring OutputFaultText(OutputFault fault, const std::wstring& targetPath, DWORD error) {
    const std::wstring folder = FolderOf(targetPath);
    std::wstring text;
    switch (fault) {
    case OutputFault::FolderNotWritable:
        text = L"Can't write in the folder " + Quoted(folder) + L".";
        break;
    case OutputFault::FolderGone:
        text = L"The folder " + Quoted(folder) + L" is no longer there.";
        break;
    case OutputFault::FolderInTheWay:
        // Returns without the system's reason, as the sentence already tells the cause.
        return L"A folder named " + Quoted(targetPath) + L" is in the place of the output file.";
    case OutputFault::DiskFull:
        text = L"The disk of the folder " + Quoted(folder) + L" is full.";
        break;
    case OutputFault::None:
    case OutputFault::Other:
        text = L"Can't write " + Quoted(targetPath) + L".";
        break;
    }
    if (error != ERROR_SUCCESS) text += L" " + SystemErrorText(error);
    return text;
}

int AudioBitrateOfFormat(int formatIndex) {
    const OutputFormat* format = FormatRow(formatIndex);
    return format ? format->audioKbps : 0;
}

int VideoBitrateOfFormat(int formatIndex, const std::wstring& sourceBitrate) {
    const OutputFormat* format = FormatRow(formatIndex);
    if (!format) return 0;
    switch (format->videoBitrate) {
    case VideoBitrateRule::FromSource: return VideoBitrate(sourceBitrate);
    case VideoBitrateRule::Fixed: return format->fixedVideoKbps;
    case VideoBitrateRule::None: break;
    }
    return 0;
}

uint64_t EstimatedOutputBytes(int formatIndex, const std::wstring& sourceBitrate, unsigned durationSeconds) {
    if (durationSeconds == 0) return 0;
    // Widened before the sum, so the product below is worked out in 64 bits.
    const uint64_t kbps = static_cast<uint64_t>(VideoBitrateOfFormat(formatIndex, sourceBitrate)) +
                          static_cast<uint64_t>(AudioBitrateOfFormat(formatIndex));
    const uint64_t bytes = kbps * 1000 / 8 * durationSeconds;
    // A fifth and 1 MB are added as a margin. At 1000 kbps for 3600 s, bytes is 450,000,000 and
    // the result 541,000,000.
    return bytes + bytes / 5 + 1000000;
}

bool FreeBytesInFolder(const std::wstring& folder, uint64_t& freeBytes) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free)) return false;
    // The figure for the calling user, which a disk quota can make smaller than the disk's total
    // free space.
    freeBytes = available.QuadPart;
    return true;
}

std::wstring NotEnoughSpaceText(const std::wstring& folder, uint64_t freeBytes, uint64_t neededBytes) {
    return L"The folder " + Quoted(folder) + L" has " + Megabytes(freeBytes, false) +
           L" free, but the converted file may need about " + Megabytes(neededBytes, true) +
           L". Free some space or choose another folder.";
}

}  // namespace output
