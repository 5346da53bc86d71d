// libdvdnav, loaded as the programs load it, plays titles of the test discs
// block by block: what it hands out from the title's start to its end is
// the title's cells, byte for byte as the title reader reads them, for a
// title that starts mid-file and one in a second title set.
#include <gtest/gtest.h>

#include "DiscNavigator.h"
#include "DiscTitles.h"
#include "TestSupport.h"
#include "TitleReader.h"

namespace {

// FNV-1a over the bytes, and their count.
struct ByteHash {
    uint64_t value = 0xCBF29CE484222325ull;
    uint64_t count = 0;

    void Add(const unsigned char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) value = (value ^ data[i]) * 0x100000001B3ull;
        count += size;
    }
};

ByteHash ReadWithTitleReader(const std::wstring& disc, const DiscTitle& title) {
    ByteHash hash;
    TitleReader reader(disc, title);
    std::vector<unsigned char> block;
    while (reader.ReadNext(block) == TitleReader::Step::Data) hash.Add(block.data(), block.size());
    return hash;
}

// The blocks the navigator hands out while it plays the title (the data
// and navigation packs of its cells), from dvdnav_title_play until it
// leaves the title or stops. Stills and waits are skipped, as a player
// that only reads would.
ByteHash PlayWithNavigator(dvdnav_t* navigator, int titleNumber, std::string& failure) {
    ByteHash hash;
    if (dvdnav_title_play(navigator, titleNumber) != DVDNAV_STATUS_OK) {
        failure = dvdnav_err_to_string(navigator);
        return hash;
    }
    static uint8_t block[DVD_VIDEO_LB_LEN];
    bool inTitle = true;
    while (inTitle) {
        int32_t event = 0, length = 0;
        if (dvdnav_get_next_block(navigator, block, &event, &length) != DVDNAV_STATUS_OK) {
            failure = dvdnav_err_to_string(navigator);
            break;
        }
        switch (event) {
        case DVDNAV_BLOCK_OK:
        case DVDNAV_NAV_PACKET: hash.Add(block, static_cast<size_t>(length)); break;
        case DVDNAV_CELL_CHANGE: {
            int32_t title = 0, part = 0;
            inTitle = dvdnav_current_title_info(navigator, &title, &part) == DVDNAV_STATUS_OK && title == titleNumber;
            break;
        }
        case DVDNAV_STILL_FRAME: dvdnav_still_skip(navigator); break;
        case DVDNAV_WAIT: dvdnav_wait_skip(navigator); break;
        case DVDNAV_STOP: inTitle = false; break;
        default: break;
        }
    }
    return hash;
}

}  // namespace

TEST(DiscNavigator, PlaysATitleThroughItsCellsToItsEnd) {
    struct Case {
        const char* disc;
        int title;
    };
    const Case cases[] = {{"two-titles", 2}, {"two-sets", 3}};
    ASSERT_TRUE(DvdNavLibraryLoaded());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc);
        const std::vector<DiscTitle> titles = ReadDiscTitles(DiscPath(c.disc));
        ASSERT_GE(titles.size(), static_cast<size_t>(c.title));
        const DiscTitle& title = titles[c.title - 1];
        DvdNav navigator = OpenDvdNav(DiscPath(c.disc));
        ASSERT_TRUE(navigator);
        int32_t count = 0;
        ASSERT_EQ(dvdnav_get_number_of_titles(navigator.get(), &count), DVDNAV_STATUS_OK);
        EXPECT_EQ(count, static_cast<int32_t>(titles.size()));

        std::string failure;
        const ByteHash played = PlayWithNavigator(navigator.get(), c.title, failure);
        EXPECT_EQ(played.count, title.Bytes()) << failure;
        EXPECT_EQ(played.value, ReadWithTitleReader(DiscPath(c.disc), title).value);
    }
}

TEST(DiscNavigator, NoDiscNoNavigator) {
    for (const std::wstring& root : {DiscPath("no-ifo"), DiscPath("no-such-disc"), std::wstring()}) {
        SCOPED_TRACE(ToUtf8(root));
        EXPECT_FALSE(OpenDvdNav(root));
    }
}
