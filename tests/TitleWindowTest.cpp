// The disc's titles in the window: the Read list, Convert of a title (with
// the stand-in converter and with the real one), a disc that cannot be read
// mid-title, and the preview's command line. The discs of
// scripts/make-discs.sh are copied into G:, the disc the tests rewrite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "DiscTitles.h"
#include "JobSupport.h"
#include "OutputFiles.h"
#include "PictureAnalysis.h"
#include "TestSupport.h"
#include "TitleJob.h"

namespace {

// Every format keeps its arguments; the title's stream comes from standard
// input with the maps before them, the audio-only format without a picture.
TEST(TitleEncodeCommand, FormatsKeepTheirArgumentsAfterTheMaps) {
    const std::wstring app = L"C:\\Korvane\\", output = L"C:\\Out\\MOVIE Title 01.x";
    DiscTitle title;
    title.number = 1;
    title.audio.resize(2);
    title.audio[1].streamId = 0x81;
    TitleChoice choice;
    choice.audio = 1;
    for (int format = 0; format < kOutputFormatCount; ++format) {
        SCOPED_TRACE(format);
        const std::wstring clip = EncodeCommand(format, app, L"-", output, L"6000");
        const std::wstring command = TitleEncodeCommand(format, app, title, choice, output, L"6000", L"");
        // The rows that keep the tracks make a title's command of their own.
        if (kOutputFormats[format].KeepsTracks()) {
            EXPECT_EQ(command, L"");
            continue;
        }
        const std::wstring maps = format == 8 ? L" -map 0:i:0x81 " : L" -map 0:v:0 -map 0:i:0x81 ";
        const std::wstring start = QuoteArgument(app + L"ffmpeg.exe") + L" -thread_queue_size 64 -f mpeg -i -" + maps;
        ASSERT_EQ(command.substr(0, start.size()), start);
        EXPECT_EQ(command.substr(start.size() - 1), clip.substr(clip.find(L" -i \"-\"") + 7));
    }
    EXPECT_EQ(TitleEncodeCommand(kOutputFormatCount, app, title, choice, output, L"", L""), L"");
    // A title without sound maps its picture only.
    EXPECT_NE(TitleEncodeCommand(0, app, title, TitleChoice{}, output, L"", L"").find(L" -i - -map 0:v:0 -y "),
              std::wstring::npos);
}

class TitleWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen.PixelsPerInch = 120;
        SystemSeams.AppFolder = BinDir();
    }
    void TearDown() override {
        form.reset();
        RemoveTree(TestDiscFolder() + L"\\VIDEO_TS");
    }

    // A window that has read G: with the disc in it.
    void ReadDisc(const std::string& name) {
        InsertDisc(name);
        form = std::make_unique<TestConvertForm>();
        form->Show();
        SelectDrive(*form, L"G:");
        ::SendMessageW(form->OpenButton.Handle(), BM_CLICK, 0, 0);
    }

    std::vector<std::wstring> Items() const {
        std::vector<std::wstring> items;
        for (int i = 0; i < form->VideoComboBox.Items.Count(); ++i) items.push_back(form->VideoComboBox.Items[i]);
        return items;
    }

    // The index of the item of the title with that number; -1 when none.
    int TitleItem(int number) const {
        for (int i = 0; i < form->VideoComboBox.Items.Count(); ++i) {
            const DiscTitle* title = form->TitleOfItem(i);
            if (title && title->number == number) return i;
        }
        return -1;
    }

    // Starts converting the item as the Convert request leaves it, into
    // the folder, in the format.
    void StartConversion(int item, const std::wstring& folder, int format) {
        form->FormatRadioGroup.SetItemIndex(format);
        form->StartConverting(item, folder);
    }

    SeamsGuard seams;
    MessageBoxRecorder recorder;
    std::unique_ptr<TestConvertForm> form;
};

