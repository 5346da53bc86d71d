// The output file of a job on disk: the working file the converter writes,
// its reservation, its rename to the final name and its removal; the
// texts of output-side failures; the free-space check before a job.
//
// The converter never writes under the final name. It writes a working
// file beside it that keeps the final extension (so the extension still
// chooses the container), reserved with CREATE_NEW so that no other
// program or window can share it. Only a finished file is renamed to the
// final name, never over an existing one.
//
// A working file carries Korvane's mark while its job runs: a hidden file
// beside it ("<working>.korvane") holding a line only Korvane writes, held
// open by the job so that nobody else can open it alone; every file system
// keeps it (FAT32 and exFAT disks too, which have no streams). The job's
// chapter-marks file beside the working file carries one of its own. A
// file with the working name's pattern whose mark opens alone has no live
// owner: its Korvane was killed or lost its power, and the next job into
// the folder deletes it, with its mark.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Handle.h"

namespace output {

// ---------------------------------------------------------------------------
// Names.

// The working name for counter n beside a final path: the final path, then
// ".partial" (with "(n)" for n of 1 or more), then the final extension.
//   C:\V\X(divx).avi, 0 -> C:\V\X(divx).avi.partial.avi
//   C:\V\X(divx).avi, 2 -> C:\V\X(divx).avi.partial(2).avi
// A final name without an extension gets ".partial" (and the counter) only.
std::wstring WorkingPath(const std::wstring& finalPath, int n);

// The mark: what follows the marked file's name in the mark's, and what
// it holds.
extern const wchar_t kWorkingMarkSuffix[];
extern const char kWorkingMarkText[];

// Puts Korvane's mark beside the file at path and holds it (others may read
// it but never open it alone); empty when it cannot be made, and the file
// then goes unmarked.
OwnedHandle PutMark(const std::wstring& path);
// Deletes a held mark and lets it go; nothing for an empty one.
void DropMark(OwnedHandle& mark);

// ---------------------------------------------------------------------------
// The working file.

// Who a file is: its volume and its index on that volume. Equal
// identities name the same file, whatever it is called now. An index may
// be given to a new file once the old one is gone, so an identity is
// only compared while a handle holds its file.
struct FileIdentity {
    DWORD volume = 0;
    uint64_t index = 0;
    bool known = false;
};
bool operator==(const FileIdentity& a, const FileIdentity& b);

// The identity of the file at a path; unknown when there is none or it
// cannot be asked.
FileIdentity IdentityOf(const std::wstring& path);

// What a commit produced.
struct Commit {
    std::wstring path;            // the final name used; empty on failure
    bool renamedAside = false;    // the wanted name was taken meanwhile
    DWORD error = ERROR_SUCCESS;  // why the rename failed
};

// The working file of one job. It is created with CREATE_NEW, so two
// callers can never get the same one, and held open (for its attributes
// only, sharing everything) until it is committed, deleted or kept, so
// that it is never mistaken for a file put in its place.
class WorkingFile {
public:
    WorkingFile() = default;

    // Creates the first free working file beside finalPath (counters 0 to
    // maxCounter). A name held by a file or a folder is skipped; any other
    // failure (folder gone, access denied, disk full) ends the search,
    // leaving its error.
    static WorkingFile Reserve(const std::wstring& finalPath, int maxCounter = 1000);

    bool Reserved() const { return static_cast<bool>(hold_); }
    const std::wstring& Path() const { return path_; }
    // Why the reservation or the last Delete() failed.
    DWORD Error() const { return error_; }
    // Whether it carries Korvane's mark.
    bool Marked() const { return static_cast<bool>(mark_); }

    // Whether the file at Path() is still the one created.
    bool IsOurs() const;

    // Deletes the file at Path() only when it is still the one created,
    // and lets it go. True when none of ours is left there. On failure
    // (the converter still holds the file, say) Error() says why, and the
    // file is let go with its mark, for the next job into the folder.
    bool Delete();

