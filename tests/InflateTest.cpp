// The logo's unpacker against zlib itself: every kind of deflate block that
// zlib writes, and streams that are damaged or cut short.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "Inflate.h"

namespace {

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
    packed.resize(size);
    return packed;
}

// Bytes with structure (long repeats, skewed symbols) and noise mixed, so
// that zlib uses fixed and dynamic codes and long back references.
std::vector<uint8_t> Sample(size_t size, uint32_t seed) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint8_t noise = static_cast<uint8_t>(seed >> 24);
        data[i] = (i / 700) % 3 == 0 ? noise : (i / 700) % 3 == 1 ? static_cast<uint8_t>(i % 17) : noise % 4;
    }
    return data;
}

}  // namespace

TEST(Inflate, UnpacksWhatZlibPacksAtEveryLevel) {
    struct Case {
        size_t size;
        int level;  // 0: stored blocks; 1: fast; 9: best
    };
    const Case cases[] = {{0, 6}, {1, 6}, {100, 1}, {70000, 0}, {70000, 1}, {70000, 6}, {300000, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes at level " + std::to_string(c.level));
        const std::vector<uint8_t> data = Sample(c.size, 7);
        const std::vector<uint8_t> packed = Compress(data, c.level);
        std::vector<uint8_t> out;
        ASSERT_TRUE(InflateZlib(packed.data(), packed.size(), data.size(), out));
        EXPECT_EQ(out, data);
    }
}

TEST(Inflate, RefusesDamagedTruncatedOrMisSizedStreams) {
    const std::vector<uint8_t> data = Sample(20000, 3);
    const std::vector<uint8_t> packed = Compress(data, 6);
    std::vector<uint8_t> out;
    // Cut short anywhere, including inside the checksum.
    for (size_t cut : {size_t{0}, size_t{2}, packed.size() / 2, packed.size() - 1}) {
        EXPECT_FALSE(InflateZlib(packed.data(), cut, data.size(), out)) << "cut at " << cut;
    }
    // One more or one fewer byte than expected.
    EXPECT_FALSE(InflateZlib(packed.data(), packed.size(), data.size() - 1, out));
    EXPECT_FALSE(InflateZlib(packed.data(), packed.size(), data.size() + 1, out));
    // A flipped bit anywhere is caught by the code or by the checksum.
    for (size_t at : {size_t{0}, size_t{1}, size_t{5}, packed.size() / 3, packed.size() - 2}) {
        std::vector<uint8_t> damaged = packed;
        damaged[at] ^= 0x10;
        EXPECT_FALSE(InflateZlib(damaged.data(), damaged.size(), data.size(), out)) << "bit flipped at " << at;
    }
}

TEST(Inflate, Crc32MatchesZlib) {
    for (const std::string text : {"", "IEND", "The quick brown fox jumps over the lazy dog"}) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        EXPECT_EQ(Crc32(bytes, text.size()), crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(text.size())))
            << text;
    }
}