// The titles after the clips, each once, the main film marked and chosen
// (the first clip when the disc has no titles), and with two titles or more
// the run of all titles last.
TEST_F(TitleWindowTest, ReadListsTheTitlesAfterTheClips) {
    struct Case {
        const char* disc;
        std::vector<std::wstring> titles;
        const wchar_t* allTitles;  // the last item; null for none
    };
    const Case cases[] = {
        {"two-titles", {L"Title 1 (0:00:12, 3 chapters)", L"Title 2 (0:00:20, 1 chapter) - main film"},
         L"All titles (2)"},
        // Title 2 lasts 4 s: too short to list.
        {"two-sets", {L"Title 1 (0:00:12, 1 chapter)", L"Title 3 (0:00:14, 1 chapter) - main film"},
         L"All titles (2)"},
        {"spanning", {L"Title 1 (0:15:28, 4 chapters) - main film"}, nullptr},
        // Title 2's chain reads 0 s; title 3 starts at title 1's second
        // program; title 4, a copy of title 2, is left out.
        {"title-shapes",
         {L"Title 1 (0:00:16, 2 chapters)", L"Title 2 (0:00:30, 2 chapters) - main film",
          L"Title 3 (0:00:11, 1 chapter)"},
         L"All titles (3)"},
        // Title 4 plays titles 1 to 3: listed, but left out of the run.
        {"episodes",
         {L"Title 1 (0:00:11, 1 chapter)", L"Title 2 (0:00:13, 1 chapter)", L"Title 3 (0:00:12, 1 chapter)",
          L"Title 4 (0:00:36, 3 chapters) - main film"},
         L"All titles (3)"},
        // Broken or missing IFO files: the clips alone, as without titles.
        {"bad-ifo-truncated", {}, nullptr},
        {"bad-ifo-garbage", {}, nullptr},
        {"no-ifo", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc);
        ReadDisc(c.disc);
        EXPECT_TRUE(recorder.boxes.empty());
        std::vector<std::wstring> items = Items();
        if (c.allTitles) {
            ASSERT_FALSE(items.empty());
            EXPECT_EQ(items.back(), c.allTitles);
            EXPECT_NE(AllTitlesOf(form->FItems.back()), nullptr);
            items.pop_back();
            form->FItems.pop_back();
        }
        ASSERT_GT(items.size(), c.titles.size());
        const size_t clips = items.size() - c.titles.size();
        // The clips first, exactly as the clip list makes them, then the
        // titles in disc order, item for item.
        ASSERT_EQ(form->FItems.size(), items.size());
        int mainFilm = -1;
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            if (i < clips) {
                EXPECT_EQ(items[i].rfind(L"VTS_", 0), 0u) << ToUtf8(items[i]);
                EXPECT_EQ(form->ClipAt(static_cast<int>(i)).path,
                          L"G:\\VIDEO_TS\\" + items[i].substr(0, items[i].find(L" (")));
                EXPECT_EQ(form->TitleOfItem(static_cast<int>(i)), nullptr);
            } else {
                EXPECT_EQ(items[i], c.titles[i - clips]);
                const bool marked = items[i].find(L" - main film") != std::wstring::npos;
                if (marked) mainFilm = static_cast<int>(i);
                ASSERT_NE(form->TitleOfItem(static_cast<int>(i)), nullptr);
                EXPECT_EQ(TitleItemText(*form->TitleOfItem(static_cast<int>(i)), marked), items[i]);
            }
        }
        EXPECT_EQ(form->VideoComboBox.ItemIndex(), c.titles.empty() ? 0 : mainFilm);
    }
}

TEST_F(TitleWindowTest, PreviewCommandOfATitleAndOfAClip) {
    ReadDisc("languages");
    const int title = TitleItem(1);
    ASSERT_GT(title, 0);
    const DiscTitle& disc = *form->TitleOfItem(title);
    const int chosen = ChooseAudioStream(disc.audio, UserDisplayLanguage());
    ASSERT_GE(chosen, 0);
    wchar_t ast[32];
    std::swprintf(ast, 32, L" -ast 0x%X", static_cast<unsigned>(disc.audio[chosen].streamId));
    const std::wstring player = QuoteArgument(BinDir() + L"ffplay.exe");
    EXPECT_EQ(form->PreviewCommand(title), player + L" -title 1" + ast + L" \"G:\\\\\"");
    // A clip: its path alone, as ever.
    EXPECT_EQ(form->PreviewCommand(0), player + L" " + QuoteArgument(form->ClipAt(0).path));
}

// ---------------------------------------------------------------------------
// Convert against the stand-in converter, which reads its standard input to
// the end and says how many bytes came.

