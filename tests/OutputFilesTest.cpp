// The working file, its rename to the final name, the output failure
// texts and the free-space estimate, against real folders.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "OutputFiles.h"
#include "TestSupport.h"

namespace {

using namespace output;

TEST(OutputFiles, WorkingNameKeepsTheFinalExtension) {
    const struct {
        const wchar_t* finalPath;
        int n;
        const wchar_t* expected;
    } cases[] = {
        {LR"(C:\V\VTS_01_1(divx).avi)", 0, LR"(C:\V\VTS_01_1(divx).avi.partial.avi)"},
        {LR"(C:\V\VTS_01_1(divx).avi)", 2, LR"(C:\V\VTS_01_1(divx).avi.partial(2).avi)"},
        {LR"(C:\V\VTS_01_1(psp).mp4)", 0, LR"(C:\V\VTS_01_1(psp).mp4.partial.mp4)"},
        {LR"(C:\V.dir\clip)", 0, LR"(C:\V.dir\clip.partial)"},
        {LR"(C:\V.dir\clip)", 1, LR"(C:\V.dir\clip.partial(1))"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, WorkingPath(c.finalPath, c.n)) << c.finalPath;
    EXPECT_EQ(LR"(C:\V\)", FolderOf(LR"(C:\V\x.avi)"));
    EXPECT_EQ(L"", FolderOf(L"x.avi"));
}

TEST(OutputFiles, ReservationIsNeverShared) {
    TempFolder folder;
    const std::wstring finalPath = folder.Path() + L"VTS_01_1(divx).avi";
    // Someone else's file and a folder hold the first two working names.
    ASSERT_TRUE(WriteBytes(WorkingPath(finalPath, 0), "theirs"));
    ASSERT_TRUE(::CreateDirectoryW(WorkingPath(finalPath, 1).c_str(), nullptr));

    WorkingFile first = WorkingFile::Reserve(finalPath);
    WorkingFile second = WorkingFile::Reserve(finalPath);
    EXPECT_EQ(WorkingPath(finalPath, 2), first.Path());
    EXPECT_EQ(WorkingPath(finalPath, 3), second.Path());
    EXPECT_TRUE(first.IsOurs());
    EXPECT_FALSE(IdentityOf(first.Path()) == IdentityOf(second.Path()));
    EXPECT_EQ(0u, FileSizeOf(first.Path()));
    // The converter opens it again by name, to write it from the start.
    EXPECT_TRUE(WriteBytes(first.Path(), "converted"));
    EXPECT_TRUE(first.IsOurs());
    EXPECT_EQ("theirs", ReadBytes(WorkingPath(finalPath, 0)));
    EXPECT_FALSE(FileExists(finalPath));

    // A folder that is gone says so.
    const WorkingFile gone = WorkingFile::Reserve(folder.Path() + L"gone\\x.avi");
    EXPECT_FALSE(gone.Reserved());
    EXPECT_EQ(OutputFault::FolderGone, ClassifyOutputError(gone.Error(), folder.Path() + L"gone\\x.avi"));
}

TEST(OutputFiles, DeletesOnlyItsOwnFile) {
    TempFolder folder;
    const std::wstring finalPath = folder.Path() + L"a.mp3";
    WorkingFile own = WorkingFile::Reserve(finalPath);
    ASSERT_TRUE(own.Reserved());
    ASSERT_TRUE(WriteBytes(own.Path(), "converted"));
    EXPECT_TRUE(own.Delete());
    EXPECT_FALSE(FileExists(own.Path()));
    EXPECT_TRUE(own.Delete());  // gone already

    // Another program moved ours away and put a file of its own under the
    // name meanwhile.
    WorkingFile replaced = WorkingFile::Reserve(finalPath);
    ASSERT_EQ(own.Path(), replaced.Path());
    ASSERT_TRUE(::MoveFileW(replaced.Path().c_str(), (folder.Path() + L"moved").c_str()));
    ASSERT_TRUE(WriteBytes(replaced.Path(), "theirs"));
    EXPECT_FALSE(replaced.IsOurs());
    EXPECT_TRUE(replaced.Delete());
    EXPECT_EQ("theirs", ReadBytes(replaced.Path()));
    EXPECT_FALSE(replaced.CommitTo(finalPath, L"a.wav", L".mp3").error == ERROR_SUCCESS);
    EXPECT_FALSE(FileExists(finalPath));
    ASSERT_TRUE(::DeleteFileW(replaced.Path().c_str()));

    // A kept file stays under its working name.
    WorkingFile kept = WorkingFile::Reserve(finalPath);
    kept.Keep();
    EXPECT_TRUE(FileExists(kept.Path()));
    EXPECT_TRUE(kept.Delete());
    EXPECT_TRUE(FileExists(kept.Path()));
}

// Who holds a working file, as opening its mark alone tells.
TEST(OutputFiles, OwnerOfAMark) {
    const struct {
        DWORD error;
        bool korvanes;
        MarkOwner owner;
    } owners[] = {
        {ERROR_SUCCESS, true, MarkOwner::None},
        {ERROR_SUCCESS, false, MarkOwner::Unmarked},
        {ERROR_SHARING_VIOLATION, false, MarkOwner::Live},
        {ERROR_FILE_NOT_FOUND, false, MarkOwner::Unmarked},
        {ERROR_INVALID_NAME, false, MarkOwner::Unmarked},  // a disk without streams
        {ERROR_ACCESS_DENIED, false, MarkOwner::Unknown},
    };
    for (const auto& c : owners) EXPECT_EQ(c.owner, OwnerOfMark(c.error, c.korvanes)) << c.error;
}

// A working file carries the mark while its job holds it; only one nobody
// holds any more is a leftover, and the next job's clean-up deletes it.
TEST(OutputFiles, LeftoversAreTheMarkedFilesNobodyHolds) {
    TempFolder folder;
    const std::wstring finalPath = folder.Path() + L"a(divx).avi";
    auto mark = [](const std::wstring& path) { return path + kWorkingMarkSuffix; };
    auto clear = [&] { return ClearLeftovers(folder.Path(), nullptr); };

    WorkingFile live = WorkingFile::Reserve(finalPath);
    ASSERT_TRUE(live.Marked());
    EXPECT_TRUE(FileExists(mark(live.Path())));
    EXPECT_EQ(0, clear()) << "held by a live job";
    EXPECT_TRUE(FileExists(live.Path()));

    // Left behind by a Korvane that died: its mark opens alone.
    const std::wstring dead = WorkingPath(finalPath, 7);
    ASSERT_TRUE(WriteBytes(dead, "half a film"));
    ASSERT_TRUE(WriteBytes(mark(dead), kWorkingMarkText));
    // Not Korvane's to delete: no mark (a file kept for the user, say), or a
    // mark of someone else's.
    const std::wstring unmarked = WorkingPath(finalPath, 8);
    ASSERT_TRUE(WriteBytes(unmarked, "kept by the user"));
    const std::wstring foreign = WorkingPath(finalPath, 9);
    ASSERT_TRUE(WriteBytes(foreign, "x"));
    ASSERT_TRUE(WriteBytes(mark(foreign), "something else"));

    EXPECT_EQ(1, clear());
    EXPECT_FALSE(FileExists(dead));
    EXPECT_FALSE(FileExists(mark(dead)));
    EXPECT_TRUE(FileExists(live.Path()));
    EXPECT_TRUE(FileExists(unmarked));
    EXPECT_TRUE(FileExists(foreign));

    // Kept for the user (a short file) or committed: no mark is left.
    WorkingFile kept = WorkingFile::Reserve(finalPath);
    kept.Keep();
    EXPECT_FALSE(FileExists(mark(kept.Path())));
    ASSERT_TRUE(WriteBytes(live.Path(), "whole"));
    const Commit commit = live.CommitTo(finalPath, L"a.VOB", L"(divx).avi");
    ASSERT_EQ(finalPath, commit.path);
    EXPECT_FALSE(FileExists(mark(live.Path())));
    EXPECT_FALSE(FileExists(mark(finalPath)));
    EXPECT_EQ(0, clear());
    EXPECT_TRUE(FileExists(kept.Path()));

    // A file the converter still holds cannot be deleted: the job lets it
    // go, with its mark, and says why; once the converter is gone it is a
    // leftover.
    WorkingFile held = WorkingFile::Reserve(folder.Path() + L"b.mp3");
    {
        OwnedHandle converter(::CreateFileW(held.Path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(converter);
        EXPECT_FALSE(held.Delete());
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), held.Error());
        EXPECT_FALSE(held.Reserved());
    }
    EXPECT_EQ(1, clear());
    EXPECT_FALSE(FileExists(held.Path()));

    // The mark is a file of its own, hidden, which any disk keeps; a job's
    // chapter marks carry one too. What a dead Korvane left goes, marks
    // and all, a mark left alone with it; what a live one holds stays.
    WorkingFile job = WorkingFile::Reserve(folder.Path() + L"c.mp4");
    const DWORD attributes = ::GetFileAttributesW(mark(job.Path()).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    const std::wstring liveMarks = job.Path() + L".chapters.txt";
    ASSERT_TRUE(WriteBytes(liveMarks, ";FFMETADATA1\n"));
    OwnedHandle liveMark = PutMark(liveMarks);
    ASSERT_TRUE(liveMark);
    const std::wstring deadMarks = dead + L".chapters.txt", orphan = WorkingPath(finalPath, 10);
    ASSERT_TRUE(WriteBytes(dead, "half a film") && WriteBytes(mark(dead), kWorkingMarkText));
    ASSERT_TRUE(WriteBytes(deadMarks, ";FFMETADATA1\n") && WriteBytes(mark(deadMarks), kWorkingMarkText));
    ASSERT_TRUE(WriteBytes(mark(orphan), kWorkingMarkText));
    EXPECT_EQ(2, clear());
    for (const std::wstring& gone : {dead, mark(dead), deadMarks, mark(deadMarks), mark(orphan)}) {
        EXPECT_FALSE(FileExists(gone)) << ToUtf8(gone);
    }
    for (const std::wstring& kept : {job.Path(), mark(job.Path()), liveMarks, mark(liveMarks)}) {
        EXPECT_TRUE(FileExists(kept)) << ToUtf8(kept);
    }
    DropMark(liveMark);
    EXPECT_FALSE(FileExists(mark(liveMarks)));
}

TEST(OutputFiles, CommitNeverReplaces) {
    const std::wstring clip = LR"(D:\VIDEO_TS\VTS_01_1.VOB)";
    const std::wstring suffix = L"(divx).avi";
    enum Holder { None, File, Folder };
    const struct {
        const char* what;
        Holder wanted, first, second;  // holders of counter 0 (the wanted name), 1 and 2
        int expectedCounter;
    } cases[] = {
        {"free", None, None, None, 0},
        {"file at wanted", File, None, None, 1},
        {"folder at wanted", Folder, None, None, 1},
        {"wanted and (1) taken", File, Folder, None, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        auto candidate = [&](int n) { return folder.Path() + OutputCandidateName(L"VTS_01_1.VOB", suffix, n); };
        WorkingFile working = WorkingFile::Reserve(candidate(0));
        ASSERT_TRUE(WriteBytes(working.Path(), "ours"));
        // Taken meanwhile, while the converter ran.
        const Holder holders[] = {c.wanted, c.first, c.second};
        for (int n = 0; n < 3; ++n) {
            if (holders[n] == File) {
                ASSERT_TRUE(WriteBytes(candidate(n), "theirs"));
            } else if (holders[n] == Folder) {
                ASSERT_TRUE(::CreateDirectoryW(candidate(n).c_str(), nullptr));
            }
        }

        const Commit commit = working.CommitTo(candidate(0), clip, suffix);
        EXPECT_EQ(candidate(c.expectedCounter), commit.path);
        EXPECT_EQ(c.expectedCounter != 0, commit.renamedAside);
        EXPECT_EQ("ours", ReadBytes(candidate(c.expectedCounter)));
        EXPECT_FALSE(FileExists(working.Path()));
        for (int n = 0; n < 3; ++n) {
            if (holders[n] == File) {
                EXPECT_EQ("theirs", ReadBytes(candidate(n)));
            }
        }
        // Committed files are no longer ours to delete.
        EXPECT_TRUE(working.Delete());
        EXPECT_TRUE(FileExists(commit.path));
    }
}

TEST(OutputFiles, FailureTextsNameThePlaceAndTheReason) {
    const struct {
        DWORD error;
        bool folderExists, folderAtTarget;
        OutputFault expected;
    } sorting[] = {
        {ERROR_ACCESS_DENIED, true, false, OutputFault::FolderNotWritable},
        {ERROR_WRITE_PROTECT, true, false, OutputFault::FolderNotWritable},
        {ERROR_PATH_NOT_FOUND, false, false, OutputFault::FolderGone},
        {ERROR_ACCESS_DENIED, false, false, OutputFault::FolderGone},
        {ERROR_ACCESS_DENIED, true, true, OutputFault::FolderInTheWay},
        {ERROR_DISK_FULL, true, false, OutputFault::DiskFull},
        {ERROR_HANDLE_DISK_FULL, true, true, OutputFault::DiskFull},
        {ERROR_SHARING_VIOLATION, true, false, OutputFault::Other},
    };
    for (const auto& c : sorting)
        EXPECT_EQ(c.expected, ClassifyOutputError(c.error, c.folderExists, c.folderAtTarget)) << c.error;

    const std::wstring target = LR"(C:\Videos\VTS_01_1(divx).avi)";
    const std::wstring denied = SystemErrorText(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(denied.empty());
    EXPECT_NE(L'\n', denied.back());
    const struct {
        OutputFault fault;
        DWORD error;
        std::wstring expected;
    } texts[] = {
        {OutputFault::FolderNotWritable, ERROR_ACCESS_DENIED, LR"(Can't write in the folder "C:\Videos\". )" + denied},
        {OutputFault::FolderGone, ERROR_PATH_NOT_FOUND,
         LR"(The folder "C:\Videos\" is no longer there. )" + SystemErrorText(ERROR_PATH_NOT_FOUND)},
        {OutputFault::FolderInTheWay, ERROR_ACCESS_DENIED,
         LR"(A folder named "C:\Videos\VTS_01_1(divx).avi" is in the place of the output file.)"},
        {OutputFault::DiskFull, ERROR_DISK_FULL,
         LR"(The disk of the folder "C:\Videos\" is full. )" + SystemErrorText(ERROR_DISK_FULL)},
        {OutputFault::DiskFull, ERROR_SUCCESS, LR"(The disk of the folder "C:\Videos\" is full.)"},
        {OutputFault::Other, ERROR_SHARING_VIOLATION,
         LR"(Can't write "C:\Videos\VTS_01_1(divx).avi". )" + SystemErrorText(ERROR_SHARING_VIOLATION)},
    };
    for (const auto& c : texts) EXPECT_EQ(c.expected, OutputFaultText(c.fault, target, c.error));
}

TEST(OutputFiles, FreeSpaceEstimate) {
    // DivX of a 6000 kb/s source: 1500 + 128 kb/s for 100 s is 20,350,000
    // bytes; a fifth more and a megabyte.
    EXPECT_EQ(20350000u + 4070000u + 1000000u, EstimatedOutputBytes(0, L"6000", 100));
    EXPECT_EQ((128u + 192u) * 125u * 60u * 6u / 5u + 1000000u, EstimatedOutputBytes(6, L"6000", 60));  // Flash
    EXPECT_EQ(128u * 125u * 10u * 6u / 5u + 1000000u, EstimatedOutputBytes(8, L"6000", 10));           // MP3
    EXPECT_EQ(0u, EstimatedOutputBytes(0, L"6000", 0));
    EXPECT_EQ(0, SoundKbpsOfFormat(kOutputFormatCount));

    EXPECT_EQ(LR"(The folder "C:\Videos\" has 12 MB free, but the converted file may need about 151 MB. )"
              L"Free some space or choose another folder.",
              NotEnoughSpaceText(LR"(C:\Videos\)", 12999999, 150000001));

    TempFolder folder;
    uint64_t freeBytes = 0;
    EXPECT_TRUE(FreeBytesInFolder(folder.Path(), freeBytes));
    EXPECT_GT(freeBytes, 0u);
}

}  // namespace
