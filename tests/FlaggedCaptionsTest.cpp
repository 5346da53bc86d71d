// Telling the subpicture units shown forced, and the streams of a feed that
// hold such captions, on units made here and on the test discs.
#include <gtest/gtest.h>

#include "FlaggedCaptions.h"
#include "TestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A subpicture unit: its size, where its control sequences start, two
// bytes of picture, then the sequences, each naming the next (the last
// itself).
Bytes Unit(const std::vector<Bytes>& sequences) {
    Bytes unit = {0, 0, 0, 6, 0x11, 0x22};
    for (size_t i = 0; i < sequences.size(); ++i) {
        const size_t at = unit.size();
        const size_t next = i + 1 < sequences.size() ? at + 4 + sequences[i].size() : at;
        unit.insert(unit.end(), {0, 0, static_cast<unsigned char>(next >> 8), static_cast<unsigned char>(next)});
        unit.insert(unit.end(), sequences[i].begin(), sequences[i].end());
    }
    unit[0] = static_cast<unsigned char>(unit.size() >> 8);
    unit[1] = static_cast<unsigned char>(unit.size());
    return unit;
}

SubpictureMask MaskOfStream(int streamId) { return SubpictureMask{1} << (streamId - kSubpictureStreamBase); }

// The streams a title set's first VOB file shows forced captions in.
SubpictureMask FlaggedInVob(const std::string& disc) {
    const std::wstring path = VobPath(disc, "VTS_01_1.VOB");
    OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(file) << "run scripts/make-discs.sh";
    FlaggedCaptionsWatch watch;
    std::vector<unsigned char> block(BlockSource::kBlockSectors * kDvdSectorBytes);
    DWORD read = 0;
    while (file && ::ReadFile(file.Get(), block.data(), static_cast<DWORD>(block.size()), &read, nullptr) && read > 0)
        watch.Scan(block.data(), read);
    return watch.Flagged();
}

}  // namespace

TEST(FlaggedCaptions, AUnitIsForcedByItsStartCommand) {
    const Bytes colours = {0x03, 0x01, 0x23, 0x04, 0xFF, 0xF0};
    const Bytes area = {0x05, 0, 0, 0, 0, 0, 0, 0x06, 0, 4, 0, 5};
    const Bytes change = {0x07, 0x00, 0x05, 0x00, 0xAA, 0xBB};  // its length counts its own two bytes
    auto with = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        Bytes unit;
        bool forced;
    };
    const Case cases[] = {
        {"forced start", Unit({with(with({0x00}, colours), {0xFF}), {0x02, 0xFF}}), true},
        {"normal start", Unit({with(with(colours, area), {0x01, 0xFF}), {0x02, 0xFF}}), false},
        {"forced start after the commands with arguments", Unit({with(with(colours, change), {0x00, 0xFF})}), true},
        {"forced in the second sequence", Unit({{0x01, 0xFF}, {0x00, 0xFF}}), true},
        {"an unknown command first", Unit({{0x09, 0x00, 0xFF}}), false},
        {"stop only (the empty packet put at a feed's head)", Unit({{0x02, 0xFF}}), false},
    };
    for (const Case& c : cases) {
        Bytes unit = c.unit;
        EXPECT_EQ(UnitIsForced(unit.data(), unit.size()), c.forced) << c.name;
    }

    // Units that are not well formed.
    Bytes shorter = Unit({{0x00, 0xFF}});
    EXPECT_FALSE(UnitIsForced(shorter.data(), shorter.size() - 1)) << "size not its own";
    Bytes outside = Unit({{0x01, 0xFF}});
    outside[3] = 0xF0;
    EXPECT_FALSE(UnitIsForced(outside.data(), outside.size())) << "sequences past its end";
    Bytes loop = Unit({{0x01, 0xFF}, {0x02, 0xFF}});
    loop[loop.size() - 4] = 0;  // the second names the first again
    loop[loop.size() - 3] = 6;
    EXPECT_FALSE(UnitIsForced(loop.data(), loop.size())) << "a loop of sequences";
    EXPECT_FALSE(UnitIsForced(loop.data(), 3));

    EXPECT_EQ(StreamsOfMask(MaskOfStream(0x20) | MaskOfStream(0x3F)), (std::vector<int>{0x20, 0x3F}));
}

TEST(FlaggedCaptions, TheDiscsStreamsWithForcedCaptionsAreFound) {
    // The tracks disc: English flags its first caption forced; German has
    // none flagged, also in its stream marked as forced captions.
    EXPECT_EQ(FlaggedInVob("tracks"), MaskOfStream(0x20));
    // Captions whose palette dvdauthor was given: the English forced one.
    EXPECT_EQ(FlaggedInVob("captions"), MaskOfStream(0x20));
    EXPECT_EQ(FlaggedInVob("two-titles"), 0u);
}
