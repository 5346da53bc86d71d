// The titles of the discs made by scripts/make-discs.sh, as libdvdread
// reads them, and the routines that list a title, choose its audio track
// and name its output.
#include <gtest/gtest.h>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "DiscTitles.h"
#include "TestSupport.h"

namespace {

struct ExpectedTitle {
    int titleSet;
    int titleInSet;
    int chapters;
    double seconds;
    int angles = 1;
};

// The playback time in the IFO is rounded to a frame; dvdauthor also puts
// cells on GOP boundaries.
constexpr double kSecondsTolerance = 0.25;

}  // namespace

TEST(DiscTitles, TitlesOfEachDiscInDiscOrder) {
    struct Case {
        const char* disc;
        std::vector<ExpectedTitle> titles;
    };
    const Case cases[] = {
        {"two-titles", {{1, 1, 3, 12}, {1, 2, 1, 20}}},
        {"two-sets", {{1, 1, 1, 12}, {2, 1, 1, 4}, {2, 2, 1, 14}}},
        {"languages", {{1, 1, 2, 16}}},
        {"spanning", {{1, 1, 4, 29 * 32}}},
        // A title set whose IFO and backup are broken loses its titles alone.
        {"bad-vts-ifo", {{1, 1, 1, 12}}},
        {"codings", {{1, 1, 1, 11}, {2, 1, 1, 11}, {3, 1, 1, 11}, {4, 1, 1, 11}}},
        // Title 2's chain reads 0 s, its cells 30 s; title 3 starts at
        // title 1's second program (12 of its 16 s); title 4 is title 2.
        {"title-shapes", {{1, 1, 2, 16}, {1, 2, 2, 30}, {1, 3, 1, 12}, {1, 2, 2, 30}}},
        // The angle block counts once: its first angle.
        {"angles", {{1, 1, 3, 16, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc);
        const std::vector<DiscTitle> titles = ReadDiscTitles(DiscPath(c.disc));
        ASSERT_EQ(titles.size(), c.titles.size());
        for (size_t i = 0; i < titles.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(titles[i].number, static_cast<int>(i) + 1);
            EXPECT_EQ(titles[i].titleSet, c.titles[i].titleSet);
            EXPECT_EQ(titles[i].titleInSet, c.titles[i].titleInSet);
            EXPECT_EQ(titles[i].chapters, c.titles[i].chapters);
            EXPECT_NEAR(titles[i].seconds, c.titles[i].seconds, kSecondsTolerance);
            EXPECT_EQ(titles[i].angles, c.titles[i].angles);
            EXPECT_FALSE(titles[i].cells.empty());
        }
    }
}

// The cells of a title set's titles, end to end, are its title VOBs: no
// sector left out, none read twice, also across VTS_01_1.VOB and VTS_01_2.VOB.
TEST(DiscTitles, CellsCoverTheTitleVobsInPlayOrder) {
    const std::vector<DiscTitle> twoTitles = ReadDiscTitles(DiscPath("two-titles"));
    ASSERT_EQ(twoTitles.size(), 2u);
    uint32_t next = 0;
    for (const DiscTitle& title : twoTitles) {
        for (const TitleCell& cell : title.cells) {
            EXPECT_EQ(cell.firstSector, next);
            next = cell.lastSector + 1;
        }
    }
    EXPECT_EQ(uint64_t{next} * kDvdSectorBytes, FileSizeOf(VobPath("two-titles", "VTS_01_1.VOB")));
    EXPECT_EQ(twoTitles[0].Bytes() + twoTitles[1].Bytes(), FileSizeOf(VobPath("two-titles", "VTS_01_1.VOB")));

    const std::vector<DiscTitle> spanning = ReadDiscTitles(DiscPath("spanning"));
    ASSERT_EQ(spanning.size(), 1u);
    const uint64_t first = FileSizeOf(VobPath("spanning", "VTS_01_1.VOB"));
    const uint64_t second = FileSizeOf(VobPath("spanning", "VTS_01_2.VOB"));
    ASSERT_GT(second, 0u);
    EXPECT_EQ(spanning[0].Bytes(), first + second);
    EXPECT_EQ(spanning[0].cells.back().lastSector + uint64_t{1}, (first + second) / kDvdSectorBytes);
    EXPECT_GT(spanning[0].cells.size(), 1u);
}

TEST(DiscTitles, AudioAndSubpictureStreams) {
    const std::vector<DiscTitle> languages = ReadDiscTitles(DiscPath("languages"));
    ASSERT_EQ(languages.size(), 1u);
    const std::vector<AudioStream>& audio = languages[0].audio;
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0].streamId, 0x80);
    EXPECT_EQ(audio[0].coding, AudioCoding::Ac3);
    EXPECT_EQ(audio[0].channels, 2);
    EXPECT_EQ(audio[0].language, "en");
    EXPECT_EQ(audio[1].streamId, 0x81);
    EXPECT_EQ(audio[1].coding, AudioCoding::Ac3);
    EXPECT_EQ(audio[1].channels, 6);
    EXPECT_EQ(audio[1].language, "fr");
    ASSERT_EQ(languages[0].subpictures.size(), 1u);
    EXPECT_EQ(languages[0].subpictures[0].streamId, 0x20);
    EXPECT_EQ(languages[0].subpictures[0].language, "de");

    EXPECT_FALSE(languages[0].subpictures[0].forcedCaptions);

    // Streams numbered for the picture's shape: a 16:9 title's as a wide
    // screen shows them (its control words number both streams 0 for a 4:3
    // picture), a 4:3 title's as a 4:3 screen does.
    const struct {
        const char* disc;
        std::vector<int> streamIds;
        std::vector<bool> forced;
    } shapes[] = {
        {"widescreen", {0x20, 0x21}, {false, true}},
        {"captions", {0x20, 0x21}, {false, false}},
    };
    for (const auto& c : shapes) {
        const std::vector<DiscTitle> titles = ReadDiscTitles(DiscPath(c.disc));
        ASSERT_EQ(titles.size(), 1u) << c.disc;
        std::vector<int> ids;
        std::vector<bool> forced;
        for (const SubpictureStream& stream : titles[0].subpictures) {
            ids.push_back(stream.streamId);
            forced.push_back(stream.forcedCaptions);
        }
        EXPECT_EQ(ids, c.streamIds) << c.disc;
        EXPECT_EQ(forced, c.forced) << c.disc;
    }

    // Every title of a title set offers that set's streams.
    for (const DiscTitle& title : ReadDiscTitles(DiscPath("two-sets"))) {
        ASSERT_EQ(title.audio.size(), 1u);
        EXPECT_EQ(title.audio[0].streamId, 0x80);
        EXPECT_EQ(title.audio[0].language, "en");
        EXPECT_TRUE(title.subpictures.empty());
    }
}

