// The Convert request: its checks, the picker, naming, a burst of clicks,
// and whole jobs with the real converter.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "JobSupport.h"
#include "TestSupport.h"

namespace {

// ---------------------------------------------------------------------------
// The Convert request.

class ConvertRequestTest : public ::testing::Test {
protected:
    // Runs once more for each case of the table test below, so it has to work on top of an earlier
    // run.
    void SetUp() override {
        Screen.PixelsPerInch = 120;
        SystemSeams.AppFolder = BinDir();
        // The folder goes both ways: on entry it is where the picker would open, which is
        // recorded, and on success it becomes the answer. An empty answer plays the cancelled
        // picker and leaves the folder as it came.
        SystemSeams.BrowseForFolder = [this](const std::wstring& title, std::wstring& folder) {
            pickerTitles.push_back(title);
            pickerStarts.push_back(folder);
            if (pickerAnswer.empty()) return false;
            folder = pickerAnswer;
            return true;
        };
        // The clip on the test disc in G:.
        disc = TestDiscFolder();
        // A VIDEO_TS folder left by an interrupted run would make CreateDirectoryW fail, so it
        // goes first.
        RemoveTree(disc + L"\\VIDEO_TS");
        ASSERT_TRUE(::CreateDirectoryW((disc + L"\\VIDEO_TS").c_str(), nullptr));
        ASSERT_TRUE(::CopyFileW((FixturesDir() + L"sample-4x3.vob").c_str(),
                                (disc + L"\\VIDEO_TS\\VTS_01_1.VOB").c_str(), FALSE));
        form = std::make_unique<TestConvertForm>();
        form->Show();
        SelectDrive(*form, L"G:");
        form->OpenButtonClick(nullptr);
        // The clip must be listed and selected here, or the tests would stop at the first check of
        // the request.
        ASSERT_EQ(form->VideoComboBox.ItemIndex(), 0);
    }
    // The form goes before the clip's folder, so no form is left working on files that are being
    // removed.
    void TearDown() override {
        form.reset();
        RemoveTree(disc + L"\\VIDEO_TS");
    }

public:
    // These are public because the table's arrange functions reach them through a
    // ConvertRequestTest reference, which C++ denies a derived test class for protected members.
    SeamsGuard seams;
    MessageBoxRecorder recorder;
    TempFolder out;
    std::wstring disc;
    std::wstring pickerAnswer;
    std::vector<std::wstring> pickerTitles;
    std::vector<std::wstring> pickerStarts;
    std::unique_ptr<TestConvertForm> form;
};

// The cases stand in the order of the checks: each one gets past the checks before it and fails at
// its own. The picker count shows that the clip is checked before the picker opens, and the folder
// and the tools after it.
TEST_F(ConvertRequestTest, ChecksStopAtTheFirstFailure) {
    struct Case {
        const char* name;
        std::function<void(ConvertRequestTest&)> arrange;
        const wchar_t* text;  // null: no message
        const wchar_t* caption;
        UINT flags;
        size_t pickerShown;
    };
    const std::wstring missing = out.Path() + L"gone";
    const Case cases[] = {
        {"no clip listed",
         [](ConvertRequestTest& t) { t.form->VideoComboBox.Items.Clear(); },
         L"Please select one DVD video clip.", L"Information", MB_OK | MB_ICONINFORMATION, 0},
        {"clip gone",
         [](ConvertRequestTest& t) { ::DeleteFileW((t.disc + L"\\VIDEO_TS\\VTS_01_1.VOB").c_str()); },
         L"Cannot read this video clip.", L"Error", MB_OK | MB_ICONERROR, 0},
        {"picker cancelled", [](ConvertRequestTest& t) { t.pickerAnswer.clear(); },
         L"Please select one output folder.", L"Information", MB_OK | MB_ICONINFORMATION, 1},
        {"folder missing", [missing](ConvertRequestTest& t) { t.pickerAnswer = missing; }, nullptr, L"ERROR",
         MB_OK | MB_ICONERROR, 1},
        {"tools missing",
         [](ConvertRequestTest& t) {
             t.pickerAnswer = t.out.Path();
             // The output folder holds no converter, so taking it as the program folder makes the
             // tools missing while the chosen folder itself is fine.
             t.form->FAppFolder = t.out.Path();
         },
         L"The codec error.", L"ERROR", MB_OK | MB_ICONERROR, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh form and clip, since the one before may have emptied the list or
        // deleted the file. The framework has already run SetUp once, and its own TearDown follows
        // the last one here, so both must bear being repeated.
        SetUp();
        recorder.boxes.clear();
        pickerTitles.clear();
        c.arrange(*this);
        form->ConvertButtonClick(nullptr);
        ASSERT_EQ(recorder.boxes.size(), 1u);
        // The one case without a fixed text is the missing folder: its message holds a path known
        // only at run time.
        const std::wstring expected = c.text ? c.text : L"Directory \"" + missing + L"\" don't exists.";
        EXPECT_EQ(recorder.boxes[0].text, expected);
        EXPECT_EQ(recorder.boxes[0].caption, c.caption);
        EXPECT_EQ(recorder.boxes[0].flags, c.flags);
        EXPECT_EQ(pickerTitles.size(), c.pickerShown);
        if (c.pickerShown) {
            EXPECT_EQ(pickerTitles[0], L"Please select a output folder");
        }
        // A refused request leaves the form idle: the button can be clicked again, no timer runs
        // and the caption is the resting one.
        EXPECT_TRUE(form->ConvertButton.Enabled());
        EXPECT_FALSE(form->Timer.Enabled());
        EXPECT_EQ(form->ProgressGroupBox.Caption(), L"Progress");
        TearDown();
    }
}

// The chosen folder is remembered before it is checked, so even one that fails the check is where
// the picker opens next. Cancelling then leaves the remembered folder alone.
TEST_F(ConvertRequestTest, PickerOpensOnTheFolderChosenLast) {
    pickerAnswer = out.Path() + L"missing";
    form->ConvertButtonClick(nullptr);  // fails at the folder check
    pickerAnswer.clear();
    form->ConvertButtonClick(nullptr);  // cancelled
    ASSERT_EQ(pickerStarts.size(), 2u);
    EXPECT_EQ(pickerStarts[0], L"");
    EXPECT_EQ(pickerStarts[1], out.Path() + L"missing");
    EXPECT_EQ(form->FLastFolder, out.Path() + L"missing");
}

TEST_F(ConvertRequestTest, NamingTrimsTheFolderAndNeedsAFormat) {
    form->FormatRadioGroup.SetItemIndex(4);
    // The blanks and the tab around the folder are dropped before the clip's name, without its
    // .VOB, and the ending of row 4 are added.
    EXPECT_EQ(OutputFileFor(form->RequestFor(0, L" \t" + out.Path() + L"  ")), out.Path() + L"VTS_01_1.wmv");

    // No format: no name.
    form->FormatRadioGroup.SetItemIndex(-1);
    EXPECT_EQ(OutputFileFor(form->RequestFor(0, out.Path() + L" ")), L"");

    // The Convert request then starts nothing: the plain message dialog.
    recorder.boxes.clear();
    // The folder is a good one, so the missing format is what stops the request.
    pickerAnswer = out.Path();
    form->ConvertButtonClick(nullptr);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, L"Please select output video format.");
    EXPECT_EQ(recorder.boxes[0].caption, L"Korvane");
    EXPECT_EQ(recorder.boxes[0].flags, static_cast<UINT>(MB_OK));
    EXPECT_TRUE(form->OutputFile().empty());
    EXPECT_FALSE(form->Timer.Enabled());
    EXPECT_EQ(form->ProgressGroupBox.Caption(), L"Progress");
}

TEST_F(ConvertRequestTest, TwoClicksInOneBurstMakeOnePickerAndOneJob) {
    pickerAnswer = out.Path();
    // The picker is modal: its loop handles what waits in the queue, such
    // as the second click of the burst.
    const auto answer = SystemSeams.BrowseForFolder;
    // The earlier function is captured by value because the seam that held it is being overwritten
    // here.
    SystemSeams.BrowseForFolder = [answer](const std::wstring& title, std::wstring& folder) {
        // The second click is delivered while the handler of the first is still waiting for the
        // picker's answer, the moment at which a second request could slip in.
        Pump();
        return answer(title, folder);
    };
    form->FormatRadioGroup.SetItemIndex(8);
    ::PostMessageW(form->ConvertButton.Handle(), BM_CLICK, 0, 0);
    ::PostMessageW(form->ConvertButton.Handle(), BM_CLICK, 0, 0);
    // The clicks were only posted, so nothing has started yet: the first one is handled when the
    // messages are pumped.
    ASSERT_TRUE(RunJob(*form, 120000).finished);
    // A click that is still queued gets its chance before the pickers and messages are counted.
    Pump();
    EXPECT_EQ(pickerTitles.size(), 1u);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, L"Success saving as \"" + out.Path() + L"VTS_01_1.mp3\".");
    // A second job would find the first name taken and write to the counted one, so this file
    // would give it away.
    EXPECT_FALSE(FileExists(out.Path() + L"VTS_01_1(1).mp3")) << "a second job ran";
}