class TitleJobTest : public TitleWindowTest {
protected:
    void SetUp() override {
        TitleWindowTest::SetUp();
        ASSERT_TRUE(InstallStandIn(app.Path()));
        SystemSeams.AppFolder = app.Path();
        // The check of the finished file finds the 20 seconds of the
        // two-titles disc's second title.
        ASSERT_TRUE(WriteStandInScript(app.Path(),
                                       "[encode]\nstatus 20 4 150\ndrain\nwrite 5000\n"
                                       "[probe]\neprint Input #0, avi, from 'out.avi':\\r\\n  Duration: 00:00:20.00, "
                                       "start: 0.000000, bitrate: 2000 kb/s\\r\\n\nexit 1\n"));
    }

    std::vector<std::string> Log() { return ReadLines(app.Path() + L"fakeconv.log"); }

    TempFolder app;
    TempFolder out;
};

TEST_F(TitleJobTest, ConvertsATitleFedFromTheDiscWithoutAProbe) {
    ReadDisc("two-titles");
    const int item = TitleItem(2);
    ASSERT_GT(item, 0);
    const DiscTitle title = *form->TitleOfItem(item);
    // An output of the first name there already: the counter rule.
    ASSERT_TRUE(WriteBytes(out.Path() + L"TESTDISC Title 02(divx).avi", "x"));
    StartConversion(item, out.Path(), 0);
    const std::wstring output = out.Path() + L"TESTDISC Title 02(1)(divx).avi";
    EXPECT_EQ(form->OutputFile(), output);
    // The analysis of the picture comes first, and says so.
    EXPECT_EQ(form->ProgressGroupBox.Caption(), L"Convert to \"" + output + L"\" ... looking at the picture");
    const JobTrace trace = RunJob(*form);
    ASSERT_TRUE(trace.finished);
    EXPECT_GT(trace.highestProgress, 0) << "progress against the title's time";
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, L"Success saving as \"" + output + L"\".");

    // The analysis of the picture, one encode pass, reading standard input
    // (the title's whole bytes came), then the check of the finished file;
    // no probe of the source.
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], ToUtf8(picture::AnalysisCommand(app.Path())));
    const int audio = ChooseAudioStream(title.audio, UserDisplayLanguage());
    ASSERT_GE(audio, 0);
    EXPECT_EQ(log[1], ToUtf8(TitleEncodeCommand(0, app.Path(), title, form->TitleItemAt(item).choice,
                                                output::WorkingPath(output, 0), TitleSourceBitrate(title), L"")));
    EXPECT_NE(log[1].find(" -thread_queue_size 64 -f mpeg -i - -map 0:v:0 -map 0:i:0x80 -y -vtag DIVX"),
              std::string::npos)
        << log[1];
    EXPECT_EQ(log[2], "stdin " + std::to_string(title.Bytes()));
    EXPECT_EQ(log[3], ToUtf8(ProbeCommand(app.Path(), output::WorkingPath(output, 0))));
    EXPECT_EQ(FileSizeOf(output), 5000u);
}