// Each sound coding under the stream id the converter's reader gives it.
TEST(DiscTitles, AudioStreamIdsOfEverySoundCoding) {
    const std::vector<DiscTitle> titles = ReadDiscTitles(DiscPath("codings"));
    ASSERT_EQ(titles.size(), 4u);
    const struct {
        AudioCoding coding;
        int streamId;
    } expected[] = {{AudioCoding::Ac3, 0x80}, {AudioCoding::Mpeg1, 0x1C0}, {AudioCoding::Lpcm, 0xA0},
                    {AudioCoding::Dts, 0x88}};
    for (size_t i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(titles[i].audio.size(), 1u);
        EXPECT_EQ(titles[i].audio[0].coding, expected[i].coding);
        EXPECT_EQ(titles[i].audio[0].streamId, expected[i].streamId);
    }
    // The numbering, each coding's second stream included.
    EXPECT_EQ(AudioStreamId(AudioCoding::Mpeg2, 1), 0x1C1);
    EXPECT_EQ(AudioStreamId(AudioCoding::Dts, 1), 0x89);
    EXPECT_EQ(AudioStreamId(AudioCoding::Lpcm, 7), 0xA7);
    EXPECT_EQ(AudioStreamId(AudioCoding::Unknown, 0), -1);
}

// A title starting at a later program of a chain it shares with another
// plays that chain's cells from its own program on; each cell knows its
// chapter and its time, which make the title's length when the chain's own
// time reads 0.
TEST(DiscTitles, CellsFromTheTitlesOwnEntryProgram) {
    const std::vector<DiscTitle> titles = ReadDiscTitles(DiscPath("title-shapes"));
    ASSERT_EQ(titles.size(), 4u);
    const DiscTitle &first = titles[0], &film = titles[1], &later = titles[2];
    ASSERT_EQ(first.cells.size(), 2u);
    EXPECT_EQ(first.cells[0].chapter, 1);
    EXPECT_EQ(first.cells[1].chapter, 2);
    EXPECT_NEAR(first.cells[0].seconds, 4, kSecondsTolerance);
    EXPECT_NEAR(first.cells[1].seconds, 12, kSecondsTolerance);
    ASSERT_EQ(later.cells.size(), 1u);
    EXPECT_EQ(later.cells[0].firstSector, first.cells[1].firstSector);
    EXPECT_EQ(later.cells[0].lastSector, first.cells[1].lastSector);
    EXPECT_EQ(later.cells[0].chapter, 1);
    EXPECT_EQ(later.Bytes(), first.cells[1].Sectors() * kDvdSectorBytes);
    ASSERT_EQ(film.cells.size(), 2u);
    EXPECT_NEAR(film.cells[0].seconds + film.cells[1].seconds, 30, kSecondsTolerance);
    EXPECT_EQ(film.cells[1].chapter, 2);
}

