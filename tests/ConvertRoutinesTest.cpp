// The conversion's pure routines, and the stand-in converter the later
// tests start in place of the real one.
#include <gtest/gtest.h>
#include <windows.h>

#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "Handle.h"
#include "Processes.h"
#include "TestSupport.h"

namespace {

// ---------------------------------------------------------------------------
// Command lines.

TEST(ConvertRoutines, EncodeCommandOfEveryFormat) {
    // Written out by hand and checked against ProbeCommand first, because the expected encode
    // commands below begin with the same text.
    const std::wstring probe = LR"("C:\Tools\ffmpeg.exe" -i "D:\VIDEO_TS\VTS_01_1.VOB")";
    ASSERT_EQ(probe, ProbeCommand(LR"(C:\Tools\)", LR"(D:\VIDEO_TS\VTS_01_1.VOB)"));

    struct Case {
        const wchar_t* label;
        const wchar_t* suffix;
        const wchar_t* arguments;  // between the source and the output
    };
    // The place in this table is the row number given to EncodeCommand. The source bitrate is 6000
    // throughout, and a quarter of it gives the 1500k seen in the rows that follow the source.
    const Case cases[kOutputFormatCount] = {
        {L"DivX", L"(divx).avi",
         L" -y -vtag DIVX -f avi -vcodec mpeg4 -b 1500k  -acodec libmp3lame -ab 128000 -ar 48000 -ac 2 "},
        {L"MPEG4", L".mp4", L" -y -vcodec mpeg4 -b 1500k  -ab 128000 -ar 48000 -ac 2 "},
        {L"Xvid", L"(xvid).avi",
         L" -y -vtag XVID -f avi -vcodec mpeg4 -b 1500k  -acodec libmp3lame -ab 128000 -ar 48000 -ac 2 "},
        {L"H.264/AVC", L"(h264).mp4", L" -y -b 1500k  -ab 160000 -ar 48000 -ac 2 "},
        {L"WMV", L".wmv", L" -y -vcodec wmv2 -b 1500k  -acodec wmav2 -ab 64000 -ar 48000 -ac 2 "},
        {L"QuickTime MOV", L".mov", L" -y -vcodec mpeg4 -b 1500k  -acodec libmp3lame -ab 128000 -ar 48000 -ac 2 "},
        {L"Flash Video", L".flv", L" -y -f flv -vcodec flv -b 128k -acodec libmp3lame -ac 2 -ar 44100 "},
        // With nothing known of the picture it fills the PSP's frame.
        {L"Song PSP", L"(psp).mp4",
         L" -vf scale=480:272,setsar=1 -y -f psp -vcodec mpeg4 -b 1500k  -acodec libmp3lame -ar 44100 -ab 56k -ac 2 "},
        {L"MP3 (audio only)", L".mp3", L" -y -acodec libmp3lame -ab 128000 -ar 48000 -ac 2 "},
        // A clip into a file that keeps it whole: its picture and every
        // sound track, copied; the picture at the quality's rate factor.
        {L"MKV (H.264)", L"(h264).mkv", L" -map 0:v:0 -map 0:a? -c:a copy -y -c:v libx264 -crf 20 "},
        {L"MKV (H.265)", L"(h265).mkv",
         L" -map 0:v:0 -map 0:a? -c:a copy -y -c:v libx265 -crf 20 -x265-params log-level=error "},
        {L"MKV (copy)", L".mkv", L" -map 0:v:0 -map 0:a? -c:a copy -y -c:v copy "},
    };
    // The copy's packets without times of their own are timed (before the input).
    const std::wstring copyProbe = LR"("C:\Tools\ffmpeg.exe" -fflags +genpts -i "D:\VIDEO_TS\VTS_01_1.VOB")";
    for (int i = 0; i < kOutputFormatCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::wstring(cases[i].label), kOutputFormats[i].label);
        EXPECT_EQ(std::wstring(cases[i].suffix), kOutputFormats[i].suffix);
        // An expected command is the program with its source, the row's arguments and the quoted
        // output. Only row 11 starts differently, since the packet timing option has to stand
        // before the input it applies to.
        EXPECT_EQ((i == 11 ? copyProbe : probe) + cases[i].arguments + LR"("E:\out")",
                  EncodeCommand(i, LR"(C:\Tools\)", LR"(D:\VIDEO_TS\VTS_01_1.VOB)", LR"(E:\out)", L"6000"));
    }

