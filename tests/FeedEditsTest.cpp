// The feed's edits of the program stream, on subpicture units and packs
// built here: captions moved into the part of the picture a crop keeps,
// and a later chapter's sound from its first picture on. The converted
// files are checked in ChoicesWindowTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "CaptionPlacement.h"
#include "PartSound.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A 640x436 picture kept of a 720x576 frame: x 40-679, y 70-505.
const FrameArea kKept{40, 70, 640, 436};

// A unit with a caption at x1..x2, y1..y2: its size, the offset of its
// first control sequence, four bytes of pixel data, then two sequences:
// forced start, colours, contrast, display area, pixel data offsets, end;
// and, 2 s later, the end of display.
Bytes Unit(int x1, int x2, int y1, int y2) {
    Bytes unit = {0, 0, 0, 8, 0x11, 0x22, 0x33, 0x44};
    const unsigned char first[] = {0x00,
                                   0x00,
                                   0x00,
                                   0x21,
                                   0x00,
                                   0x03,
                                   0x32,
                                   0x10,
                                   0x04,
                                   0xFF,
                                   0xF0,
                                   0x05,
                                   static_cast<unsigned char>(x1 >> 4),
                                   static_cast<unsigned char>((x1 & 0x0F) << 4 | x2 >> 8),
                                   static_cast<unsigned char>(x2 & 0xFF),
                                   static_cast<unsigned char>(y1 >> 4),
                                   static_cast<unsigned char>((y1 & 0x0F) << 4 | y2 >> 8),
                                   static_cast<unsigned char>(y2 & 0xFF),
                                   0x06,
                                   0x00,
                                   0x04,
                                   0x00,
                                   0x06,
                                   0x01,
                                   0xFF};
    unit.insert(unit.end(), first, first + sizeof first);
    const unsigned char second[] = {0x00, 0xAF, 0x00, 0x21, 0x02, 0xFF};
    unit.insert(unit.end(), second, second + sizeof second);
    unit[1] = static_cast<unsigned char>(unit.size());
    return unit;
}

// The display area a unit built by Unit() holds: x1, x2, y1, y2.
std::vector<int> AreaOf(const Bytes& unit) {
    const unsigned char* p = unit.data() + 8 + 12;
    return {p[0] << 4 | p[1] >> 4, (p[1] & 0x0F) << 8 | p[2], p[3] << 4 | p[4] >> 4, (p[4] & 0x0F) << 8 | p[5]};
}

TEST(CaptionPlacement, AUnitsAreaMovesIntoThePictureKept) {
    const struct {
        const char* what;
        std::vector<int> area, placed;
    } cases[] = {
        {"inside stays", {280, 439, 150, 189}, {280, 439, 150, 189}},
        {"in the bottom bar: up", {280, 439, 520, 559}, {280, 439, 466, 505}},
        {"half in the bar: up", {280, 439, 490, 529}, {280, 439, 466, 505}},
        {"in the top bar: down", {280, 439, 10, 49}, {280, 439, 70, 109}},
        {"past the right edge: left", {600, 759, 150, 189}, {520, 679, 150, 189}},
        {"taller than the picture: from its top", {280, 439, 0, 575}, {280, 439, 70, 645}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes unit = Unit(c.area[0], c.area[1], c.area[2], c.area[3]);
        const Bytes before = unit;
        EXPECT_EQ(PlaceCaptionUnit(unit.data(), unit.size(), kKept), c.area != c.placed);
        EXPECT_EQ(AreaOf(unit), c.placed);
        // Nothing else changes: the forced flag, the colours, the times.
        for (size_t i = 0; i < unit.size(); ++i) {
            if (i < 20 || i >= 26) {
                EXPECT_EQ(unit[i], before[i]) << i;
            }
        }
    }
    // Counted from the kept area, as the cropped picture's soft subtitles
    // are: moved in, then shifted by the area's corner.
    Bytes soft = Unit(280, 439, 520, 559);
    EXPECT_TRUE(PlaceCaptionUnit(soft.data(), soft.size(), kKept, CaptionFrame::Kept));
    EXPECT_EQ(AreaOf(soft), (std::vector<int>{240, 399, 396, 435}));
    Bytes inside = Unit(280, 439, 150, 189);
    EXPECT_TRUE(PlaceCaptionUnit(inside.data(), inside.size(), kKept, CaptionFrame::Kept));
    EXPECT_EQ(AreaOf(inside), (std::vector<int>{240, 399, 80, 119}));
    // Not a whole unit, or no area to keep: left alone.
    Bytes unit = Unit(280, 439, 520, 559);
    EXPECT_FALSE(PlaceCaptionUnit(unit.data(), unit.size() - 1, kKept));
    EXPECT_FALSE(PlaceCaptionUnit(unit.data(), unit.size(), FrameArea{}));
    EXPECT_EQ(AreaOf(unit), (std::vector<int>{280, 439, 520, 559}));
}

const Bytes kPackHeader = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};