TEST(DiscTitles, UnreadableStructureGivesNoTitles) {
    for (const std::wstring& root : {DiscPath("bad-ifo-truncated"), DiscPath("bad-ifo-garbage"), DiscPath("no-ifo"),
                                     DiscPath("no-such-disc"), VobPath("two-titles", "VTS_01_1.VOB"),
                                     std::wstring()}) {
        SCOPED_TRACE(ToUtf8(root));
        EXPECT_TRUE(ReadDiscTitles(root).empty());
    }
}

TEST(DiscTitles, ReadsTheDiscGivenAsItsVideoTsFolder) {
    EXPECT_EQ(ReadDiscTitles(DiscPath("two-titles") + L"\\VIDEO_TS").size(), 2u);
    EXPECT_EQ(ReadDiscTitles(DiscPath("two-titles") + L"\\").size(), 2u);
}

// Titles of ten seconds or more, a copy of an earlier title's cells left
// out, and the longest title the main film.
TEST(DiscTitles, ListingKeepsLongTitlesOnceAndFindsTheMainFilm) {
    struct Title {
        double seconds;
        int titleSet;
        uint32_t firstSector;
    };
    struct Case {
        const char* name;
        std::vector<Title> titles;
        std::vector<int> listed;  // title numbers
        int mainFilm;             // index in the listed titles
    };
    const Case cases[] = {
        {"length", {{12, 1, 0}, {9.96, 1, 100}, {10.0, 1, 200}, {4, 1, 300}}, {1, 3}, 0},
        {"copies", {{12, 1, 0}, {50, 1, 100}, {50, 1, 100}, {50, 2, 100}}, {1, 2, 4}, 1},
        {"first of equals", {{30, 1, 0}, {30, 1, 100}}, {1, 2}, 0},
        {"none", {{4, 1, 0}}, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DiscTitle> titles;
        for (const Title& t : c.titles) {
            DiscTitle title;
            title.number = static_cast<int>(titles.size()) + 1;
            title.seconds = t.seconds;
            title.titleSet = t.titleSet;
            title.cells = {{t.firstSector, t.firstSector + 49}};
            titles.push_back(title);
        }
        const std::vector<DiscTitle> listed = ListableTitles(titles);
        std::vector<int> numbers;
        for (const DiscTitle& title : listed) numbers.push_back(title.number);
        EXPECT_EQ(numbers, c.listed);
        EXPECT_EQ(MainFilmIndex(listed), c.mainFilm);
    }

    const std::vector<DiscTitle> shapes = ListableTitles(ReadDiscTitles(DiscPath("title-shapes")));
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[2].number, 3);
    EXPECT_EQ(MainFilmIndex(shapes), 1);
}

