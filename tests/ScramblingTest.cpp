// Telling encrypted titles by their packets' scrambling bits: on
// packs built here, and on the disc whose second title make-discs.sh marks
// scrambled.
#include <gtest/gtest.h>

#include <vector>

#include "DiscTitles.h"
#include "Files.h"
#include "Scrambling.h"
#include "TestSupport.h"

namespace {

// A PES packet: start code, stream id, length, then the body.
struct Packet {
    unsigned char stream;
    std::vector<unsigned char> body;
};

// The MPEG-2 PES header's first two bytes and its header length: '10',
// the scrambling bits as given, no fields.
std::vector<unsigned char> MediaBody(unsigned scrambling, size_t payload = 100) {
    std::vector<unsigned char> body = {static_cast<unsigned char>(0x80 | (scrambling << 4)), 0x00, 0x00};
    body.resize(3 + payload, 0x55);
    return body;
}

// A 2048-byte pack: an MPEG-2 pack header with stuffing, the packets, and
// zeros after them.
std::vector<unsigned char> Pack(const std::vector<Packet>& packets, unsigned char markerBits = 0x44,
                                unsigned stuffing = 2) {
    std::vector<unsigned char> pack = {0, 0, 1, 0xBA, markerBits, 0, 4, 0, 4, 1, 1, 0x89, 0xC3,
                                       static_cast<unsigned char>(0xF8 | stuffing)};
    pack.insert(pack.end(), stuffing, 0xFF);
    for (const Packet& packet : packets) {
        pack.insert(pack.end(), {0, 0, 1, packet.stream, static_cast<unsigned char>(packet.body.size() >> 8),
                                 static_cast<unsigned char>(packet.body.size() & 0xFF)});
        pack.insert(pack.end(), packet.body.begin(), packet.body.end());
    }
    pack.resize(kDvdSectorBytes, 0);
    return pack;
}

TEST(Scrambling, PacksWithScrambledAudioOrVideo) {
    const std::vector<unsigned char> navigation(980, 0);
    struct Case {
        const char* name;
        std::vector<unsigned char> pack;
        bool scrambled;
    };
    const Case cases[] = {
        {"clear video", Pack({{0xE0, MediaBody(0)}}), false},
        {"scrambled video", Pack({{0xE0, MediaBody(1)}}), true},
        {"scrambled AC-3", Pack({{0xBD, MediaBody(3)}}), true},
        {"scrambled MPEG audio", Pack({{0xC0, MediaBody(2)}}), true},
        {"scrambled after a clear packet", Pack({{0xE0, MediaBody(0, 50)}, {0xBD, MediaBody(1)}}), true},
        // Navigation and padding packets have no such bits: their bytes
        // never count, whatever they hold.
        {"navigation", Pack({{0xBB, {0x80, 0x30}}, {0xBF, std::vector<unsigned char>(980, 0x30)}}), false},
        {"padding", Pack({{0xBE, std::vector<unsigned char>(200, 0xB0)}}), false},
        {"MPEG-1 pack", Pack({{0xE0, MediaBody(1)}}, 0x21), false},
        {"no pack", std::vector<unsigned char>(kDvdSectorBytes, 0x30), false},
        // A packet whose length runs past the sector ends the look.
        {"overlong packet", Pack({{0xE0, MediaBody(0, 3000)}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.pack.size(), kDvdSectorBytes);
        EXPECT_EQ(PackScrambled(c.pack.data()), c.scrambled);
    }
}

TEST(Scrambling, TitlesOfAScrambledDisc) {
    const std::vector<DiscTitle> scrambled = ReadDiscTitles(DiscPath("scrambled"));
    const std::vector<DiscTitle> clear = ReadDiscTitles(DiscPath("two-titles"));
    ASSERT_EQ(scrambled.size(), 2u);
    ASSERT_EQ(clear.size(), 2u);
    auto scramblingOf = [](const char* disc, const DiscTitle& title) {
        return ScramblingOf(DiscPath(disc), title.titleSet, title.cells);
    };
    EXPECT_EQ(scramblingOf("scrambled", scrambled[0]), TitleScrambling::Clear);
    EXPECT_EQ(scramblingOf("scrambled", scrambled[1]), TitleScrambling::Scrambled);
    EXPECT_EQ(scramblingOf("two-titles", clear[1]), TitleScrambling::Clear);
    EXPECT_EQ(scramblingOf("no-such-disc", clear[1]), TitleScrambling::Unreadable);

    // Sectors that do not come, as a drive that has not authenticated the
    // disc refuses its scrambled ones: a title whose first run, or whose
    // middle, lies past the VOB's end.
    const uint32_t end = static_cast<uint32_t>(FileSizeOf(VobPath("two-titles", "VTS_01_1.VOB")) / kDvdSectorBytes);
    const std::vector<TitleCell> cut[] = {
        {{end - 10, end + 500, 4, 1}},
        {clear[1].cells.front(), {end - 40, end + 40, 4, 2}, {end + 41, end + 90, 4, 3}},
    };
    for (const std::vector<TitleCell>& cells : cut) {
        EXPECT_EQ(ScramblingOf(DiscPath("two-titles"), 1, cells), TitleScrambling::Refused) << cells.size();
    }
}

}  // namespace
