// The user's choices for a title in the window: the lists, the name, the
// preview's command line, and what the real converter makes of them on the
// captions disc of scripts/make-discs.sh (copied into G:): captions burned
// in the title's colours, forced ones alone by default, one that comes a
// minute in, a chapter range and its marks, the chosen sound track.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "JobSupport.h"
#include "Processes.h"
#include "TestSupport.h"
#include "OutputFiles.h"
#include "TitleChoices.h"
#include "TitleJob.h"

namespace {

class ChoicesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen.PixelsPerInch = 120;
        SystemSeams.AppFolder = BinDir();
    }
    void TearDown() override {
        form.reset();
        RemoveTree(TestDiscFolder() + L"\\VIDEO_TS");
    }

    // A window that has read G: with the disc in it; its one title chosen.
    void ReadDisc(const std::string& name) {
        InsertDisc(name);
        form = std::make_unique<TestConvertForm>();
        form->Show();
        SelectDrive(*form, L"G:");
        ::SendMessageW(form->OpenButton.Handle(), BM_CLICK, 0, 0);
        item = form->VideoComboBox.ItemIndex();
        ASSERT_NE(form->TitleOfItem(item), nullptr);
    }

    // Picks an item of a list as the user does.
    void Pick(TComboBox& list, int index) {
        list.SetItemIndex(index);
        ::SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(list.Handle()));
    }
    void PickText(TComboBox& list, const std::wstring& text) {
        for (int i = 0; i < list.Items.Count(); ++i) {
            if (list.Items[i] == text) return Pick(list, i);
        }
        ADD_FAILURE() << "no item " << ToUtf8(text);
    }
    static std::vector<std::wstring> Texts(const TComboBox& list) {
        std::vector<std::wstring> texts;
        for (int i = 0; i < list.Items.Count(); ++i) texts.push_back(list.Items[i]);
        return texts;
    }
    const TitleChoice& Choice() const { return form->TitleItemAt(item).choice; }
    const DiscTitle& Title() const { return *form->TitleOfItem(item); }

    // Converts the chosen title with the real converter into out, in the
    // format, as file; true when the job reports success.
    bool Convert(int format) {
        form->FormatRadioGroup.SetItemIndex(format);
        form->StartConverting(item, out.Path());
        file = form->OutputFile();
        const JobTrace trace = RunJob(*form, 240000);
        return trace.finished && recorder.boxes.size() == 1 &&
               recorder.boxes[0].text == L"Success saving as \"" + file + L"\".";
    }

    std::wstring Converter() const { return QuoteArgument(BinDir() + L"ffmpeg.exe"); }
    // What the converter says of a file (its streams and chapters).
    std::string Describe(const std::wstring& file) const {
        return RunCaptured(Converter() + L" -i " + QuoteArgument(file)).output;
    }
    double VideoSeconds(const std::wstring& file) const {
        const RunResult run = RunCaptured(Converter() + L" -i " + QuoteArgument(file) + L" -map 0:v -f null -");
        const size_t at = run.output.rfind("frame=");
        return at == std::string::npos ? -1 : std::atoi(run.output.c_str() + at + 6) / 25.0;
    }
    // The seconds of sound in a file, decoded at 8 kHz into out.
    double SoundSeconds(const std::wstring& file) const {
        const RunResult decoded =
            RunCaptured(Converter() + L" -y -i " + QuoteArgument(file) + L" -map 0:a -ac 1 -ar 8000 -f s16le " +
                        QuoteArgument(out.Path() + L"a.raw"));
        return decoded.exitCode == 0 ? ReadBytes(out.Path() + L"a.raw").size() / 2 / 8000.0 : -1;
    }
    // The colour (0xRRGGBB) of a 4x4 square around (x, y) of the picture
    // at a time; -1 when it cannot be read.
    long Pixel(const std::wstring& file, double seconds, int x, int y) const {
        const std::wstring raw = out.Path() + L"pixel.rgb";
        wchar_t filter[96];
        std::swprintf(filter, 96, L" -frames:v 1 -vf crop=4:4:%d:%d,scale=1:1 -f rawvideo -pix_fmt rgb24 ", x - 2, y - 2);
        const RunResult run = RunCaptured(Converter() + L" -y -ss " + std::to_wstring(seconds) + L" -i " +
                                          QuoteArgument(file) + filter + QuoteArgument(raw));
        const std::string bytes = ReadBytes(raw);
        if (run.exitCode != 0 || bytes.size() != 3) return -1;
        return static_cast<long>(static_cast<uint8_t>(bytes[0])) << 16 | static_cast<uint8_t>(bytes[1]) << 8 |
               static_cast<uint8_t>(bytes[2]);
    }
    static bool Near(long colour, uint32_t expected) {
        if (colour < 0) return false;
        for (int shift = 0; shift <= 16; shift += 8) {
            if (std::abs(static_cast<int>(colour >> shift & 0xFF) - static_cast<int>(expected >> shift & 0xFF)) > 24)
                return false;
        }
        return true;
    }
    // Where the chapters of the part lie in the title, in seconds.
    double ChapterStart(int chapter) const {
        double seconds = 0;
        for (const TitleCell& cell : Title().cells) {
            if (cell.chapter < chapter) seconds += cell.seconds;
        }
        return seconds;
    }
    double ChapterSeconds(int first, int last) const { return ChapterStart(last + 1) - ChapterStart(first); }

    SeamsGuard seams;
    MessageBoxRecorder recorder;
    std::unique_ptr<TestConvertForm> form;
    int item = -1;
    TempFolder out;
    std::wstring file;  // the file Convert made
};

