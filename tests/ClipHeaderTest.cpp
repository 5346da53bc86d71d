// The clip's description from its first bytes, against made-up sequence
// headers and against the fixture clips, whose decoder descriptions the
// player tests check.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ClipHeader.h"
#include "Input.h"
#include "Processes.h"
#include "TestSupport.h"

using namespace player;

namespace {

// The defaults make a PAL picture: aspect code 2 stands for 4:3 and rate code 3 for 25 frames a
// second. Width and height have 12 bits each in the header, so values above 4095 need the sequence
// extension.
struct HeaderFields {
    int width = 720, height = 576, aspectCode = 2, rateCode = 3;
    bool intraMatrix = false, nonIntraMatrix = false;
};

// A sequence header as an encoder writes it, the matrices filled with a
// byte that holds no start code.
std::vector<uint8_t> SequenceHeader(const HeaderFields& f) {
    // Width and height share the sixth byte, four bits each. For 720 by 576 (0x2D0 and 0x240) the
    // three size bytes are 2D 02 40, and aspect code 2 with rate code 3 gives 23.
    std::vector<uint8_t> b = {0x00, 0x00, 0x01, 0xB3, static_cast<uint8_t>(f.width >> 4),
                              static_cast<uint8_t>(((f.width & 0x0F) << 4) | (f.height >> 8)),
                              static_cast<uint8_t>(f.height & 0xFF),
                              static_cast<uint8_t>((f.aspectCode << 4) | f.rateCode), 0x2E, 0xE0,
                              0x23 /* bit rate, marker, buffer size */, 0x00};
    // The flag for the intra matrix is the second lowest bit of the twelfth byte, so the matrix
    // starts at the lowest bit and runs one bit out of step with the bytes.
    if (f.intraMatrix) {
        b.back() |= 0x02;
        b.insert(b.end(), 64, 0x10);  // the matrix, its last bit in the flag's place
    }
    // This must come after the intra matrix. The flag sits in the last bit written so far: the
    // twelfth byte's when there is no intra matrix, otherwise that of the matrix's 64th byte,
    // where 0x10 leaves a zero.
    if (f.nonIntraMatrix) {
        b.back() |= 0x01;
        b.insert(b.end(), 64, 0x10);
    }
    return b;
}

// An MPEG-2 sequence extension with the size extensions and the frame rate
// factor (n + 1) / (d + 1).
std::vector<uint8_t> SequenceExtension(int widthHigh = 0, int heightHigh = 0, int rateN = 0, int rateD = 0) {
    // Width and height extensions take two bits each (0 to 3), rateN two and rateD five; larger
    // values would spill into neighbouring fields. The width's two bits straddle two bytes:
    // widthHigh 1 leaves 0x8A as it is and sets the top bit of the next byte.
    return {0x00, 0x00, 0x01, 0xB5, 0x14, static_cast<uint8_t>(0x8A | (widthHigh >> 1)),
            static_cast<uint8_t>(((widthHigh & 1) << 7) | (heightHigh << 5)), 0x01, 0x00,
            static_cast<uint8_t>(0x80 | (rateN << 5) | rateD)};
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Besides standing before a header, this pack header serves as the start code that follows one
// without an extension, which marks the stream as MPEG-1.
const std::vector<uint8_t> kPackHeader = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04,
                                          0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};

// A description with this picture size, aspect ratio and frame rate.
void ExpectPicture(const std::optional<ClipInfo>& info, int width, int height, Ratio aspect, Ratio rate) {
    // A fatal failure here leaves only this helper, before the empty optional is read; the
    // caller's loop goes on to its next case.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, width);
    EXPECT_EQ(info->height, height);
    // Numerator and denominator are compared one by one, so an equal ratio in other terms fails:
    // 352 by 288 with square pixels must come out as 11/9.
    EXPECT_EQ(info->aspect.num, aspect.num);
    EXPECT_EQ(info->aspect.den, aspect.den);
    EXPECT_EQ(info->rate.num, rate.num);
    EXPECT_EQ(info->rate.den, rate.den);
}

TEST(ClipHeader, ReadsSizeAspectAndRate) {
    HeaderFields pal;
    HeaderFields ntscWide;
    ntscWide.height = 480;
    ntscWide.aspectCode = 3;
    ntscWide.rateCode = 4;
    ntscWide.intraMatrix = true;
    ntscWide.nonIntraMatrix = true;
    HeaderFields square;
    square.width = 352;
    square.height = 288;
    square.aspectCode = 1;
    HeaderFields cinema = pal;
    cinema.aspectCode = 4;
    HeaderFields doubled = pal;  // 25 fps, doubled by the extension
    // The extension cases follow from the header's values: rateN 1 and rateD 0 give 25 * 2 / 1 =
    // 50 frames a second, and a size extension of 1 adds 1 << 12 = 4096, making 4816 by 4672.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int width, height;
        Ratio aspect, rate;
    } cases[] = {
        {"PAL 4:3 after a pack header", Join({kPackHeader, SequenceHeader(pal), SequenceExtension()}), 720, 576,
         {4, 3}, {25, 1}},
        {"NTSC 16:9 with both matrices", Join({SequenceHeader(ntscWide), SequenceExtension()}), 720, 480, {16, 9},
         {30000, 1001}},
        {"square pixels, MPEG-1", Join({SequenceHeader(square), kPackHeader}), 352, 288, {11, 9}, {25, 1}},
        {"square pixels, MPEG-2", Join({SequenceHeader(square), SequenceExtension()}), 352, 288, {11, 9}, {25, 1}},
        {"2.21:1", Join({SequenceHeader(cinema), SequenceExtension()}), 720, 576, {221, 100}, {25, 1}},
        {"rate extension", Join({SequenceHeader(doubled), SequenceExtension(0, 0, 1, 0)}), 720, 576, {4, 3}, {50, 1}},
        {"size extensions", Join({SequenceHeader(pal), SequenceExtension(1, 1)}), 720 + 4096, 576 + 4096, {4, 3},
         {25, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ClipInfo> info = DescribeFromHeader(c.bytes.data(), c.bytes.size());
        ExpectPicture(info, c.width, c.height, c.aspect, c.rate);
    }
}

TEST(ClipHeader, PassesOverWhatIsNoHeaderAndGivesNothingForHalfOfOne) {
    HeaderFields pal;
    HeaderFields zeroWidth;
    zeroWidth.width = 0;
    HeaderFields badRate;
    // Frame rate codes are defined from 1 to 8 only.
    badRate.rateCode = 9;
    HeaderFields mpeg1Shape;
    // Without an extension, code 3 means a pixel shape in MPEG-1, not the 16:9 picture it means in
    // MPEG-2.
    mpeg1Shape.aspectCode = 3;
    std::vector<uint8_t> noMarker = SequenceHeader(pal);
    // Clears the marker bit between bit rate and buffer size, turning 0x23 into 0x03.
    noMarker[10] &= ~0x20;
    const std::vector<uint8_t> whole = Join({SequenceHeader(pal), SequenceExtension()});

    // A start code that is no header, then the real header.
    for (const auto& decoy : {SequenceHeader(zeroWidth), SequenceHeader(badRate), noMarker}) {
        std::vector<uint8_t> bytes = Join({decoy, whole});
        std::optional<ClipInfo> info = DescribeFromHeader(bytes.data(), bytes.size());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, 720);
        EXPECT_EQ(info->aspect.num, 4);
    }
    // The cuts fall in a 22-byte stream: 9 bytes end inside the 12-byte header, and 21 lack just
    // the byte with the frame rate factor. The text ends right after a start code prefix, with no
    // code byte left to read.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } nothing[] = {
        {"no header", kPackHeader},
        {"cut in the header", std::vector<uint8_t>(whole.begin(), whole.begin() + 9)},
        {"cut before the extension is whole", std::vector<uint8_t>(whole.begin(), whole.end() - 1)},
        {"MPEG-1 with non-square pixels", Join({SequenceHeader(mpeg1Shape), kPackHeader})},
        {"text", {'M', 'P', 'E', 'G', 0, 0, 1}},
    };
    for (const Case& c : nothing) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DescribeFromHeader(c.bytes.data(), c.bytes.size()));
    }
}

// The fixture clips begin as DVD clips do; their first bytes tell what the
// decoder later says about them.
TEST(ClipHeader, FixtureClipsAreDescribedAsTheDecoderDescribesThem) {
    for (const wchar_t* clip : {L"sample-4x3.vob", L"sample-16x9.vob", L"silent-4x3.vob"}) {
        SCOPED_TRACE(std::string(clip, clip + wcslen(clip)));
        // Only the prefix is handed over, so the description cannot draw on anything later in the
        // clip.
        std::string bytes = ReadBytes(FixturesDir() + clip).substr(0, kClipHeaderBytes);
        ASSERT_FALSE(bytes.empty());
        std::optional<ClipInfo> info =
            DescribeFromHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        MediaInput input;
        std::atomic<bool> stop{false};
        std::wstring reason;
        ASSERT_TRUE(input.Open(PlaySource{FixturesDir() + clip, {}}, -1, stop, reason));
        const ClipInfo& decoder = input.Description();
        // The decoder's own description is the expected value, so the fixtures' sizes and rates
        // need no copy here.
        ExpectPicture(info, decoder.width, decoder.height, decoder.aspect, decoder.rate);
    }
}

}  // namespace