TEST_F(TitleJobTest, AReadErrorMidTitleEndsTheJobWithoutAFile) {
    ReadDisc("unreadable-vob");
    const int item = TitleItem(2);
    ASSERT_GT(item, 0);
    const DiscTitle title = *form->TitleOfItem(item);
    StartConversion(item, out.Path(), 0);
    const std::wstring output = form->OutputFile();
    const JobTrace trace = RunJob(*form);
    ASSERT_TRUE(trace.finished);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    const std::wstring& text = recorder.boxes[0].text;
    EXPECT_EQ(text.rfind(L"Cannot read title 2 of the disc at sector ", 0), 0u) << ToUtf8(text);
    EXPECT_NE(text.find(L"into the title"), std::wstring::npos) << ToUtf8(text);
    EXPECT_EQ(recorder.boxes[0].caption, L"ERROR");
    EXPECT_EQ(recorder.boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_FALSE(FileExists(output)) << "what the converter wrote is gone";
    EXPECT_FALSE(FileExists(output::WorkingPath(output, 0))) << "no working file is left either";
    EXPECT_FALSE(form->Job().Busy());
    EXPECT_TRUE(form->ConvertButton.Enabled());
}

TEST_F(TitleJobTest, CancellingStopsTheFeedWithoutWaitingForIt) {
    ASSERT_TRUE(WriteStandInScript(app.Path(), "[encode]\nhang\n"));
    ReadDisc("two-titles");
    StartConversion(TitleItem(2), out.Path(), 0);
    for (int i = 0; i < 20; ++i) {
        Pump();
        ::Sleep(10);
    }
    ASSERT_TRUE(form->Job().Busy());
    // The converter takes nothing: the feed waits in a write, which Cancel
    // gives up, so the job can end.
    form->Job().Cancel();
    const JobTrace trace = RunJob(*form, 20000);
    ASSERT_TRUE(trace.finished);
    EXPECT_EQ(form->Job().LastVerdict().outcome, JobOutcome::kCancelled);
}

// A request to close while a title converts names the title, not the
// title set's first VOB file; "Yes" stops the feed and leaves no file.
TEST_F(TitleJobTest, StopQuestionNamesTheTitle) {
    ASSERT_TRUE(WriteStandInScript(app.Path(), "[encode]\nwrite 100\nhang\n"));
    ReadDisc("two-titles");
    StartConversion(TitleItem(2), out.Path(), 0);
    const std::wstring working = output::WorkingPath(form->OutputFile(), 0);
    ASSERT_TRUE(form->Job().Busy());
    recorder.answer = [](const ShownBox&) { return IDYES; };
    ::SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, L"Stop converting \"G: Title 2\"? The unfinished file will be deleted.");
    EXPECT_FALSE(form->Job().Busy());
    EXPECT_FALSE(FileExists(working));
}

// ---------------------------------------------------------------------------
// The real converter.

TEST_F(TitleWindowTest, RealConverterTakesTheChosenTrackForTheWholeTitle) {
    ReadDisc("languages");
    const int item = TitleItem(1);
    ASSERT_GT(item, 0);
    const DiscTitle title = *form->TitleOfItem(item);
    const int chosen = ChooseAudioStream(title.audio, UserDisplayLanguage());
    ASSERT_GE(chosen, 0);
    // English 2.0 at 440 Hz, French 5.1 at 880 Hz.
    const double tone = title.audio[chosen].streamId == 0x81 ? 880 : 440;
    TempFolder out;
    StartConversion(item, out.Path(), 0);
    const std::wstring output = form->OutputFile();
    EXPECT_EQ(output, out.Path() + L"TESTDISC Title 01(divx).avi");
    const JobTrace trace = RunJob(*form, 180000);
    ASSERT_TRUE(trace.finished);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, L"Success saving as \"" + output + L"\".");

    const std::wstring converter = QuoteArgument(BinDir() + L"ffmpeg.exe");
    const RunResult decoded = RunCaptured(converter + L" -y -i " + QuoteArgument(output) +
                                          L" -map 0:a -ac 1 -ar 8000 -f s16le " +
                                          QuoteArgument(out.Path() + L"audio.raw"));
    ASSERT_EQ(decoded.exitCode, 0u) << decoded.output;
    const std::string samples = ReadBytes(out.Path() + L"audio.raw");
    EXPECT_NEAR(samples.size() / 2 / 8000.0, title.seconds, 0.2);
    int crossings = 0;
    for (size_t i = 2; i + 1 < samples.size(); i += 2) {
        const int16_t a = static_cast<int16_t>(static_cast<uint8_t>(samples[i - 2]) | static_cast<uint8_t>(samples[i - 1]) << 8);
        const int16_t b = static_cast<int16_t>(static_cast<uint8_t>(samples[i]) | static_cast<uint8_t>(samples[i + 1]) << 8);
        if ((a < 0) != (b < 0)) ++crossings;
    }
    EXPECT_NEAR(crossings / 2.0 / (samples.size() / 2 / 8000.0), tone, tone * 0.03);
    // The video runs the title's length.
    const RunResult frames = RunCaptured(converter + L" -i " + QuoteArgument(output) + L" -map 0:v -f null -");
    const size_t at = frames.output.rfind("frame=");
    ASSERT_NE(at, std::string::npos) << frames.output;
    EXPECT_NEAR(std::atoi(frames.output.c_str() + at + 6) / 25.0, title.seconds, 2 / 25.0);
}

}  // namespace