// The captions' box on the 720x576 picture: the forced caption above, the
// others below; the title's palette is green, the picture grey.
constexpr int kBoxX = 360, kForcedY = 130, kCaptionY = 430;
constexpr uint32_t kGreen = 0x30C050, kGrey = 0x808080;
// How near a chapter range's sound comes to the chapters' length: the
// output is cut at it; its sound starts with the first sound packet from
// the first picture on, up to one packet late (2 KB of the discs' 448 kb/s
// AC-3: 37 ms), and ends within an encoded frame (MP3: 24 ms) of the cut.
constexpr double kCutSlack = 0.07;

TEST_F(ChoicesWindowTest, ListsShowTheTitlesChoiceAfterTheirLabels) {
    ReadDisc("captions");
    EXPECT_EQ(Texts(form->AudioComboBox), std::vector<std::wstring>{L"English (AC-3, 2.0)"});
    EXPECT_EQ(Texts(form->SubtitlesComboBox),
              (std::vector<std::wstring>{L"None", L"Forced captions only (English)", L"English", L"German"}));
    EXPECT_EQ(form->SubtitlesComboBox.ItemIndex(), 1) << "forced captions by default";
    EXPECT_EQ(Texts(form->FirstChapterComboBox), (std::vector<std::wstring>{L"1", L"2", L"3", L"4"}));
    EXPECT_EQ(form->FirstChapterComboBox.ItemIndex(), 0);
    EXPECT_EQ(form->LastChapterComboBox.ItemIndex(), 3);
    EXPECT_TRUE(form->SubtitlesComboBox.Enabled());
    EXPECT_FALSE(form->AngleComboBox.Enabled()) << "one angle";

    // Each label right before its list; the tab order runs from the clip
    // list and Preview through the lists to the formats.
    const std::pair<TStaticText*, TComboBox*> labelled[] = {
        {&form->AudioLabel, &form->AudioComboBox}, {&form->SubtitlesLabel, &form->SubtitlesComboBox},
        {&form->ChaptersLabel, &form->FirstChapterComboBox}, {&form->ChapterToLabel, &form->LastChapterComboBox},
        {&form->AngleLabel, &form->AngleComboBox}};
    for (const auto& [label, list] : labelled) {
        EXPECT_EQ(::GetWindow(label->Handle(), GW_HWNDNEXT), list->Handle()) << ToUtf8(label->Caption());
    }
    EXPECT_EQ(form->AudioLabel.Caption(), L"&Audio:");
    // Alt and a label's underlined letter move to its list.
    ::SetFocus(form->VideoComboBox.Handle());
    ::PostMessageW(form->VideoComboBox.Handle(), WM_SYSCHAR, L's', 1 << 29);
    Pump();
    EXPECT_EQ(::GetFocus(), form->SubtitlesComboBox.Handle());
    std::vector<HWND> order;
    HWND at = form->VideoComboBox.Handle();
    for (int i = 0; i < 7; ++i) order.push_back(at = ::GetNextDlgTabItem(form->Handle(), at, FALSE));
    const std::vector<HWND> expected = {form->PreviewButton.Handle(),        form->AudioComboBox.Handle(),
                                        form->SubtitlesComboBox.Handle(),    form->FirstChapterComboBox.Handle(),
                                        form->LastChapterComboBox.Handle(),  form->FormatRadioGroup.ItemHandle(0),
                                        form->ConvertButton.Handle()};
    EXPECT_EQ(::GetParent(order[5]), form->FormatRadioGroup.Handle());
    EXPECT_EQ(std::vector<HWND>(order.begin(), order.begin() + 5),
              std::vector<HWND>(expected.begin(), expected.begin() + 5));

    // A range turned round follows the list just changed.
    Pick(form->FirstChapterComboBox, 2);
    Pick(form->LastChapterComboBox, 1);
    EXPECT_EQ(Choice().firstChapter, 2);
    EXPECT_EQ(Choice().lastChapter, 2);
    EXPECT_EQ(form->FirstChapterComboBox.ItemIndex(), 1);
    PickText(form->SubtitlesComboBox, L"German");
    EXPECT_EQ(Choice().subtitles, 1);

    // A clip: nothing to choose. Back on the title, its choice is kept.
    Pick(form->VideoComboBox, 0);
    EXPECT_FALSE(form->AudioComboBox.Enabled());
    EXPECT_FALSE(form->SubtitlesComboBox.Enabled());
    EXPECT_EQ(form->SubtitlesComboBox.Items.Count(), 0);
    Pick(form->VideoComboBox, item);
    EXPECT_TRUE(form->SubtitlesComboBox.Enabled());
    EXPECT_EQ(form->SubtitlesComboBox.Items[form->SubtitlesComboBox.ItemIndex()], L"German");
    EXPECT_EQ(form->FirstChapterComboBox.ItemIndex(), 1);

    // Two angles: the list opens.
    ReadDisc("angles");
    EXPECT_TRUE(form->AngleComboBox.Enabled());
    EXPECT_EQ(Texts(form->AngleComboBox), (std::vector<std::wstring>{L"1", L"2"}));
}

