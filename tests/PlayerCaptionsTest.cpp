// The player's captions and chapters on a title of the spu-colours disc
// (scripts/make-discs.sh): the title selected as the player selects it,
// read through the disc reader and decoded in-process.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PlayerDecoding.h"
#include "TestSupport.h"
#include "Text.h"
#include "TitleSource.h"

using namespace player;

namespace {

struct Colour {
    int r, g, b;
};

// Where the disc's captions lie (their centres, on the 720x576 picture) and
// the colours the captions were drawn in before the disc's palette took them.
struct Place {
    int x, y;
    Colour colour;
};
const Place kForcedGreen{360, 100, {0, 255, 0}};
const Place kNormalMagenta{360, 480, {255, 0, 255}};
const Place kOtherYellow{360, 290, {255, 255, 0}};
// The background until 3.5 s, and after, which chapter 2 (from 4 s) shows
// throughout.
const Colour kEarly{0x20, 0x30, 0x80};
const Colour kLate{0x20, 0x80, 0x30};
constexpr double kChapter2Start = 4;

Colour PixelAt(const std::vector<uint8_t>& picture, int width, int x, int y) {
    const uint8_t* p = picture.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {p[2], p[1], p[0]};
}

bool Near(Colour a, Colour b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Text(Colour c) {
    char text[16];
    snprintf(text, sizeof(text), "%02x%02x%02x", c.r & 0xFF, c.g & 0xFF, c.b & 0xFF);
    return text;
}

// Decodes title 1 of the spu-colours disc as the player plays it with these
// options, keeping the pictures due at the times given.
Decoded PlayCaptionsTitle(int captionStreamId, bool forcedOnly, int chapter, const std::vector<double>& times) {
    std::wstring reason;
    if (!SelectTitle(DiscPath("spu-colours"), 1, chapter, 0, reason)) {
        ADD_FAILURE() << ToUtf8(reason);
        return {};
    }
    PlaySource source{L"", &OpenSelectedTitle, captionStreamId, SubtitlePaletteText(*SelectedTitle()), forcedOnly};
    return DecodeWhole(source, -1, true, times);
}

// Each caption shows in the colour the disc's palette gives it (one of the
// title's IFO colours, close to the colour it was drawn in; the decoder's
// own guess would give grey), only while it is due, only the stream asked
// for, and with -forced only the forced one. From chapter 2 the title
// starts 4 s in: its first picture is chapter 2's, and the caption at 5-7 s
// shows 1-3 s after the start.
TEST(PlayerCaptions, BurnsTheChosenStreamInTheDiscsColours) {
    std::vector<DiscTitle> titles = ReadDiscTitles(DiscPath("spu-colours"));
    ASSERT_EQ(titles.size(), 1u);
    ASSERT_EQ(titles[0].subpictures.size(), 2u);
    std::vector<uint32_t> palette(titles[0].palette, titles[0].palette + 16);

    struct Expect {
        double time;
        Place place;
        bool shown;
    };
    struct Case {
        const char* name;
        int stream;
        bool forced;
        int chapter;
        std::vector<Expect> expects;
    };
    const Case cases[] = {
        {"all of stream 0x20", 0x20, false, 0,
         {{0.5, kForcedGreen, false}, {2, kForcedGreen, true}, {2, kOtherYellow, false}, {3.2, kForcedGreen, false},
          {6, kNormalMagenta, true}}},
        {"forced of stream 0x20", 0x20, true, 0, {{2, kForcedGreen, true}, {6, kNormalMagenta, false}}},
        {"stream 0x21", 0x21, false, 0, {{2, kOtherYellow, true}, {2, kForcedGreen, false}}},
        {"no captions", -1, false, 0, {{2, kForcedGreen, false}, {2, kOtherYellow, false}}},
        {"from chapter 2", 0x20, false, 2, {{2, kNormalMagenta, true}, {3.5, kNormalMagenta, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> times = {0};
        for (const Expect& e : c.expects) times.push_back(e.time);
        const Decoded decoded = PlayCaptionsTitle(c.stream, c.forced, c.chapter, times);
        ASSERT_TRUE(decoded.opened) << ToUtf8(decoded.reason);
        ASSERT_EQ(decoded.info.width, 720);
        const double start = c.chapter == 2 ? kChapter2Start : 0;
        ASSERT_FALSE(decoded.snapshots[0].empty());
        const Colour first = PixelAt(decoded.snapshots[0], 720, 50, 50);
        EXPECT_TRUE(Near(first, start > 0 ? kLate : kEarly, 24)) << Text(first);
        for (size_t i = 0; i < c.expects.size(); ++i) {
            const Expect& e = c.expects[i];
            SCOPED_TRACE(testing::Message() << "at " << e.time << " s, caption of " << Text(e.place.colour));
            const std::vector<uint8_t>& picture = decoded.snapshots[i + 1];
            ASSERT_FALSE(picture.empty());
            const Colour seen = PixelAt(picture, 720, e.place.x, e.place.y);
            if (e.shown) {
                EXPECT_TRUE(Near(seen, e.place.colour, 48)) << Text(seen);
                const uint32_t rgb = static_cast<uint32_t>(seen.r << 16 | seen.g << 8 | seen.b);
                EXPECT_NE(std::find(palette.begin(), palette.end(), rgb), palette.end())
                    << Text(seen) << " is none of the IFO's colours";
            } else {
                EXPECT_TRUE(Near(seen, start + e.time > 3.5 ? kLate : kEarly, 24)) << Text(seen);
            }
        }
    }
}

}  // namespace