    // Gives the finished file its final name with MoveFileExW, never
    // replacing anything, and lets it go. The wanted name is tried first;
    // when a file or folder holds it, the candidates of the output naming
    // rule for the clip and suffix follow, counter 0 to maxCounter (see
    // OutputCandidateName). On failure the file is still held.
    Commit CommitTo(const std::wstring& wantedPath, const std::wstring& clipPath, const std::wstring& suffix,
                    int maxCounter = 100000);

    // Leaves the file where it is, under its working name and without the
    // mark (the user's to judge now), and lets it go.
    void Keep();

private:
    std::wstring path_;
    OwnedHandle hold_;
    OwnedHandle mark_;
    FileIdentity identity_;
    DWORD error_ = ERROR_SUCCESS;
};

// ---------------------------------------------------------------------------
// Working files left behind.

// Who holds a marked working file, as opening its mark alone tells.
enum class MarkOwner {
    None,     // the mark opened alone and is Korvane's: nobody lives to finish the file
    Live,     // a job holds it
    Unknown,  // the mark is there, but cannot be opened to tell
    Unmarked, // no mark of Korvane's: not ours to judge
};

// The owner told by the error of opening the mark alone (ERROR_SUCCESS
// when it opened) and whether what it held is Korvane's line.
MarkOwner OwnerOfMark(DWORD openError, bool markIsKorvanes);

// Deletes the working files in a folder (ending with a backslash) that
// Korvane marked and nobody holds any more (chapter-marks files too), with
// their marks, and marks of Korvane's left without their file. One whose
// owner cannot be told goes only when askDelete, when given, says so.
// Returns how many files went, marks not counted.
int ClearLeftovers(const std::wstring& folder, const std::function<bool(const std::wstring& path)>& askDelete);

// The question about a leftover whose owner cannot be told:
//   "C:\V\X(divx).avi.partial.avi" looks like the unfinished file of a
//   conversion that was cut off, but Korvane cannot tell whether it is still
//   being written. Delete it?
std::wstring LeftoverQuestion(const std::wstring& path);

// ---------------------------------------------------------------------------
// Failures on the output side and their texts.

enum class OutputFault {
    None,
    FolderNotWritable,  // read-only folder, access denied
    FolderGone,         // the output folder was removed
    FolderInTheWay,     // a folder bears the output file's name
    DiskFull,
    Other,
};

// Sorts a Win32 error of creating or writing the output. The facts about
// the file system at the time are passed in, so the sorting is pure.
OutputFault ClassifyOutputError(DWORD error, bool folderExists, bool folderAtTarget);

// The same, asking the file system about the folder and the target.
OutputFault ClassifyOutputError(DWORD error, const std::wstring& targetPath);

// Whether a folder is there; when not, error is the system's reason (a
// file in its place gives ERROR_DIRECTORY).
bool FolderThere(const std::wstring& folder, DWORD& error);

// The system's text of a Win32 error, without a trailing line break;
// "Error <n>." when the system has none.
std::wstring SystemErrorText(DWORD error);

// The message of an output-side failure, naming the folder or the file
// and ending with the system's reason for the error (when one is given).
//   FolderNotWritable  Can't write in the folder "C:\V\". <reason>
//   FolderGone         The folder "C:\V\" is no longer there. <reason>
//   FolderInTheWay     A folder named "C:\V\X(divx).avi" is in the place of the output file.
//   DiskFull           The disk of the folder "C:\V\" is full. <reason>
//   Other              Can't write "C:\V\X(divx).avi". <reason>
std::wstring OutputFaultText(OutputFault fault, const std::wstring& targetPath, DWORD error);

// ---------------------------------------------------------------------------
// Free space before a job.

// Bytes the caller may still write in the folder; false when the system
// can't tell.
bool FreeBytesInFolder(const std::wstring& folder, uint64_t& freeBytes);

// The message when the estimate exceeds the free space, in whole
// megabytes (the free space rounded down, the need up):
//   The folder "C:\V\" has 12 MB free, but the converted file may need
//   about 150 MB. Free some space or choose another folder.
std::wstring NotEnoughSpaceText(const std::wstring& folder, uint64_t freeBytes, uint64_t neededBytes);

}  // namespace output
