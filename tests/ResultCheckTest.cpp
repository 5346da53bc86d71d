// The verdict that reads the finished file back, the real cause of output
// failures, and files Korvane did not write: the stand-in converter, real
// folders, and the real converter over a source cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "StandInJob.h"

namespace {

constexpr uint64_t kPlenty = 1ull << 40;

class ResultCheckTest : public StandInJobTest {
protected:
    // The ASSERT on the count guards the indexing below it. It leaves only this helper, so a
    // caller goes on with its own checks after a failure here.
    void ExpectOneBox(const std::wstring& text, const wchar_t* caption, UINT icon) {
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].text, text);
        EXPECT_EQ(recorder.boxes[0].caption, caption);
        EXPECT_EQ(recorder.boxes[0].flags, static_cast<UINT>(MB_OK | icon));
        EXPECT_EQ(recorder.boxes[0].owner, hwnd);
    }
    std::wstring Folder() const { return data.Path(); }
};

TEST_F(ResultCheckTest, StandInResults) {
    const std::wstring decode = L"Can't decode \"" + clip + L"\".";
    const std::wstring quoted = L"\"" + output + L"\"";
    struct Case {
        const char* name;
        std::string script;  // after the probe of the source
        uint64_t freeAtStart, freeAtEnd;  // what the disk has left
        std::wstring text;
        const wchar_t* caption;
        UINT icon;
        bool workingKept;
    };
    // The first case reads back 2 seconds for a source of 8, hence "0:02 of 0:08", and is the only
    // one whose working file stays. In the two full-disk cases the converter says just "Invalid
    // argument"; the 1000 bytes left at the end are what make the expected text name the disk.
    const Case cases[] = {
        {"exit 0 with a short file",
         "[probe partial]\neprint   Duration: 00:00:02.00, start: 0.0, bitrate: 900 kb/s\\r\\nexit 1\n"
         "[encode]\nwrite 3000\n",
         kPlenty, kPlenty,
         quoted + L" holds only 0:02 of 0:08. The disc could not be read to the end. What was converted is kept as \"" +
             working + L"\".",
         L"WARNING", MB_ICONWARNING, true},
        {"exit 0 with an unfinished file",
         "[probe partial]\neprint   Duration: N/A, start: 0.0, bitrate: N/A\\r\\nexit 1\n[encode]\nwrite 3000\n",
         kPlenty, kPlenty,
         quoted + L" was not finished: its length can't be read, so it would not play. The unfinished file was "
                  L"deleted.",
         L"WARNING", MB_ICONWARNING, false},
        {"exit 0 with write errors in the log",
         "[encode]\nwrite 3000\neprint av_interleaved_write_frame(): I/O error\\r\\n\n", kPlenty, kPlenty,
         quoted + L" was not written completely: writing it failed. The converter said: "
                  L"\"av_interleaved_write_frame(): I/O error\". The unfinished file was deleted.",
         L"WARNING", MB_ICONWARNING, false},
        {"exit 0, trailer error on a full disk",
         "[encode]\nwrite 3000\neprint Error writing trailer of x.avi: Invalid argument\\r\\n\n", kPlenty, 1000,
         quoted + L" was not written completely: the disk is full. The converter said: \"Error writing trailer of "
                  L"x.avi: Invalid argument\". The unfinished file was deleted.",
         L"WARNING", MB_ICONWARNING, false},
        {"exit 1 with a partial file", "[encode]\nstatus 8 2 10\nwrite 3000\nexit 1\n", kPlenty, kPlenty, decode,
         L"ERROR", MB_ICONERROR, false},
        {"exit 1, write error on a full disk",
         "[encode]\nwrite 3000\neprint av_interleaved_write_frame(): Invalid argument\\r\\n\nexit 1\n", kPlenty, 1000,
         output::OutputFaultText(output::OutputFault::DiskFull, output, ERROR_SUCCESS) +
             L" The converter said: \"av_interleaved_write_frame(): Invalid argument\".",
         L"ERROR", MB_ICONERROR, false},
        {"exit 1, permission denied",
         "[encode]\neprint [avi] VTS_01_1(divx).avi.partial.avi: Permission denied\\r\\n\nexit 1\n", kPlenty, kPlenty,
         output::OutputFaultText(output::OutputFault::FolderNotWritable, output, ERROR_SUCCESS) +
             L" The converter said: \"[avi] VTS_01_1(divx).avi.partial.avi: Permission denied\".",
         L"ERROR", MB_ICONERROR, false},
        {"not enough space before the start", "[encode]\nwrite 3000\n", 1500000, 1500000,
         output::NotEnoughSpaceText(Folder(), 1500000, EstimatedOutputBytes(0, L"6000", 8)), L"ERROR", MB_ICONERROR,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.boxes.clear();
        ::DeleteFileW((app.Path() + L"fakeconv.log").c_str());
        int asked = 0;
        // The first query of a job gets freeAtStart and every later one freeAtEnd, so a disk can
        // fill up while the job runs. The lambda holds references to this turn's locals; each turn
        // must install its own before its job starts.
        SystemSeams.FreeSpace = [&c, &asked](const std::wstring&, uint64_t& freeBytes) {
            freeBytes = asked++ == 0 ? c.freeAtStart : c.freeAtEnd;
            return true;
        };
        Script(c.script + kProbe);
        StartJob();
        ASSERT_TRUE(RunJob(*form).finished);
        ExpectOneBox(c.text, c.caption, c.icon);
        // Whatever went wrong, nothing may appear under the final name; a result worth keeping
        // stays under the working name only.
        EXPECT_FALSE(FileExists(output));
        EXPECT_EQ(FileExists(working), c.workingKept);
        ::DeleteFileW(working.c_str());
    }
}

// Three jobs run in one folder, so each part has to undo its disturbance before the next: the
// folder in the output's place is removed, and the moved folder is put back under its old name.
TEST_F(ResultCheckTest, RealFolders) {
    // A folder bears the output's name: nothing is converted.
    ASSERT_TRUE(::CreateDirectoryW(output.c_str(), nullptr));
    Script(std::string(kProbe) + "[encode]\nwrite 3000\n");
    StartJob();
    ASSERT_TRUE(RunJob(*form).finished);
    ExpectOneBox(L"A folder named \"" + output + L"\" is in the place of the output file.", L"ERROR", MB_ICONERROR);
    EXPECT_FALSE(FileExists(working));
    ASSERT_TRUE(::RemoveDirectoryW(output.c_str()));

    // The output folder is moved away while the converter writes.
    recorder.boxes.clear();
    // The sleep keeps the converter running after its write, which leaves time to move the folder
    // during the encode pass.
    Script(std::string(kProbe) + "[encode]\nwrite 3000\nsleep 700\nexit 1\n");
    StartJob();
    RunUntil(JobPass::kEncode);
    // The path ends in a backslash, which is dropped before the suffix is added: "x\" becomes
    // "x-moved", a sibling of the folder and not an entry inside it.
    const std::wstring moved = data.Path().substr(0, data.Path().size() - 1) + L"-moved";
    ASSERT_TRUE(::MoveFileW(data.Path().c_str(), moved.c_str()));
    ASSERT_TRUE(RunJob(*form).finished);
    // The system's own reason for the folder it no longer finds.
    ASSERT_EQ(recorder.boxes.size(), 1u);
    const std::wstring gone = L"The folder \"" + data.Path() + L"\" is no longer there. ";
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The system's wording after it varies, and the next line asks only that there is some.
    EXPECT_EQ(recorder.boxes[0].text.rfind(gone, 0), 0u) << ToUtf8(recorder.boxes[0].text);
    EXPECT_GT(recorder.boxes[0].text.size(), gone.size());
    EXPECT_EQ(recorder.boxes[0].caption, L"ERROR");
    ASSERT_TRUE(::MoveFileW(moved.c_str(), data.Path().c_str()));
    ::DeleteFileW(working.c_str());

    // Another program creates the target during the probe pass and holds
    // it: its file is left alone, ours takes the next name.
    recorder.boxes.clear();
    // The probe section is written out here to add the sleep: the file created right after
    // StartJob then lands while the probe pass is still running.
    Script("[probe]\neprint   Duration: 00:00:08.00, start: 0.28, bitrate: 6000 kb/s\\r\\nsleep 500\nexit 1\n"
           "[encode]\nwrite 3000\n");
    StartJob();
    ASSERT_TRUE(WriteBytes(output, std::string(100, 'o')));
    {
        // Without FILE_SHARE_WRITE nobody else can open the file for writing while this handle
        // lives. The block closes it before the contents are read back.
        OwnedHandle held(::CreateFileW(output.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        ASSERT_TRUE(RunJob(*form).finished);
    }
    const std::wstring counted = data.Path() + L"VTS_01_1(1)(divx).avi";
    ExpectOneBox(L"Success saving as \"" + counted + L"\". The name \"VTS_01_1(divx).avi\" was taken meanwhile.",
                 L"INFORMATION", MB_ICONINFORMATION);
    // The 100 bytes of 'o' tell the other program's file from the converter's 3000 bytes.
    EXPECT_EQ(ReadBytes(output), std::string(100, 'o'));
    EXPECT_EQ(FileSizeOf(counted), 3000u);
}

TEST_F(ResultCheckTest, ReadOnlyFolder) {
    // The test script mounts a read-only folder where the machine allows it.
    wchar_t mounted[MAX_PATH] = {};
    // The call returns 0 when the variable is not set, and the test is then skipped, not failed.
    if (!::GetEnvironmentVariableW(L"KORVANE_READONLY_FOLDER", mounted, MAX_PATH)) {
        GTEST_SKIP() << "no read-only folder on this machine";
    }
    const std::wstring folder = WinePath(ToUtf8(mounted)) + L"\\";
    ASSERT_TRUE(DirectoryExists(folder));
    output = folder + L"VTS_01_1(divx).avi";
    working = output::WorkingPath(output, 0);
    Script(std::string(kProbe) + "[encode]\nwrite 3000\n");
    StartJob();
    ASSERT_TRUE(RunJob(*form).finished);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    const std::wstring text = recorder.boxes[0].text;
    EXPECT_EQ(text.find(L"Can't write in the folder \"" + folder + L"\". "), 0u) << text;
    EXPECT_GT(text.size(), (L"Can't write in the folder \"" + folder + L"\". ").size()) << "the system's reason";
    EXPECT_EQ(recorder.boxes[0].caption, L"ERROR");
    EXPECT_FALSE(FileExists(working));
    EXPECT_FALSE(FileExists(output));
    EXPECT_EQ(ReadBytes(app.Path() + L"fakeconv.log").find("partial"), std::string::npos) << "no encode pass ran";
}

TEST_F(ResultCheckTest, TwoWindowsRaceForOneName) {
    Script("[probe]\neprint   Duration: 00:00:08.00, start: 0.28, bitrate: 6000 kb/s\\r\\nexit 1\n"
           "[encode]\nwrite 3000\nsleep 600\n");
    TestConvertForm other;
    other.Show();
    StartJob();
    other.FormatRadioGroup.SetItemIndex(0);
    other.StartClipJob(clip, output);  // both chose the same free name
    ASSERT_TRUE(other.Job().Busy());
    const DWORD start = ::GetTickCount();
    // Both jobs need the same message loop, so it runs until neither is busy. The unsigned
    // subtraction stays right when the tick count wraps; after 60 seconds the loop gives up and
    // the checks below fail.
    while ((form->Job().Busy() || other.Job().Busy()) && ::GetTickCount() - start < 60000) {
        Pump();
        Application.HandleEvents(10);
    }
    const std::wstring counted = data.Path() + L"VTS_01_1(1)(divx).avi";
    ASSERT_EQ(recorder.boxes.size(), 2u);
    std::vector<std::wstring> texts = {recorder.boxes[0].text, recorder.boxes[1].text};
    // Either window may finish first. Sorting fixes the order: the texts first differ after
    // "VTS_01_1(", where '1' sorts before 'd', so the counted name comes first.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts[0], L"Success saving as \"" + counted + L"\". The name \"VTS_01_1(divx).avi\" was taken meanwhile.");
    EXPECT_EQ(texts[1], L"Success saving as \"" + output + L"\".");
    EXPECT_EQ(FileSizeOf(output), 3000u);
    EXPECT_EQ(FileSizeOf(counted), 3000u);
    EXPECT_FALSE(FileExists(working));
    // The second job's working file carries the next number, so both names are checked for
    // leftovers.
    EXPECT_FALSE(FileExists(output::WorkingPath(output, 1)));
}

TEST_F(ResultCheckTest, RealConverterOverASourceCutShort) {
    // The 20-second clip, cut to a quarter while the converter reads it.
    SystemSeams.AppFolder = BinDir();
    NewForm();
    // The test works on a copy because it cuts the file short; the fixture itself must stay whole.
    // FALSE lets the copy replace an existing clip.
    ASSERT_TRUE(::CopyFileW((FixturesDir() + L"demo-title.mpg").c_str(), clip.c_str(), FALSE));
    form->FormatRadioGroup.SetItemIndex(8);  // MP3: quick to encode, quick to read back
    output = data.Path() + L"VTS_01_1.mp3";
    working = output::WorkingPath(output, 0);
    form->StartClipJob(clip, output);
    bool cut = false;
    const DWORD start = ::GetTickCount();
    while (form->Job().Busy() && ::GetTickCount() - start < 120000) {
        Pump();
        Application.HandleEvents(5);
        if (!cut && form->Job().Pass() == JobPass::kEncode) {
            // The converter has the clip open at this moment, so the sharing flags must allow for
            // its handle or the open would fail.
            OwnedHandle source(::CreateFileW(clip.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(source);
            LARGE_INTEGER quarter;
            quarter.QuadPart = static_cast<LONGLONG>(FileSizeOf(FixturesDir() + L"demo-title.mpg") / 4);
            // SetEndOfFile cuts at the handle's current position, so the pointer has to be moved
            // first.
            ASSERT_TRUE(::SetFilePointerEx(source.Get(), quarter, nullptr, FILE_BEGIN));
            ASSERT_TRUE(::SetEndOfFile(source.Get()));
            cut = true;
        }
    }
    // If the encode pass ended before the loop saw it, the source was never cut and the checks
    // below would mean nothing.
    ASSERT_TRUE(cut);
    ASSERT_FALSE(form->Job().Busy());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    const ShownBox& box = recorder.boxes[0];
    EXPECT_EQ(box.caption, L"WARNING");
    EXPECT_EQ(box.flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    // The seconds are left open, since they depend on how far the converter had read before the
    // cut.
    EXPECT_EQ(box.text.find(L"\"" + output + L"\" holds only 0:"), 0u) << box.text;
    EXPECT_NE(box.text.find(L" of 0:20. The disc could not be read to the end."), std::wstring::npos) << box.text;
    EXPECT_FALSE(FileExists(output));
    EXPECT_GT(FileSizeOf(working), 0u);
}

}  // namespace
