// SHA-256, and the player's digest generated at build time.
#include <gtest/gtest.h>

#include <string>

#include "FileHash.h"
#include "TestSupport.h"
#include "ToolFingerprints.h"

namespace {

// Two lowercase digits per byte, high nibble first, so 0xBA gives "ba" and the text can be
// compared with digests as they are usually written.
std::string Hex(const Sha256Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : digest) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

TEST(FileHash, KnownDigests) {
    const struct {
        std::string data;
        const char* expected;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // In one piece, and in uneven pieces across the block boundaries.
        Sha256 whole;
        whole.Add(c.data.data(), c.data.size());
        EXPECT_EQ(c.expected, Hex(whole.Finish())) << c.data.size();
        Sha256 pieces;
        // The comma moves the offset by the old step before the next step is worked out: 1, 14,
        // 27, 40 and so on, between 13 and 109 after the first. The 56-byte message goes in as 1,
        // 14, 27 and the last 14, cut by the min. Empty data skips the loop, so Finish is then
        // called with nothing added.
        for (size_t at = 0, step = 1; at < c.data.size(); at += step, step = step % 97 + 13)
            pieces.Add(c.data.data() + at, std::min(step, c.data.size() - at));
        EXPECT_EQ(c.expected, Hex(pieces.Finish())) << c.data.size();
    }

    TempFolder folder;
    ASSERT_TRUE(WriteBytes(folder.Path() + L"abc", "abc"));
    Sha256Digest digest{};
    uint64_t size = 0;
    ASSERT_TRUE(HashFile(folder.Path() + L"abc", digest, size));
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", Hex(digest));
    EXPECT_EQ(3u, size);
    // Only the return value is checked for a missing file; digest and size are not looked at
    // again.
    EXPECT_FALSE(HashFile(folder.Path() + L"none", digest, size));
}

TEST(FileHash, PlayerDigestOfTheBuild) {
    // The macro has to expand to a comma-separated list of byte values, since it fills the
    // digest's braces.
    const Sha256Digest expected = {KORVANE_PLAYER_SHA256};
    Sha256Digest digest{};
    uint64_t size = 0;
    ASSERT_TRUE(HashFile(BinDir() + L"ffplay.exe", digest, size));
    // Compared as hex, so that a mismatch prints two readable digests.
    EXPECT_EQ(Hex(expected), Hex(digest));
    EXPECT_EQ(KORVANE_PLAYER_SIZE, size);
}

}  // namespace