// A run of all titles leaves out a title that only chains other listed
// titles' cells, each title whole, one after another (in any order); any
// other overlap keeps it.
TEST(DiscTitles, RunLeavesOutTitlesThatChainOthers) {
    // Cells by their first sector, 50 sectors each.
    struct Case {
        const char* name;
        std::vector<std::vector<uint32_t>> titles;  // title set 1 unless the first cell is 9000 or more
        std::vector<size_t> run;
    };
    const Case cases[] = {
        {"play all last", {{0}, {100, 200}, {300}, {0, 100, 200, 300}}, {0, 1, 2}},
        {"play all first", {{0, 100, 200}, {0}, {100}, {200}}, {1, 2, 3}},
        {"two of three", {{0}, {100}, {200}, {100, 200}}, {0, 1, 2}},
        {"episodes in another order", {{0}, {100}, {100, 0}}, {0, 1}},
        {"part of an episode", {{0}, {100, 200}, {0, 100}}, {0, 1, 2}},
        {"more than the episodes", {{0}, {100}, {0, 100, 400}}, {0, 1, 2}},
        {"another title set", {{0}, {100}, {9000, 9100}, {9000}, {9100}}, {0, 1, 3, 4}},
        {"same sectors, other set", {{0}, {100}, {9000}}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DiscTitle> listed;
        for (const std::vector<uint32_t>& firsts : c.titles) {
            DiscTitle title;
            title.number = static_cast<int>(listed.size()) + 1;
            title.titleSet = firsts[0] >= 9000 ? 2 : 1;
            for (uint32_t first : firsts) title.cells.push_back({first % 9000, first % 9000 + 49});
            listed.push_back(title);
        }
        EXPECT_EQ(TitlesOfRun(listed), c.run);
    }
}

TEST(DiscTitles, TitleItemText) {
    struct Case {
        int number;
        double seconds;
        int chapters;
        const wchar_t* text;
    };
    const Case cases[] = {
        {1, 6730.96, 24, L"Title 1 (1:52:10, 24 chapters)"},
        {2, 20.0, 1, L"Title 2 (0:00:20, 1 chapter)"},
        {12, 599.99, 0, L"Title 12 (0:09:59, 0 chapters)"},
        {3, 36000.0, 2, L"Title 3 (10:00:00, 2 chapters)"},
    };
    for (const Case& c : cases) {
        DiscTitle title;
        title.number = c.number;
        title.seconds = c.seconds;
        title.chapters = c.chapters;
        EXPECT_EQ(TitleItemText(title), c.text);
    }
    DiscTitle film;
    film.number = 3;
    film.seconds = 6730.5;
    film.chapters = 24;
    EXPECT_EQ(TitleItemText(film, true), L"Title 3 (1:52:10, 24 chapters) - main film");
    const std::vector<DiscTitle> disc = ReadDiscTitles(DiscPath("two-titles"));
    ASSERT_EQ(disc.size(), 2u);
    EXPECT_EQ(TitleItemText(disc[0]), L"Title 1 (0:00:12, 3 chapters)");
}

TEST(DiscTitles, ChooseAudioStreamByLanguage) {
    auto streams = [](std::initializer_list<const char*> languages) {
        std::vector<AudioStream> list;
        int id = 0x80;
        for (const char* language : languages) list.push_back({id++, AudioCoding::Ac3, 2, language});
        return list;
    };
    struct Case {
        std::vector<AudioStream> streams;
        const char* userLanguage;
        int chosen;
    };
    const Case cases[] = {
        {streams({"en", "fr"}), "fr", 1},
        {streams({"en", "fr"}), "FR", 1},
        {streams({"en", "fr"}), "en", 0},
        {streams({"fr", "en"}), "en", 1},
        {streams({"en", "fr"}), "de", 0},   // no match: the first track
        {streams({"en", "fr"}), "", 0},     // Windows did not tell
        {streams({"", "fr"}), "de", 0},     // unnamed tracks count in order
        {streams({"fr", "de", "de"}), "de", 1},
        {streams({}), "en", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userLanguage);
        EXPECT_EQ(ChooseAudioStream(c.streams, c.userLanguage), c.chosen);
    }
}

// Two letters, or three for the few languages ISO 639-1 has no code for.
TEST(DiscTitles, UserDisplayLanguageIsAnIsoCode) {
    const std::string language = UserDisplayLanguage();
    ASSERT_TRUE(language.size() == 2 || language.size() == 3) << language;
    for (char c : language) EXPECT_TRUE(c >= 'a' && c <= 'z') << language;
}

TEST(DiscTitles, ConverterArgumentsAndOutputName) {
    EXPECT_EQ(TitleMapArguments(0x80), L" -map 0:v:0 -map 0:i:0x80 ");
    EXPECT_EQ(TitleMapArguments(0xA1), L" -map 0:v:0 -map 0:i:0xA1 ");
    EXPECT_EQ(TitleMapArguments(0x1C0), L" -map 0:v:0 -map 0:i:0x1C0 ");
    EXPECT_EQ(TitleMapArguments(0x88, false), L" -map 0:i:0x88 ");
    EXPECT_EQ(TitleMapArguments(-1), L" -map 0:v:0 ");

    struct NameCase {
        const wchar_t* label;
        int number;
        const wchar_t* name;
    };
    const NameCase names[] = {
        {L"MYMOVIE", 1, L"MYMOVIE Title 01"},
        {L"MY MOVIE", 12, L"MY MOVIE Title 12"},
        {L"A<B>C:D\"E/F\\G|H?I*J", 2, L"A_B_C_D_E_F_G_H_I_J Title 02"},
        {L"TAB\tEND", 3, L"TAB_END Title 03"},
        {L"", 4, L"Title 04"},
        {L" ENDS. ", 5, L"ENDS Title 05"},
        {L"FILM", 99, L"FILM Title 99"},
    };
    for (const NameCase& c : names) EXPECT_EQ(TitleOutputBaseName(c.label, c.number), c.name);
}

TEST(DiscTitles, SourceBitrateFromBytesOverTime) {
    DiscTitle title;
    title.cells = {{0, 2999}, {5000, 6999}};  // 5000 sectors, 10,240,000 bytes
    title.seconds = 10;
    EXPECT_EQ(title.Bytes(), 10240000u);
    EXPECT_EQ(TitleSourceBitrate(title), L"8192");
    EXPECT_DOUBLE_EQ(TitleSecondsAt(title, 5120000), 5.0);
    title.seconds = 0;
    EXPECT_EQ(TitleSourceBitrate(title), L"");
}