// Padding from the end of the bytes to a whole sector.
void Pad(Bytes& pack) {
    const size_t padding = 2048 - pack.size() - 6;
    pack.insert(pack.end(),
                {0, 0, 1, 0xBE, static_cast<unsigned char>(padding >> 8), static_cast<unsigned char>(padding & 0xFF)});
    pack.resize(2048, 0xFF);
}

// A 2048-byte pack with one packet of the stream (and, for private stream
// 1, the substream): an MPEG-2 PES header with the time (90 kHz ticks)
// when one is given, then the payload; padding after it.
Bytes Pack(unsigned char stream, int substream, const Bytes& payload, int64_t time = -1) {
    Bytes pack = kPackHeader;
    const bool timed = time >= 0;
    Bytes body = {0x81, static_cast<unsigned char>(timed ? 0x80 : 0x00), static_cast<unsigned char>(timed ? 5 : 0)};
    if (timed) {
        body.insert(body.end(),
                    {static_cast<unsigned char>(0x21 | (time >> 29 & 0x0E)),
                     static_cast<unsigned char>(time >> 22 & 0xFF), static_cast<unsigned char>((time >> 14 & 0xFE) | 1),
                     static_cast<unsigned char>(time >> 7 & 0xFF), static_cast<unsigned char>((time << 1 & 0xFE) | 1)});
    }
    if (substream >= 0) body.push_back(static_cast<unsigned char>(substream));
    body.insert(body.end(), payload.begin(), payload.end());
    pack.insert(pack.end(), {0, 0, 1, stream, static_cast<unsigned char>(body.size() >> 8),
                             static_cast<unsigned char>(body.size() & 0xFF)});
    pack.insert(pack.end(), body.begin(), body.end());
    Pad(pack);
    return pack;
}

// A navigation pack of a unit whose pictures are presented from start to
// end: the system header, then the PCI with the times at bytes 12 and 16.
Bytes NavigationPack(int64_t start, int64_t end) {
    Bytes pack = kPackHeader;
    pack.insert(pack.end(), {0, 0, 1, 0xBB, 0, 18});
    pack.insert(pack.end(), 18, 0);
    pack.insert(pack.end(), {0, 0, 1, 0xBF, 0x03, 0xD4, 0x00});
    Bytes pci(979, 0);
    for (int i = 0; i < 4; ++i) {
        pci[12 + i] = static_cast<unsigned char>(start >> (24 - 8 * i));
        pci[16 + i] = static_cast<unsigned char>(end >> (24 - 8 * i));
    }
    pack.insert(pack.end(), pci.begin(), pci.end());
    Pad(pack);
    return pack;
}

// Everything a source hands out.
Bytes Drain(BlockSource& source, BlockSource::Step& last) {
    Bytes fed, block;
    while ((last = source.ReadNext(block)) == BlockSource::Step::Data)
        fed.insert(fed.end(), block.begin(), block.end());
    return fed;
}

// Hands out the blocks it was given, then the end.
class Blocks : public BlockSource {
public:
    explicit Blocks(std::vector<Bytes> blocks) : blocks_(std::move(blocks)) {}
    bool IsOpen() const override { return true; }
    Step ReadNext(std::vector<unsigned char>& buffer) override {
        if (next_ == blocks_.size()) return Step::End;
        buffer = blocks_[next_++];
        return Step::Data;
    }
    uint64_t BytesRead() const override { return 0; }
    uint32_t FailedSector() const override { return 0; }

private:
    std::vector<Bytes> blocks_;
    size_t next_ = 0;
};

