// The player's pure routines: the picture's shape and place, the sound
// track it plays, its timeline, and its command line.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Launcher.h"
#include "PlayerRoutines.h"
#include "Text.h"

using namespace player;

namespace {

TEST(PlayerRoutines, DisplayAspectFromPictureSizeAndPixelShape) {
    struct Case {
        int width, height;
        Ratio shape, aspect;
    } cases[] = {
        {720, 576, {16, 15}, {4, 3}},     {720, 576, {64, 45}, {16, 9}}, {720, 480, {32, 27}, {16, 9}},
        {1440, 1080, {4, 3}, {16, 9}},    {352, 288, {0, 1}, {11, 9}},   {704, 480, {10, 11}, {4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Ratio aspect = DisplayAspect(c.width, c.height, c.shape);
        EXPECT_EQ(aspect.num, c.aspect.num);
        EXPECT_EQ(aspect.den, c.aspect.den);
    }
}

// The track asked for by its program stream id, else the one the converter
// takes: the most channels, the first of those.
TEST(PlayerRoutines, ChooseSoundTrack) {
    const std::vector<SoundTrack> disc = {{0x80, 2}, {0x81, 6}, {0x82, 6}, {0xA0, 2}};
    struct Case {
        std::vector<SoundTrack> tracks;
        int asked, chosen;
    } cases[] = {
        {disc, -1, 1}, {disc, 0x80, 0}, {disc, 0x82, 2}, {disc, 0xA0, 3}, {disc, 0x88, -1},
        {{{0x1C0, 2}, {0x80, 2}}, -1, 0}, {{}, -1, -1}, {{}, 0x80, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(ChooseSoundTrack(c.tracks, c.asked), c.chosen);
    }
}

// One timeline across a title whose timestamps start afresh: a jump back,
// or one of more than ten seconds, moves the rest to go on from where the
// stream was; smaller gaps and the streams' own interleaving stay.
TEST(PlayerRoutines, TimestampMenderJoinsRestartedTimestamps) {
    struct Packet {
        int stream;
        long long dts, duration, offset;  // microseconds
    };
    const long long s = 1000000;
    const std::vector<Packet> packets = {
        {0, 600 * s, 40000, 0},                    // picture
        {1, 600 * s - 20000, 32000, 0},            // sound a little ahead of it
        {0, 600 * s + 40000, 40000, 0},
        {0, 600 * s + 580000, 40000, 0},           // half a second missing: kept
        {1, 600 * s + 500000, 32000, 0},
        {0, 0, 40000, 600 * s + 620000},           // starts afresh: goes on from 600.62 s
        {1, 10000, 32000, 600 * s + 620000},       // sound follows with the same offset
        {0, 40000, 40000, 600 * s + 620000},
        {0, 40000 + 30 * s, 40000, 600 * s + 620000 - 30 * s + 40000},  // 30 s ahead: a break too
        {0, 80000 + 30 * s, 40000, 600 * s + 620000 - 30 * s + 40000},
    };
    TimestampMender mender;
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        const Packet& p = packets[i];
        EXPECT_EQ(mender.Mend(p.stream, p.dts, p.duration), p.offset);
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
    const std::wstring player = L"C:\\Program Files\\Korvane\\ffplay.exe";
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(ToUtf8(path));
        std::vector<std::wstring> args = SplitCommandLine(QuoteArgument(player) + L" " + QuoteArgument(path));
        ASSERT_EQ(args.size(), 2u);
        EXPECT_EQ(args[0], player);
        EXPECT_EQ(args[1], path);
    }

    // Korvane's own command lines, and the window's caption from them.
    std::vector<std::wstring> args = SplitCommandLine(L"\"C:\\Tools\\ffplay.exe\" \"D:\\VIDEO_TS\\VTS_01_1.VOB\"");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], L"C:\\Tools\\ffplay.exe");
    PlayRequest request;
    std::wstring error;
    ASSERT_TRUE(ReadPlayRequest(args, request, error));
    EXPECT_EQ(WindowTitle(request, false), L"VTS_01_1.VOB - Korvane player");
    ASSERT_TRUE(ReadPlayRequest(SplitCommandLine(L"ffplay.exe -title 2 \"D:\\\\\""), request, error));
    EXPECT_EQ(WindowTitle(request, true), L"DVD title (paused) - Korvane player");
}

}  // namespace