    // The source bitrate sets only the video bitrate; rows without one ignore it.
    EXPECT_EQ(probe + L" -vf scale=480:272,setsar=1 -y -f psp -vcodec mpeg4 -b 800k  -acodec libmp3lame -ar 44100 -ab 56k -ac 2 "
                      LR"("E:\out")",
              EncodeCommand(7, LR"(C:\Tools\)", LR"(D:\VIDEO_TS\VTS_01_1.VOB)", LR"(E:\out)", L"abc"));
    // Row 8 has no picture, so a known and an unknown source bitrate must give the same command.
    EXPECT_EQ(EncodeCommand(8, L"C:\\", L"a", L"b", L"6000"), EncodeCommand(8, L"C:\\", L"a", L"b", L""));
    // A row number just outside the table, at either end, gives an empty command.
    EXPECT_EQ(L"", EncodeCommand(-1, L"C:\\", L"a", L"b", L"6000"));
    EXPECT_EQ(L"", EncodeCommand(kOutputFormatCount, L"C:\\", L"a", L"b", L"6000"));
    // The quality chooses the rate factor of the rows that take one.
    const struct {
        int row;
        Quality quality;
        // The blanks at both ends make the search match the whole option, so -crf 18 could not be
        // found inside a longer number.
        const wchar_t* factor;
    } qualities[] = {{9, Quality::High, L" -crf 18 "},  {9, Quality::Small, L" -crf 23 "},
                     {10, Quality::High, L" -crf 18 "}, {10, Quality::Small, L" -crf 24 "},
                     {0, Quality::Small, L" -b 1500k "}, {11, Quality::Small, L" -c:v copy "}};
    // Rows 9 and 10 follow the quality, each with its own factor for Small: 23 and 24. Rows 0 and
    // 11 have no rate factor and must keep their usual options.
    for (const auto& q : qualities) {
        EXPECT_NE(EncodeCommand(q.row, L"C:\\", L"a", L"b", L"6000", picture::PictureDecision(), false, q.quality)
                      .find(q.factor),
                  std::wstring::npos)
            << q.row;
    }

    // A mono source: the H.264/AVC row's sound gets a bitrate of its own,
    // still in stereo; every other row's command is the same as for stereo.
    for (int i = 0; i < kOutputFormatCount; ++i) {
        SCOPED_TRACE(i);
        const std::wstring mono =
            EncodeCommand(i, LR"(C:\Tools\)", L"a", L"b", L"6000", picture::PictureDecision(), true);
        // Without the last arguments the command is the one for stereo sound, which serves as the
        // base of the comparison.
        std::wstring expected = EncodeCommand(i, LR"(C:\Tools\)", L"a", L"b", L"6000");
        // The ten characters of "-ab 160000" give way to the lower bitrate. The -ac 2 behind them
        // stays, so the mono source still becomes stereo.
        if (i == 3) expected.replace(expected.find(L"-ab 160000"), 10, L"-ab 96000");
        EXPECT_EQ(expected, mono);
    }
}