// The unit of stream 0x21 comes in two packets with a video pack between
// them, across two blocks; a unit of stream 0x20 beside it is not ours.
TEST(CaptionPlacement, TheFeedMovesTheStreamsCaptionsAcrossPacksAndBlocks) {
    const Bytes unit = Unit(280, 439, 520, 559);
    const Bytes head(unit.begin(), unit.begin() + 15), tail(unit.begin() + 15, unit.end());
    const Bytes video = Pack(0xE0, -1, Bytes(100, 0x55), 0);
    const Bytes other = Pack(0xBD, 0x20, unit, 0);
    const std::vector<Bytes> packs = {video, Pack(0xBD, 0x21, head, 0), video, Pack(0xBD, 0x21, tail), other};
    Bytes first, second;
    for (size_t i = 0; i < 2; ++i) first.insert(first.end(), packs[i].begin(), packs[i].end());
    for (size_t i = 2; i < packs.size(); ++i) second.insert(second.end(), packs[i].begin(), packs[i].end());

    CaptionPlacingSource source(std::make_unique<Blocks>(std::vector<Bytes>{first, second}), 0x21, kKept);
    BlockSource::Step step;
    const Bytes fed = Drain(source, step);
    EXPECT_EQ(step, BlockSource::Step::End);
    ASSERT_EQ(fed.size(), packs.size() * 2048);

    // The unit, gathered from its packets again: moved up; every other byte
    // as it was.
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    Bytes placed = unit;
    ASSERT_TRUE(PlaceCaptionUnit(placed.data(), placed.size(), kKept));
    const size_t headAt = 2048 + 14 + 6 + 3 + 5 + 1, tailAt = 3 * 2048 + 14 + 6 + 3 + 1;
    std::copy(placed.begin(), placed.begin() + 15, expected.begin() + headAt);
    std::copy(placed.begin() + 15, placed.end(), expected.begin() + tailAt);
    EXPECT_EQ(fed, expected);
    EXPECT_EQ(AreaOf(Bytes(fed.begin() + 4 * 2048 + 14 + 6 + 3 + 5 + 1, fed.end())),
              (std::vector<int>{280, 439, 520, 559}))
        << "another stream's caption stays";
}

// A range of chapters 1 s to 2 s: of each sound stream the packets before
// its first one from 1 s on become padding; past the part's two units,
// only the sound presented before 2 s passes, the rest padding, and the
// feed ends where the converted stream (AC-3 0x80) comes past 2 s.
TEST(PartSound, ARangesSoundStartsWithItsFirstPictureAndEndsWithItsLast) {
    constexpr int64_t kStart = 90000, kEnd = 180000;
    enum Fate { kPasses, kPadded, kLeftOut };
    const struct {
        Bytes pack;
        Fate fate;
    } packs[] = {
        {NavigationPack(kStart, kStart + 45000), kPasses},
        {Pack(0xBD, 0x80, Bytes(50, 1), kStart - 45000), kPadded},  // AC-3 of the chapter before
        {Pack(0xBD, 0x80, Bytes(50, 2)), kPadded},                  // its frame going on
        {Pack(0xE0, -1, Bytes(50, 3), kStart), kPasses},
        {Pack(0xC0, -1, Bytes(50, 4), kStart - 3000), kPadded},    // MPEG audio before
        {Pack(0xBD, 0x80, Bytes(50, 5), kStart + 2880), kPasses},  // from the start on
        {Pack(0xBD, 0x80, Bytes(50, 6), kStart - 1000), kPasses},  // and everything after
        {Pack(0xBD, 0x20, Bytes(50, 7), kStart - 2000), kPasses},  // captions are no sound
        {NavigationPack(kStart + 45000, kEnd), kPasses},           // the part's last unit
        // The next chapter: its pictures and captions go, the part's last sound stays.
        {NavigationPack(kEnd, kEnd + 45000), kPasses},
        {Pack(0xE0, -1, Bytes(50, 8), kEnd), kPadded},
        {Pack(0xBD, 0x80, Bytes(50, 9), kEnd - 2880), kPasses},
        {Pack(0xBD, 0x80, Bytes(50, 10)), kPasses},
        {Pack(0xBD, 0x81, Bytes(50, 11), kEnd + 10), kPadded},  // another track, past the end
        {Pack(0xBD, 0x20, Bytes(50, 12), kEnd - 2000), kPadded},
        {Pack(0xBD, 0x80, Bytes(50, 13), kEnd + 2880), kLeftOut},  // past the end: done
        {Pack(0xBD, 0x80, Bytes(50, 14), kEnd - 2880), kLeftOut},
    };
    int64_t start = 0, end = 0;
    EXPECT_TRUE(UnitTimes(packs[0].pack.data(), start, end));
    EXPECT_EQ(start, kStart);
    EXPECT_EQ(end, kStart + 45000);
    EXPECT_FALSE(UnitTimes(packs[3].pack.data(), start, end));
    Bytes all, expected;
    for (const auto& p : packs) {
        all.insert(all.end(), p.pack.begin(), p.pack.end());
        if (p.fate == kLeftOut) continue;
        expected.insert(expected.end(), p.pack.begin(), p.pack.end());
        if (p.fate == kPadded) expected[expected.size() - 2048 + 14 + 3] = 0xBE;
    }
    // In blocks of three sectors, as a reader hands them out.
    std::vector<Bytes> blocks;
    for (size_t at = 0; at < all.size(); at += 3 * 2048)
        blocks.emplace_back(all.begin() + at, all.begin() + std::min(all.size(), at + 3 * 2048));
    PartSoundSource source(std::make_unique<Blocks>(blocks), true, 9, 0x80);
    BlockSource::Step step;
    EXPECT_EQ(Drain(source, step), expected);
    EXPECT_EQ(step, BlockSource::Step::End);
}

}  // namespace