// The real converter's description of a file.
std::string ProbeWithRealConverter(const std::wstring& file) {
    // Given an input and no output, ffmpeg prints what it found and ends with an error. The exit
    // code therefore says nothing here and only the text is returned.
    return RunCaptured(L"\"" + BinDir() + L"ffmpeg.exe\" -hide_banner -i \"" + file + L"\"").output;
}

TEST_F(ConvertRequestTest, EveryFormatConvertsWithTheRealConverter) {
    pickerAnswer = out.Path();
    // The endings stand in the order of the format rows, so the index serves for both.
    const char* const suffixes[kOutputFormatCount] = {"(divx).avi", ".mp4",      "(xvid).avi", "(h264).mp4",
                                                      ".wmv",       ".mov",      ".flv",       "(psp).mp4",
                                                      ".mp3",       "(h264).mkv", "(h265).mkv", ".mkv"};
    for (int format = 0; format < kOutputFormatCount; ++format) {
        SCOPED_TRACE(format);
        recorder.boxes.clear();
        form->FormatRadioGroup.SetItemIndex(format);
        form->ConvertButtonClick(nullptr);
        // The ending is widened character by character, which works because it is plain ASCII.
        const std::wstring expected = out.Path() + L"VTS_01_1" + std::wstring(suffixes[format], suffixes[format] +
                                                                              strlen(suffixes[format]));
        // The click sets the caption before it returns, so it can be read before the job is run to
        // its end.
        EXPECT_EQ(form->ProgressGroupBox.Caption(), L"Convert to \"" + expected + L"\" ...");
        const JobTrace trace = RunJob(*form, 120000);
        ASSERT_TRUE(trace.finished);
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].text, L"Success saving as \"" + expected + L"\".");
        // The length is the source clip's in whole seconds, so it is the same for all formats.
        EXPECT_EQ(form->Job().DurationSeconds(), 6u);
        EXPECT_GE(trace.lowestProgress, 1);
        EXPECT_LE(trace.highestProgress, 100);

        const std::string description = ProbeWithRealConverter(expected);
        // Row 8 makes sound only, so its file must have no picture stream at all.
        if (format == 8) {
            EXPECT_EQ(description.find("Video:"), std::string::npos);
            EXPECT_NE(description.find("Audio: mp3"), std::string::npos);
        } else {
            EXPECT_NE(description.find("Video:"), std::string::npos) << description;
        }
        // Row 7 must come out at the exact size of the PSP's frame.
        if (format == 7) {
            EXPECT_NE(description.find("480x272"), std::string::npos) << description;
        }
    }

    // Same clip, format and folder again: a counted name, the first kept.
    recorder.boxes.clear();
    form->FormatRadioGroup.SetItemIndex(0);
    // The first pass of the loop left VTS_01_1(divx).avi in the folder, so this job has to move on
    // to counter 1, which goes before the ending.
    form->ConvertButtonClick(nullptr);
    ASSERT_TRUE(RunJob(*form, 120000).finished);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, L"Success saving as \"" + out.Path() + L"VTS_01_1(1)(divx).avi\".");
    EXPECT_TRUE(FileExists(out.Path() + L"VTS_01_1(divx).avi"));
}

}  // namespace