// The command line's format names: a row's label or its short name, in
// any case.
TEST(ConvertRoutines, FormatsByName) {
    // Row 9 answers to plain mkv although rows 10 and 11 have the same ending. The endings mp4 and
    // avi, also shared by several rows, name none of them and give -1, as the empty name does.
    const struct {
        const wchar_t* name;
        int row;
    } cases[] = {
        {L"divx", 0},        {L"DivX", 0}, {L"MPEG4", 1},    {L"xvid", 2},          {L"h264", 3},
        {L"H.264/AVC", 3},   {L"wmv", 4},  {L"mov", 5},      {L"QuickTime MOV", 5}, {L"flv", 6},
        {L"flash video", 6}, {L"psp", 7},  {L"Song PSP", 7}, {L"mp3", 8},           {L"MP3 (audio only)", 8},
        {L"mkv", 9},         {L"MKV (H.264)", 9}, {L"mkv-h265", 10}, {L"mkv-copy", 11}, {L"MKV (copy)", 11},
        {L"mp4", -1},        {L"", -1},    {L"avi", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.row, FindFormat(c.name)) << ToUtf8(c.name);
}

// The guide's table of the formats says what the rows make: the ending,
// the sound's codec, bitrate and sampling rate; and all sound is stereo.
TEST(ConvertRoutines, TheGuidesFormatTableAgreesWithTheRows) {
    const std::string guide = ReadBytes(WinePath(std::string(KORVANE_SOURCE_DIR) + "/packaging/README.txt"));
    const size_t table = guide.find("The output formats\n");
    ASSERT_NE(table, std::string::npos);
    // Only the table's own section is searched, so the same words elsewhere in the guide cannot
    // satisfy a check.
    const std::string text = guide.substr(table, guide.find("Titles and clips", table) - table);
    EXPECT_NE(text.find("all sound is stereo,"), std::string::npos);
    for (const OutputFormat& row : kOutputFormats) {
        // The label is cut at its bracket to match the guide. One without a bracket stays whole,
        // because find then returns npos: "Song PSP" keeps both words.
        std::string label = ToUtf8(row.label);
        // The MKV rows keep their whole labels, the others their first word.
        if (!row.KeepsTracks()) label = label.substr(0, label.find(" ("));
        SCOPED_TRACE(label);
        // The row's line and the lines that go on with it.
        const size_t at = text.find("\n  " + label + " ");
        ASSERT_NE(at, std::string::npos);
        // The match begins at the line break before the row, so the search for the row's end
        // starts one further on. A following line indented by at least five blanks belongs to the
        // same row, while a new row is indented by two.
        size_t stop = text.find('\n', at + 1);
        while (stop != std::string::npos && text.compare(stop, 6, "\n     ") == 0) stop = text.find('\n', stop + 1);
        const std::string line = text.substr(at + 1, stop - at - 1);
        // The ending is found first, because the codec is looked for only behind it.
        const size_t ending = line.find(ToUtf8(row.suffix));
        ASSERT_NE(ending, std::string::npos) << line;
        // The two named codecs are tested first. A row with neither either keeps the source's
        // tracks, for which the guide names no codec, or has AAC sound.
        const char* codec = row.soundCodec == SoundCodec::Mp3    ? "MP3"
                            : row.soundCodec == SoundCodec::Wma2 ? "WMA 2"
                            : row.KeepsTracks()                  ? "every sound track"
                                                                 : "AAC";
        // Starting behind the ending keeps the label from passing as the codec: the MP3 row begins
        // with that very word. The ending is ASCII, so its length in wide characters is also its
        // length in bytes.
        const size_t sound = line.find(codec, ending + std::wcslen(row.suffix));
        ASSERT_NE(sound, std::string::npos) << line;
        // Copied tracks keep the bitrate and sampling rate they had, so the guide has no figures
        // to compare for these rows.
        if (row.KeepsTracks()) continue;
        const std::string said = line.substr(sound);
        // A row without a sound bitrate of its own has 0 here, and then no figure is required of
        // the guide.
        if (row.soundKbps > 0) {
            EXPECT_NE(said.find(std::to_string(row.soundKbps) + " kb/s"), std::string::npos) << line;
        }
        if (row.monoSoundKbps > 0) {
            EXPECT_NE(said.find("mono: " + std::to_string(row.monoSoundKbps) + " kb/s"), std::string::npos) << line;
        }
        // The rate is written as the guide has it, in kHz with a decimal only where needed: 48000
        // gives 48, while 44100 leaves a remainder of 100 and gives 44.1.
        std::string rate = std::to_string(row.sampleRate / 1000);
        if (row.sampleRate % 1000 != 0) rate += "." + std::to_string(row.sampleRate % 1000 / 100);
        EXPECT_NE(said.find(rate + " kHz"), std::string::npos) << line;
        EXPECT_EQ(row.channels, 2);
    }
}

// The result is a quarter of the source bitrate, rounded down and never below 800: 3204 gives 801,
// 3203 gives 800, and 2000 would give 500 but is raised. Text that is not a whole number, or a
// number too big for 32 bits, counts as unknown and also gives 800.
TEST(ConvertRoutines, VideoBitrate) {
    const struct {
        const wchar_t* source;
        int expected;
    } cases[] = {
        {L"6000", 1500}, {L"3204", 801},  {L"3203", 800},         {L"3200", 800},     {L"2000", 800},
        {L"", 800},      {L"abc", 800},   {L"+6000", 1500},       {L"-8000", 800},    {L"6000 kb/s", 800},
        {L"4003", 1000}, {L"60.5", 800},  {L"2147483647", 536870911}, {L"99999999999", 800},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, VideoBitrate(c.source)) << c.source;
}

// ---------------------------------------------------------------------------
// Output naming.

TEST(ConvertRoutines, NormalizeOutputFolder) {
    // Blanks, tabs and line breaks are trimmed from both ends, and the result ends in one
    // backslash, added only if it is missing. An empty folder stays empty, since a lone backslash
    // would mean the root of the current drive.
    const struct {
        const wchar_t* folder;
        const wchar_t* expected;
    } cases[] = {
        {LR"(E:\Out)", LR"(E:\Out\)"},           {LR"(E:\Out\)", LR"(E:\Out\)"}, {LR"(E:\)", LR"(E:\)"},
        {L" \t E:\\Out \r\n", LR"(E:\Out\)"},    {L"E:", LR"(E:\)"},             {L"", L""},
        {L" \t ", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(std::wstring(c.expected), NormalizeOutputFolder(c.folder)) << c.folder;
}

// Only the last extension is dropped, so A.VOB.VOB keeps its first one, and a name without any
// stays whole. Counter 0 adds nothing; from 1 on the counter is put between the name and the
// ending.
TEST(ConvertRoutines, OutputCandidateName) {
    const struct {
        const wchar_t* clip;
        const wchar_t* suffix;
        int n;
        const wchar_t* expected;
    } cases[] = {
        {L"VTS_01_1.VOB", L"(divx).avi", 0, L"VTS_01_1(divx).avi"},
        {L"VTS_01_1.VOB", L"(divx).avi", 1, L"VTS_01_1(1)(divx).avi"},
        {L"VTS_01_1.VOB", L".wmv", 1, L"VTS_01_1(1).wmv"},
        {L"VTS_01_1.VOB", L".mp3", 12, L"VTS_01_1(12).mp3"},
        {L"A.VOB.VOB", L"(divx).avi", 0, L"A.VOB(divx).avi"},
        {L"A.vob.VOB", L"(divx).avi", 0, L"A.vob(divx).avi"},
        {L"TITLE", L".mp4", 0, L"TITLE.mp4"},
        {L"TITLE", L".mp4", 2, L"TITLE(2).mp4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.expected), OutputCandidateName(c.clip, c.suffix, c.n)) << c.clip << L" " << c.n;
}

// A folder with the first two DivX names taken by files and the third by a folder.
class ConvertRoutinesFiles : public ::testing::Test {
protected:
    // The names are those of counters 0, 1 and 2 for the clip VTS_01_1 in the DivX row.
    void SetUp() override {
        ASSERT_TRUE(WriteBytes(dir_.Path() + L"VTS_01_1(divx).avi", "x"));
        ASSERT_TRUE(WriteBytes(dir_.Path() + L"VTS_01_1(1)(divx).avi", "x"));
        ASSERT_TRUE(::CreateDirectoryW((dir_.Path() + L"VTS_01_1(2)(divx).avi").c_str(), nullptr));
    }
    TempFolder dir_;
};

// Only files take a name: counter 2 is returned although a folder has it. The clip's own folder is
// cut off first, and a bare drive such as "D:" counts as one. Other endings are free from the
// start.
TEST_F(ConvertRoutinesFiles, FirstFreeOutputPath) {
    const std::wstring& folder = dir_.Path();
    const struct {
        const wchar_t* clipPath;
        const wchar_t* suffix;
        // The last counter that may be tried, itself included: with 2 the third name is still
        // reached, with 1 both names are taken and the result is empty.
        int maxCounter;
        const wchar_t* expected;  // file name in the folder, empty for none
    } cases[] = {
        {LR"(D:\VIDEO_TS\VTS_01_1.VOB)", L"(divx).avi", 100000, L"VTS_01_1(2)(divx).avi"},
        {LR"(D:VTS_01_1.VOB)", L"(divx).avi", 100000, L"VTS_01_1(2)(divx).avi"},
        {LR"(D:\VIDEO_TS\VTS_01_1.VOB)", L".wmv", 100000, L"VTS_01_1.wmv"},
        {LR"(D:\VIDEO_TS\VTS_01_1.VOB)", L"(divx).avi", 2, L"VTS_01_1(2)(divx).avi"},
        {LR"(D:\VIDEO_TS\VTS_01_1.VOB)", L"(divx).avi", 1, L""},
    };
    for (const auto& c : cases) {
        // An empty expectation stands for an empty path, not for the bare folder.
        const std::wstring expected = *c.expected ? folder + c.expected : std::wstring();
        EXPECT_EQ(expected, FirstFreeOutputPath(folder, c.clipPath, c.suffix, c.maxCounter))
            << c.clipPath << L" " << c.suffix << L" " << c.maxCounter;
    }
}

TEST_F(ConvertRoutinesFiles, FileAndFolderQueries) {
    const std::wstring file = dir_.Path() + L"VTS_01_1(divx).avi";
    const std::wstring folder = dir_.Path() + L"VTS_01_1(2)(divx).avi";
    const std::wstring missing = dir_.Path() + L"VTS_01_1(3)(divx).avi";
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_FALSE(FileExists(folder));
    EXPECT_TRUE(DirectoryExists(folder));
    EXPECT_FALSE(FileExists(missing));
    EXPECT_FALSE(DirectoryExists(missing));
    // A folder and a missing file both have size 0, so the size alone does not show that a file
    // exists.
    EXPECT_EQ(0u, FileSizeOf(folder));
    EXPECT_EQ(0u, FileSizeOf(missing));

    // A big output the converter still holds open without sharing: the size
    // needs all 64 bits and comes without opening the file.
    const std::wstring big = dir_.Path() + L"big.avi";
    // Share mode 0 refuses others an open for reading or writing, so a size query that had to open
    // the file for its data would fail.
    OwnedHandle held(::CreateFileW(big.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    // This is 5368709123. Its low 32 bits alone would read as 1073741827, so a size cut short
    // cannot pass.
    const uint64_t size = (5ull << 30) + 3;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    // Moving the file pointer and ending the file there gives it its length without writing any
    // data.
    ASSERT_TRUE(::SetFilePointerEx(held.Get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(::SetEndOfFile(held.Get()));
    EXPECT_TRUE(FileExists(big));
    EXPECT_EQ(size, FileSizeOf(big));
}

// ---------------------------------------------------------------------------
// Reading the converter's console text.

TEST(ConvertRoutines, CutValue) {
    // One line as ffmpeg prints it for its input, with both values the conversion needs: the
    // length and the bitrate.
    const wchar_t* probeLine = L"  Duration: 00:45:12.34, start: 0.280000, bitrate: 6000 kb/s\r\n";
    const struct {
        // The value is what lies between the two markers, with the blanks around it removed. It
        // may be empty and still count as found, as in the case with only blanks before kb/s.
        const wchar_t* text;
        const wchar_t* startMarker;
        const wchar_t* endMarker;
        bool found;
        const wchar_t* value;
    } cases[] = {
        {probeLine, L"Duration:", L",", true, L"00:45:12.34"},
        {probeLine, L"bitrate:", L"kb/s", true, L"6000"},
        {probeLine, L"Duration:", L"kb/s", true, L"00:45:12.34, start: 0.280000, bitrate: 6000"},
        {probeLine, L"Duration:", L";", false, L""},
        {probeLine, L"Stream", L",", false, L""},
        // The end marker is searched from the start marker itself, so one
        // inside the start marker leaves nothing between them.
        {probeLine, L"Duration: ", L":", true, L""},
        // Only the first start marker counts.
        {L"time=N/A time=00:00:01.00 bitrate=", L"time=", L" bitrate", true, L"N/A time=00:00:01.00"},
        // An end marker only before the start marker is no end marker.
        {L"kb/s Duration: 1", L"Duration:", L"kb/s", false, L""},
        {L"bitrate: \t kb/s", L"bitrate:", L"kb/s", true, L""},
        // Markers at the text's very ends, longer than the text, or empty.
        {L"a=1;", L"a=", L";", true, L"1"},
        {L"kb/s", L"kb/s ", L"s", false, L""},
        {probeLine, L"", L",", false, L""},
        {probeLine, L"Duration:", L"", false, L""},
    };
    for (const auto& c : cases) {
        std::wstring value;
        const bool found = CutValue(c.text, c.startMarker, c.endMarker, value);
        EXPECT_EQ(c.found, found) << c.startMarker << L" .. " << c.endMarker << L" in " << c.text;
        // The value is compared only after a successful cut; the test does not settle what it
        // holds otherwise.
        if (found) {
            EXPECT_EQ(std::wstring(c.value), value) << c.startMarker << L" .. " << c.endMarker;
        }
    }
}

TEST(ConvertRoutines, NumbersInTheConvertersLines) {
    int64_t value = 0;
    // Blanks between the marker and the number are skipped, and a minus sign belongs to the
    // number.
    EXPECT_TRUE(NumberAfter(L"Multi frame detection: TFF:  12 BFF: -3", L"TFF:", value));
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(NumberAfter(L"Multi frame detection: TFF:  12 BFF: -3", L"BFF:", value));
    EXPECT_EQ(value, -3);
    EXPECT_FALSE(NumberAfter(L"TFF: x", L"TFF:", value));
    EXPECT_FALSE(NumberAfter(L"TFF: 1", L"BFF:", value));
    // The marker starts at 0, so a search from 2 finds only its tail and must fail.
    EXPECT_FALSE(NumberAfter(L"TFF: 1", L"TFF:", value, 2)) << "searched from the given place";
    const std::wstring stream = L"720x576 [SAR 16:15 DAR 4:3], 25 fps, 29.97 tbr";
    // The number is read backwards from the given place, here the blank before the unit, so each
    // rate in the line is found by its own unit.
    EXPECT_DOUBLE_EQ(DecimalBefore(stream, stream.find(L" fps")), 25);
    EXPECT_DOUBLE_EQ(DecimalBefore(stream, stream.find(L" tbr")), 29.97);
    // Two points make no number, so the result is 0, the same as when nothing stands before the
    // place.
    EXPECT_DOUBLE_EQ(DecimalBefore(L"1.2.3 fps", 5), 0);
    EXPECT_DOUBLE_EQ(DecimalBefore(L" fps", 0), 0);

    // Mono is recognised as the word or as "1 channels", with or without more text behind it.
    EXPECT_TRUE(ProbedSoundIsMono(L"  Stream #0:1[0x80]: Audio: ac3, 48000 Hz, mono, fltp, 96 kb/s\r\n"));
    EXPECT_TRUE(ProbedSoundIsMono(L"Stream #0:1: Audio: pcm_s16le, 48000 Hz, 1 channels, s16, 768 kb/s"));
    EXPECT_TRUE(ProbedSoundIsMono(L"Stream #0:1: Audio: mp2, 48000 Hz, mono"));
    EXPECT_FALSE(ProbedSoundIsMono(L"Stream #0:1: Audio: ac3, 48000 Hz, stereo, fltp, 192 kb/s"));
    EXPECT_FALSE(ProbedSoundIsMono(L"Stream #0:0[0x1e0]: Video: mpeg2video (Main), yuv420p, 720x576"))
        << "no sound named";
    // One mono track is not enough: a second track with more channels makes the answer no.
    EXPECT_FALSE(ProbedSoundIsMono(L"Audio: ac3, 48000 Hz, mono, fltp\nAudio: ac3, 48000 Hz, 5.1(side), fltp"));
}

// Hours go up to 23, minutes and seconds to 59, and the fraction is cut off, not rounded:
// 00:45:12.999 is 45 * 60 + 12 = 2712. The fraction may be left out, but a point needs one to
// three digits behind it. Anything else gives 0, which therefore means an unknown length as well
// as an empty clip.
TEST(ConvertRoutines, ReadDurationSeconds) {
    const struct {
        const wchar_t* text;
        unsigned expected;
    } cases[] = {
        {L"00:45:12.34", 2712},    {L"23:59:59.99", 86399},  {L"01:02:03", 3723},     {L" 1 : 2 : 3 . 5  ", 3723},
        {L"00:45:12.999", 2712},   {L"00:00:00.00", 0},      {L"24:00:00.00", 0},     {L"00:60:00.00", 0},
        {L"00:00:60.00", 0},       {L"00:45:12.1000", 0},    {L"00:45:12.", 0},       {L"00:45", 0},
        {L"00:45:12x", 0},         {L"00:45:12,34", 0},      {L"-1:00:00", 0},        {L"N/A", 0},
        {L"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, ReadDurationSeconds(c.text)) << c.text;
}

// The whole text has to be one number, with an optional sign. Both ends of the 64-bit range are
// read exactly, and one step beyond gives 0 instead of the nearest limit.
TEST(ConvertRoutines, ReadWholeNumber) {
    const struct {
        const wchar_t* text;
        long long expected;
    } cases[] = {
        {L"6000", 6000},
        {L"-42", -42},
        {L"+7", 7},
        {L"9223372036854775807", 9223372036854775807LL},
        {L"-9223372036854775808", -9223372036854775807LL - 1},
        {L"9223372036854775808", 0},
        {L"99999999999999999999", 0},
        {L"", 0},
        {L"-", 0},
        {L"12a", 0},
        {L"1 2", 0},
        {L"1.0", 0},
        {L"N/A", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, ReadWholeNumber(c.text)) << c.text;
}

// A type of its own, since two tests go through the same table under different regional settings.
struct TimeCase {
    const wchar_t* text;
    double expected;
};

// The time comes as plain seconds or as a clock: 00:22:36.20 is 22 * 60 + 36.2 = 1356.2. Unlike
// the duration, the hours may pass 23, so 25:00:00.00 gives 90000. Minutes still end at 59, a
// comma is no decimal point, and unreadable or overflowing text gives 0.
const TimeCase kTimeCases[] = {
    {L"1356.20", 1356.2},     {L"00:22:36.20", 1356.2}, {L"25:00:00.00", 90000}, {L" 12.5 ", 12.5},
    {L"1e2", 100},            {L"2.5E-1", 0.25},        {L"+3", 3},              {L"-1.5", -1.5},
    {L".5", 0.5},             {L"7.", 7},               {L"00:00:01", 1},        {L"1356,20", 0},
    {L"00:22:36,20", 0},      {L"12:60:00.00", 0},      {L"1.2.3", 0},           {L"1e", 0},
    {L".", 0},                {L"1e999", 0},            {L"N/A", 0},             {L"", 0},
};

void ExpectTimeCases() {
    for (const auto& c : kTimeCases) EXPECT_DOUBLE_EQ(c.expected, ReadTimeReached(c.text)) << c.text;
}

TEST(ConvertRoutines, ReadTimeReached) { ExpectTimeCases(); }

// Sets the C library's regional setting and puts the plain one back.
class LocaleScope {
public:
    // setlocale returns null for a name the system does not know and then changes nothing, so the
    // test can tell whether it really runs under the setting it asked for.
    explicit LocaleScope(const char* name) : set_(std::setlocale(LC_ALL, name) != nullptr) {}
    // The setting belongs to the whole process, so leaving it changed would affect the tests that
    // run later. "C" is the one every C program starts with.
    ~LocaleScope() { std::setlocale(LC_ALL, "C"); }
    // A copy would reset the setting when it is destroyed, while the first object is still in use.
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    bool Set() const { return set_; }

private:
    bool set_;
};

TEST(ConvertRoutines, ReadTimeReachedIgnoresCommaLocale) {
    LocaleScope german("German_Germany");
    ASSERT_TRUE(german.Set());
    // Without a comma as the decimal point the cases would pass and prove nothing, so the setting
    // is checked first.
    ASSERT_EQ(',', *std::localeconv()->decimal_point);
    ExpectTimeCases();
    EXPECT_EQ(2712u, ReadDurationSeconds(L"00:45:12.34"));
}

// A tie goes to the even neighbour, so 48.5 gives 48 and 49.5 gives 50, and the same holds below
// zero. The last case is still exact: a double of that size can hold the half.
TEST(ConvertRoutines, RoundHalfEven) {
    const struct {
        double value;
        long long expected;
    } cases[] = {
        {48.5, 48}, {49.5, 50}, {12.5, 12}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {0.0, 0},
        {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {7.0, 7}, {1e15 + 0.5, 1000000000000000LL},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, RoundHalfEven(c.value)) << c.value;
}

// The time is first rounded to whole seconds, ties to even, and the percentage is rounded the same
// way: 1.5 of 10 becomes 2 of 10, so 20, and 3 of 8 is 37.5, so 38. A time that rounds to 0 or
// less, or an unknown duration, gives -1 for no progress. A long clip can still give a real 0.
TEST(ConvertRoutines, ProgressPercent) {
    const struct {
        double reached;
        unsigned duration;
        // The cap on the result: 3000 of 2712 stops at 100, and a finished time under a cap of 99
        // stays at 99.
        int maxPercent;
        int expected;
    } cases[] = {
        {1356.20, 2712, 100, 50}, {1.00, 8, 100, 12},   {3.00, 8, 100, 38},    {5.00, 8, 100, 62},
        {0.40, 2712, 100, -1},    {0.5, 10, 100, -1},   {1.5, 10, 100, 20},    {-3.0, 10, 100, -1},
        {5.0, 0, 100, -1},        {3000, 2712, 100, 100}, {2712, 2712, 99, 99}, {1.0, 86399, 100, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ProgressPercent(c.reached, c.duration, c.maxPercent)) << c.reached << " of " << c.duration;
}

TEST(ConvertRoutines, DecodeConsoleText) {
    // A zero byte ends the text even if the given length goes further, so the 12 behind it is
    // dropped.
    EXPECT_EQ(L"frame=", DecodeConsoleText("frame=\0  12", 11));
    // The length limits the text as well, so the bytes need no closing zero.
    EXPECT_EQ(L"fra", DecodeConsoleText("frame=", 3));
    EXPECT_EQ(L"", DecodeConsoleText("\0abc", 4));

    // The same as reading the OEM text into the ANSI code page first.
    const char oem[] = "Caf\x82 a\x85 x";
    // The array's size counts the closing zero, so the calls below take one less.
    char ansi[sizeof oem] = {};
    ASSERT_TRUE(::OemToCharBuffA(oem, ansi, sizeof oem - 1));
    // One wide character is reserved for each byte, which fits an ANSI page with single-byte
    // characters.
    std::wstring viaAnsi(sizeof oem - 1, L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi, sizeof oem - 1, &viaAnsi[0], static_cast<int>(viaAnsi.size()));
    EXPECT_EQ(viaAnsi, DecodeConsoleText(oem, sizeof oem - 1));

    const UINT oemPage = ::GetOEMCP();
    // Bytes 0x82 and 0x85 are the same two accented letters in pages 437 and 850. On other pages
    // only this last check is skipped; the comparison above has already run.
    if (oemPage != 437 && oemPage != 850) GTEST_SKIP() << "OEM code page " << oemPage << " has another 0x82";
    EXPECT_EQ(L"Caf\u00e9 a\u00e0 x", DecodeConsoleText(oem, sizeof oem - 1));
}

// ---------------------------------------------------------------------------
// The stand-in converter, copied as ffmpeg.exe into a program folder.

class FakeConv : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FileExists(StandInTool())) << "build the fakeconv target first";
        ASSERT_TRUE(InstallStandIn(dir_.Path()));
    }
    void Script(const std::string& text) { ASSERT_TRUE(WriteStandInScript(dir_.Path(), text)); }

    TempFolder dir_;
};

TEST_F(FakeConv, RunsTheScriptOfEachPass) {
    Script(
        "# stand-in check\n"
        "[probe]\n"
        "print Input #0, mpeg:\\r\\n\n"
        "eprint P\\0Q\\x82\\\\\\n\n"
        "flood 300\n"
        "eprint E\\n\n"
        "exit 3\n"
        "[encode vts_01_2]\n"
        "  write 0\n"
        "  exit 5\n"
        "[encode]\r\n"
        "status 2 4 0\r\n"
        "write 1234\r\n");
    const std::wstring folder = dir_.Path();
    const std::wstring source1 = L"D:\\Vid\u00e9o\\VTS_01_1.VOB", source2 = L"D:\\Vid\u00e9o\\VTS_01_2.VOB";
    const std::wstring out1 = folder + L"one.avi", out2 = folder + L"two.avi";
    // The commands are kept because the log is compared with them afterwards.
    const std::wstring commands[] = {ProbeCommand(folder, source1), EncodeCommand(0, folder, source1, out1, L"6000"),
                                     EncodeCommand(3, folder, source2, out2, L"6000")};

    const RunResult probe = RunCaptured(commands[0]);
    ASSERT_TRUE(probe.started);
    EXPECT_EQ(3u, probe.exitCode);
    const char headBytes[] = "Input #0, mpeg:\r\nP\0Q\x82\\\n";
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    const std::string head(headBytes, sizeof headBytes - 1);
    // The parts are the printed head, the 300 bytes of the flood and the two bytes of "E\n". Text
    // from print and eprint arrives in one stream, in the order of the script.
    ASSERT_EQ(head.size() + 300 + 2, probe.output.size());
    EXPECT_EQ(head, probe.output.substr(0, head.size()));
    EXPECT_EQ("[mpeg2video @ 0000] warning:", probe.output.substr(head.size(), 28));
    EXPECT_EQ("E\n", probe.output.substr(head.size() + 300));

    const RunResult encode = RunCaptured(commands[1]);
    ASSERT_TRUE(encode.started);
    EXPECT_EQ(0u, encode.exitCode);
    EXPECT_EQ(1234u, FileSizeOf(out1));
    std::vector<double> times;
    // Each status line ends in a carriage return alone, as ffmpeg's do, so the output is cut
    // there. What follows the last one would not be looked at.
    for (size_t begin = 0, end; (end = encode.output.find('\r', begin)) != std::string::npos; begin = end + 1) {
        std::wstring time;
        ASSERT_TRUE(CutValue(FromUtf8(encode.output.substr(begin, end - begin)), L"time=", L" bitrate=", time));
        times.push_back(ReadTimeReached(time));
    }
    // Two seconds in four steps make five lines, because the start at 0 is reported too.
    EXPECT_EQ((std::vector<double>{0, 0.5, 1, 1.5, 2}), times);

    const RunResult narrower = RunCaptured(commands[2]);
    ASSERT_TRUE(narrower.started);
    EXPECT_EQ(5u, narrower.exitCode);
    // The named section prints nothing, so empty output together with exit code 5 shows that the
    // general section did not run as well.
    EXPECT_EQ("", narrower.output);
    // Writing 0 bytes still creates the file. This has to be checked on its own, since a missing
    // file also has size 0.
    EXPECT_TRUE(FileExists(out2));
    EXPECT_EQ(0u, FileSizeOf(out2));

    // The log gets one line for each start, in order, with the command line exactly as it was
    // passed, in UTF-8.
    EXPECT_EQ(FromUtf8(ReadBytes(folder + L"fakeconv.log")),
              commands[0] + L"\r\n" + commands[1] + L"\r\n" + commands[2] + L"\r\n");
}

}  // namespace
