// The player's pure routines: reading ffmpeg's description, sizing, and the
// command lines.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Handle.h"
#include "PlayerRoutines.h"
#include "PlayerSamples.h"
#include "TestSupport.h"

using namespace player;

namespace {

TEST(PlayerRoutines, ParseDescriptionReadsSizeAspectRateAndAudio) {
    struct Case {
        const char* text;
        int width, height, aspectNum, aspectDen, rateNum, rateDen;
        bool hasAudio;
        double duration;
    } cases[] = {
        {kPal4x3, 720, 576, 4, 3, 25, 1, true, 6.02},
        {kNtsc16x9, 720, 480, 16, 9, 30000, 1001, true, 6.02},
        {kOutputDiffers, 360, 288, 16, 9, 50, 1, false, 0},
        {kSilent4x3, 720, 576, 4, 3, 25, 1, false, 4.0},
        {kSarOnly, 1440, 1080, 16, 9, 24000, 1001, false, 0},
        {kBare, 352, 288, 11, 9, 25, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<ClipInfo> info = ParseDescription(c.text);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, c.width);
        EXPECT_EQ(info->height, c.height);
        EXPECT_EQ(info->aspect.num, c.aspectNum);
        EXPECT_EQ(info->aspect.den, c.aspectDen);
        EXPECT_EQ(info->rate.num, c.rateNum);
        EXPECT_EQ(info->rate.den, c.rateDen);
        EXPECT_EQ(info->hasAudio, c.hasAudio);
        EXPECT_NEAR(info->durationSeconds, c.duration, 1e-9);
    }
}

TEST(PlayerRoutines, ClipsWithoutPictureHaveNoDescriptionButAReason) {
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {kTextFile, "Invalid data found when processing input"},
        {kAudioOnly, "it has no video stream"},
        {"Z:\\no\\such.vob: No such file or directory\n", "No such file or directory"},
        {"", "the decoder could not read it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(ParseDescription(c.text));
        EXPECT_EQ(FailureReason(c.text), c.reason);
    }
    // Complete with the whole line of the output's video stream, not before.
    const std::string full = kNtsc16x9;
    EXPECT_TRUE(DescriptionComplete(full));
    EXPECT_FALSE(DescriptionComplete(full.substr(0, full.size() - 1)));
    EXPECT_FALSE(DescriptionComplete(full.substr(0, full.find("Output #"))));
    EXPECT_FALSE(DescriptionComplete(kSilent4x3));  // the sound decoder's output has no picture
}

TEST(PlayerRoutines, FrameRatesBecomeExactFractions) {
    struct Case {
        const char* text;
        int num, den;  // 0/x: not a rate
    } cases[] = {
        {"25", 25, 1},       {"29.97", 30000, 1001}, {"23.98", 24000, 1001}, {"59.94", 60000, 1001},
        {"12.50", 25, 2},    {"1k", 1000, 1},        {"0", 0, 1},            {"fps", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ratio r = RateFromText(c.text);
        EXPECT_EQ(r.Valid(), c.num != 0);
        if (c.num != 0) {
            EXPECT_EQ(r.num, c.num);
            EXPECT_EQ(r.den, c.den);
        }
    }
}

// Largest at the aspect ratio, inside, centred: checked as properties so
// that any rounding that keeps them is fine.
TEST(PlayerRoutines, PictureFitsAreaAndWindowFitsWorkArea) {
    struct Case {
        RECT area;
        Ratio aspect;
    } cases[] = {
        {{0, 0, 1280, 1024}, {16, 9}}, {{0, 0, 1280, 1024}, {4, 3}},  {{0, 0, 1920, 1040}, {4, 3}},
        {{0, 0, 1920, 1040}, {16, 9}}, {{120, 30, 1400, 800}, {16, 9}}, {{0, 0, 333, 1000}, {4, 3}},
    };
    const Size frame{16, 39};
    for (const Case& c : cases) {
        const int areaW = c.area.right - c.area.left, areaH = c.area.bottom - c.area.top;
        SCOPED_TRACE(std::to_string(areaW) + "x" + std::to_string(areaH) + " at " + std::to_string(c.aspect.num) +
                     ":" + std::to_string(c.aspect.den));

        RECT pic = LetterboxRect(areaW, areaH, c.aspect);
        int w = pic.right - pic.left, h = pic.bottom - pic.top;
        EXPECT_GE(pic.left, 0);
        EXPECT_GE(pic.top, 0);
        EXPECT_LE(pic.right, areaW);
        EXPECT_LE(pic.bottom, areaH);
        EXPECT_TRUE(w == areaW || h == areaH);
        EXPECT_NEAR(w * c.aspect.den, h * c.aspect.num, std::max(c.aspect.num, c.aspect.den));
        EXPECT_LE(std::abs((areaW - pic.right) - pic.left), 1);
        EXPECT_LE(std::abs((areaH - pic.bottom) - pic.top), 1);

        RECT win = FitWindow(c.area, frame, c.aspect);
        int cw = win.right - win.left - frame.width, ch = win.bottom - win.top - frame.height;
        EXPECT_GE(win.left, c.area.left);
        EXPECT_GE(win.top, c.area.top);
        EXPECT_LE(win.right, c.area.right);
        EXPECT_LE(win.bottom, c.area.bottom);
        EXPECT_TRUE(win.right - win.left == areaW || win.bottom - win.top == areaH);
        EXPECT_NEAR(cw * c.aspect.den, ch * c.aspect.num, std::max(c.aspect.num, c.aspect.den));
        EXPECT_LE(std::abs((c.area.right - win.right) - (win.left - c.area.left)), 1);
    }
}

TEST(PlayerRoutines, CommandLinesCarryPathsIntact) {
    const std::wstring paths[] = {
        L"D:\\VIDEO_TS\\VTS_01_1.VOB", L"C:\\My Videos\\a b.vob", L"C:\\folder with blank\\",
        L"C:\\odd\\say \"hi\"\\x.vob",  L"",                       L"a\\\\b\\\"c d",
    };
    const std::wstring ffmpeg = L"C:\\Program Files\\Korvane\\ffmpeg.exe";
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        std::vector<std::wstring> args = SplitCommandLine(QuoteArgument(ffmpeg) + L" " + QuoteArgument(path));
        ASSERT_EQ(args.size(), 2u);
        EXPECT_EQ(args[0], ffmpeg);
        EXPECT_EQ(args[1], path);

        for (const std::wstring& line : {VideoCommandLine(ffmpeg, path), AudioCommandLine(ffmpeg, path)}) {
            args = SplitCommandLine(line);
            EXPECT_EQ(args[0], ffmpeg);
            auto input = std::find(args.begin(), args.end(), L"-i");
            ASSERT_NE(input, args.end());
            ASSERT_NE(input + 1, args.end());
            EXPECT_EQ(input[1], path);
            EXPECT_EQ(args.back(), L"pipe:1");
        }
    }
    // The decoders' formats are what the player reads from the pipes.
    EXPECT_NE(VideoCommandLine(ffmpeg, L"x").find(L"-f rawvideo -pix_fmt bgra"), std::wstring::npos);
    EXPECT_NE(AudioCommandLine(ffmpeg, L"x").find(L"-ac 2 -ar 48000 -f s16le"), std::wstring::npos);

    // Korvane's own command line, and the window title from it.
    std::vector<std::wstring> args = SplitCommandLine(L"\"C:\\Tools\\ffplay.exe\" \"D:\\VIDEO_TS\\VTS_01_1.VOB\"");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], L"C:\\Tools\\ffplay.exe");
    EXPECT_EQ(args[1], L"D:\\VIDEO_TS\\VTS_01_1.VOB");
    EXPECT_EQ(FolderOf(args[0]), L"C:\\Tools\\");
    EXPECT_EQ(WindowTitle(args[1], false), L"VTS_01_1.VOB - Korvane player");
}

}  // namespace