TEST_F(ChoicesWindowTest, PreviewCommandAndNameFollowTheChoice) {
    ReadDisc("captions");
    const std::wstring player = QuoteArgument(BinDir() + L"ffplay.exe"), disc = L" \"G:\\\\\"";
    struct Case {
        const wchar_t* subtitles;
        int first, last;
        const wchar_t* options;
        const wchar_t* name;
    };
    const Case cases[] = {
        {L"Forced captions only (English)", 1, 4, L" -title 1 -ast 0x80 -sst 0x20 -forced", L"TESTDISC Title 01"},
        {L"German", 1, 4, L" -title 1 -ast 0x80 -sst 0x21", L"TESTDISC Title 01"},
        {L"None", 3, 4, L" -title 1 -ast 0x80 -chapter 3", L"TESTDISC Title 01 chapters 3-4"},
        {L"English", 2, 2, L" -title 1 -ast 0x80 -sst 0x20 -chapter 2", L"TESTDISC Title 01 chapter 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.options));
        PickText(form->SubtitlesComboBox, c.subtitles);
        Pick(form->FirstChapterComboBox, c.first - 1);
        Pick(form->LastChapterComboBox, c.last - 1);
        EXPECT_EQ(form->PreviewCommand(item), player + c.options + disc);
        EXPECT_EQ(OutputFileFor(form->RequestFor(item, out.Path())), out.Path() + c.name + L"(divx).avi");
    }
    ReadDisc("angles");
    Pick(form->AngleComboBox, 1);
    EXPECT_EQ(Choice().angle, 2);
    EXPECT_EQ(form->PreviewCommand(item), player + L" -title 1 -ast 0x80 -angle 2" + disc);
}

// The default, on chapters 1 and 2 into an .mp4: the forced caption is
// burned, the normal one of the same stream is not; the file has the two
// chapters' marks.
TEST_F(ChoicesWindowTest, DefaultBurnsTheForcedCaptionAndMarksTheChapters) {
    ReadDisc("captions");
    Pick(form->LastChapterComboBox, 1);
    ASSERT_TRUE(Convert(1)) << (recorder.boxes.empty() ? "" : ToUtf8(recorder.boxes[0].text));
    EXPECT_EQ(file, out.Path() + L"TESTDISC Title 01 chapters 1-2.mp4");
    EXPECT_NEAR(VideoSeconds(file), ChapterSeconds(1, 2), 0.2);
    EXPECT_PRED2(Near, Pixel(file, 2.0, kBoxX, kForcedY), kGreen);
    EXPECT_PRED2(Near, Pixel(file, 6.0, kBoxX, kCaptionY), kGrey);
    const std::string text = Describe(file);
    EXPECT_NE(text.find("Chapter #0:0: start 0.000000"), std::string::npos) << text;
    EXPECT_NE(text.find("Chapter 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Chapter 2"), std::string::npos) << text;
    EXPECT_FALSE(FileExists(ChaptersFileFor(output::WorkingPath(file, 0)))) << "the marks' file is gone";
}

// All captions of a stream, chapter 2 alone into an .avi: that chapter's
// length, its caption in the IFO's colours, and no chapter marks (the
// container keeps none).
TEST_F(ChoicesWindowTest, AChosenStreamBurnsItsCaptionsInTheTitlesColours) {
    ReadDisc("captions");
    PickText(form->SubtitlesComboBox, L"English");
    Pick(form->FirstChapterComboBox, 1);
    Pick(form->LastChapterComboBox, 1);
    ASSERT_TRUE(Convert(0)) << (recorder.boxes.empty() ? "" : ToUtf8(recorder.boxes[0].text));
    EXPECT_NEAR(VideoSeconds(file), ChapterSeconds(2, 2), 0.2);
    EXPECT_NEAR(SoundSeconds(file), ChapterSeconds(2, 2), kCutSlack) << "the sound ends with the chapter";
    const long caption = Pixel(file, 6.0 - ChapterStart(2), kBoxX, kCaptionY);
    EXPECT_PRED2(Near, caption, Title().palette[0]);
    EXPECT_PRED2(Near, caption, kGreen);
    EXPECT_EQ(Describe(file).find("Chapter #"), std::string::npos);
}

// The German stream's only caption comes 61 s in: it is burned all the
// same, in the Song PSP row's 480x272 frame at its place.
TEST_F(ChoicesWindowTest, ALateFirstCaptionIsBurned) {
    ReadDisc("captions");
    PickText(form->SubtitlesComboBox, L"German");
    ASSERT_TRUE(Convert(7)) << (recorder.boxes.empty() ? "" : ToUtf8(recorder.boxes[0].text));
    const int x = 240, y = kCaptionY * 272 / 576;
    EXPECT_PRED2(Near, Pixel(file, 62.5, x, y), kGreen);
    EXPECT_PRED2(Near, Pixel(file, 30.0, x, y), kGrey);
}

// A letterboxed 16:9 title: the English track's forced captions are the
// stream the disc marks so, numbered as a wide screen shows it (0x21), and
// burned whole; its one caption lies in the bottom bar, which the crop
// drops, and is moved up into the picture. The other stream's forced
// caption (0x20, whose number the 4:3 field gives both) is not burned. The
// default follows the sound track both ways.
TEST_F(ChoicesWindowTest, AWidescreenTitlesCaptionInTheBarIsBurnedWhole) {
    ReadDisc("widescreen");
    EXPECT_EQ(Choice().subtitles, TitleChoice::kForcedCaptions);
    Pick(form->AudioComboBox, 1);
    EXPECT_EQ(Choice().subtitles, TitleChoice::kNoSubtitles) << "German has no captions";
    Pick(form->AudioComboBox, 0);
    EXPECT_EQ(Choice().subtitles, TitleChoice::kForcedCaptions) << "English's again";
    EXPECT_EQ(form->SubtitlesComboBox.Items[form->SubtitlesComboBox.ItemIndex()], L"Forced captions only (English)");
    EXPECT_EQ(form->PreviewCommand(item),
              QuoteArgument(BinDir() + L"ffplay.exe") + L" -title 1 -ast 0x80 -sst 0x21 \"G:\\\\\"");
    ASSERT_TRUE(Convert(0)) << (recorder.boxes.empty() ? "" : ToUtf8(recorder.boxes[0].text));
    const std::string text = Describe(file);
    const size_t size = text.find(", 720x");
    ASSERT_NE(size, std::string::npos) << text;
    const int height = std::atoi(text.c_str() + size + 6);
    EXPECT_LE(height, 506 - 70) << "the bars are cropped";
    // The box's fill from 4 rows below its top to 4 above its bottom, which
    // lies on the picture's last row.
    constexpr uint32_t kYellow = 0xFFFF00;
    EXPECT_PRED2(Near, Pixel(file, 2.0, 360, height - 8), kYellow);
    EXPECT_PRED2(Near, Pixel(file, 2.0, 360, height - 33), kYellow);
    EXPECT_PRED2(Near, Pixel(file, 2.0, 360, 170 - (576 - height) / 2), kGrey);
    EXPECT_PRED2(Near, Pixel(file, 5.0, 360, height - 20), kGrey) << "the caption ends at 3 s";
}

// MP3 takes the chosen sound track (French, 880 Hz) and the chapter range,
// with its mark.
TEST_F(ChoicesWindowTest, Mp3TakesTheChosenTrackAndChapters) {
    ReadDisc("languages");
    Pick(form->AudioComboBox, 1);
    ASSERT_EQ(form->AudioComboBox.Items[1], L"French (AC-3, 5.1)");
    Pick(form->FirstChapterComboBox, 1);
    ASSERT_TRUE(Convert(8)) << (recorder.boxes.empty() ? "" : ToUtf8(recorder.boxes[0].text));
    EXPECT_NEAR(SoundSeconds(file), ChapterSeconds(2, 2), kCutSlack);
    EXPECT_NEAR(ToneFrequency(ReadBytes(out.Path() + L"a.raw"), 8000), 880, 880 * 0.03);
    const std::string text = Describe(file);
    EXPECT_NE(text.find("Chapter 2"), std::string::npos) << text;
}

}  // namespace
