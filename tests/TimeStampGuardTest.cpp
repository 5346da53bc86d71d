// The time stamps of a feed mended on the way (dvd/TimeStampGuard.h), on
// packs made here: a single wild stamp that steps away and back comes out
// without its stamp; a jump the stream keeps to, a subpicture's stamps
// and the stamps of the other streams stay; a stamp whose marker bits are
// broken goes; the block after tells for a stamp at a block's end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ProgramStream.h"
#include "TimeStampGuard.h"

namespace {

constexpr int64_t kSecond = 90000;

// A 2048-byte pack with one PES packet of the stream (0xE0, 0xC0, or 0xBD
// with the substream) presented at pts, then padding.
std::vector<unsigned char> Pack(unsigned stream, int64_t pts, unsigned substream = 0) {
    std::vector<unsigned char> pack = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04,
                                       0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    const size_t payload = 16;
    const size_t length = 3 + 5 + payload;
    const unsigned char header[] = {0x00,
                                    0x00,
                                    0x01,
                                    static_cast<unsigned char>(stream),
                                    static_cast<unsigned char>(length >> 8),
                                    static_cast<unsigned char>(length & 0xFF),
                                    0x81,
                                    0x80,
                                    0x05};
    pack.insert(pack.end(), header, header + sizeof header);
    unsigned char field[5];
    ps::PutTimeStamp(field, 0x2, pts);
    pack.insert(pack.end(), field, field + 5);
    pack.push_back(static_cast<unsigned char>(substream));
    pack.insert(pack.end(), payload - 1, 0x55);
    const size_t padding = 2048 - pack.size() - 6;
    const unsigned char pad[] = {
        0x00, 0x00, 0x01, 0xBE, static_cast<unsigned char>(padding >> 8), static_cast<unsigned char>(padding & 0xFF)};
    pack.insert(pack.end(), pad, pad + sizeof pad);
    pack.insert(pack.end(), padding, 0xFF);
    return pack;
}

// A source handing out the given blocks of packs.
class Blocks : public BlockSource {
public:
    explicit Blocks(std::vector<std::vector<unsigned char>> blocks) : blocks_(std::move(blocks)) {}
    bool IsOpen() const override { return true; }
    Step ReadNext(std::vector<unsigned char>& buffer) override {
        if (next_ >= blocks_.size()) {
            buffer.clear();
            return Step::End;
        }
        buffer = blocks_[next_++];
        return Step::Data;
    }
    uint64_t BytesRead() const override { return 0; }
    uint32_t FailedSector() const override { return 0; }

private:
    std::vector<std::vector<unsigned char>> blocks_;
    size_t next_ = 0;
};

struct Stamp {
    unsigned stream;
    int64_t pts;  // -1: the pack's stamp broken (a marker bit cleared)
    unsigned substream = 0;
};

// The stamps each pack has after the guard (-1 for none), the packs given
// in blocks of blockPacks.
std::vector<int64_t> Guarded(const std::vector<Stamp>& stamps, size_t blockPacks) {
    std::vector<std::vector<unsigned char>> blocks;
    for (size_t i = 0; i < stamps.size(); ++i) {
        if (i % blockPacks == 0) blocks.emplace_back();
        std::vector<unsigned char> pack =
            Pack(stamps[i].stream, stamps[i].pts < 0 ? 0 : stamps[i].pts, stamps[i].substream);
        if (stamps[i].pts < 0) pack[14 + 9 + 2] &= 0xFE;
        blocks.back().insert(blocks.back().end(), pack.begin(), pack.end());
    }
    TimeStampGuard guard(std::make_unique<Blocks>(blocks));
    std::vector<int64_t> out;
    std::vector<unsigned char> block;
    while (guard.ReadNext(block) == BlockSource::Step::Data) {
        for (size_t at = 0; at + 2048 <= block.size(); at += 2048) {
            const ps::PesTimes times = ps::ReadPesTimes(block.data() + at + 14, 2048 - 14);
            out.push_back(times.hasPts ? times.pts : -1);
        }
    }
    return out;
}

}  // namespace

TEST(TimeStampGuard, TakesOutWildStampsAndKeepsJumps) {
    const int64_t s = kSecond;
    struct Case {
        const char* what;
        std::vector<Stamp> stamps;
        std::vector<int64_t> kept;
    };
    const Case cases[] = {
        {"a video stamp far ahead, then back",
         {{0xE0, 32 * s}, {0xE0, 59653 * s}, {0xE0, 32 * s + 9000}},
         {32 * s, -1, 32 * s + 9000}},
        {"a sound stamp far back, then on; the video between untouched",
         {{0xC0, 8 * s}, {0xE0, 8 * s}, {0xC0, 1 * s}, {0xE0, 8 * s + 3600}, {0xC0, 8 * s + 2880}},
         {8 * s, 8 * s, -1, 8 * s + 3600, 8 * s + 2880}},
        {"a new cell's times, which the stream keeps to",
         {{0xE0, 11 * s}, {0xE0, s / 2}, {0xE0, s / 2 + 3600}},
         {11 * s, s / 2, s / 2 + 3600}},
        {"a stamp past the 33-bit wrap is a small step",
         {{0xE0, ps::kTimeStampModulus - 3600}, {0xE0, 0}, {0xE0, 3600}},
         {ps::kTimeStampModulus - 3600, 0, 3600}},
        {"AC-3 by its substream; a subpicture's far stamp stays",
         {{0xBD, 5 * s, 0x80},
          {0xBD, 900 * s, 0x80},
          {0xBD, 5 * s + 2880, 0x80},
          {0xBD, 600 * s, 0x20},
          {0xBD, 5 * s + 5760, 0x80}},
         {5 * s, -1, 5 * s + 2880, 600 * s, 5 * s + 5760}},
        {"a broken stamp", {{0xE0, 2 * s}, {0xE0, -1}, {0xE0, 2 * s + 3600}}, {2 * s, -1, 2 * s + 3600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t blockPacks : {size_t{2}, size_t{3}, size_t{64}}) {
            SCOPED_TRACE(blockPacks);
            EXPECT_EQ(Guarded(c.stamps, blockPacks), c.kept);
        }
    }
}
