// A disc's titles listed in a child process (ReadDiscTitlesApart): the
// same titles, every field of them, as ReadDiscTitles lists in place, read
// by korvane.exe started with its private switch; a helper that crashes,
// hangs or stops halfway leaves the caller running, with no titles and a
// message.
#include <gtest/gtest.h>

#include "DiscTitlesApart.h"
#include "TestSupport.h"

namespace {

void ExpectSameTitles(const std::vector<DiscTitle>& apart, const std::vector<DiscTitle>& inPlace) {
    ASSERT_EQ(apart.size(), inPlace.size());
    for (size_t i = 0; i < apart.size(); ++i) {
        SCOPED_TRACE(i);
        const DiscTitle &a = apart[i], &b = inPlace[i];
        EXPECT_EQ(a.number, b.number);
        EXPECT_EQ(a.titleSet, b.titleSet);
        EXPECT_EQ(a.titleInSet, b.titleInSet);
        EXPECT_EQ(a.chapters, b.chapters);
        EXPECT_EQ(a.seconds, b.seconds);
        ASSERT_EQ(a.cells.size(), b.cells.size());
        for (size_t c = 0; c < a.cells.size(); ++c) {
            EXPECT_EQ(a.cells[c].firstSector, b.cells[c].firstSector);
            EXPECT_EQ(a.cells[c].lastSector, b.cells[c].lastSector);
        }
        ASSERT_EQ(a.audio.size(), b.audio.size());
        for (size_t s = 0; s < a.audio.size(); ++s) {
            EXPECT_EQ(a.audio[s].streamId, b.audio[s].streamId);
            EXPECT_EQ(a.audio[s].coding, b.audio[s].coding);
            EXPECT_EQ(a.audio[s].channels, b.audio[s].channels);
            EXPECT_EQ(a.audio[s].language, b.audio[s].language.text);
        }
        ASSERT_EQ(a.subpictures.size(), b.subpictures.size());
        for (size_t s = 0; s < a.subpictures.size(); ++s) {
            EXPECT_EQ(a.subpictures[s].streamId, b.subpictures[s].streamId);
            EXPECT_EQ(a.subpictures[s].language, b.subpictures[s].language.text);
        }
    }
}

}  // namespace

TEST(DiscTitlesApart, KorvaneListsTheSameTitlesInAChildProcess) {
    const std::wstring korvane = BinDir() + L"korvane.exe";
    for (const char* disc : {"two-sets", "languages", "spanning", "bad-vts-ifo", "bad-ifo-garbage", "no-ifo"}) {
        SCOPED_TRACE(disc);
        std::wstring failure = L"not set";
        const std::vector<DiscTitle> apart = ReadDiscTitlesApart(DiscPath(disc), &failure, korvane);
        EXPECT_EQ(failure, L"") << "a disc without titles is no failure";
        ExpectSameTitles(apart, ReadDiscTitles(DiscPath(disc)));
    }
}

TEST(DiscTitlesApart, AHelperThatFailsLeavesTheCallerWithAMessage) {
    const std::wstring helper = TestToolsDir() + L"titlehelper.exe";
    // The stand-in lists as korvane.exe does when nothing goes wrong.
    std::wstring failure;
    EXPECT_EQ(ReadDiscTitlesApart(DiscPath("two-titles"), &failure, helper).size(), 2u);
    EXPECT_EQ(failure, L"");
    for (const wchar_t* how : {L"crash", L"hang", L"truncated", L"missing helper"}) {
        SCOPED_TRACE(ToUtf8(how));
        const std::wstring program = std::wstring(how) == L"missing helper" ? TestToolsDir() + L"no-such.exe" : helper;
        EXPECT_TRUE(ReadDiscTitlesApart(how, &failure, program, 5000).empty());
        EXPECT_EQ(failure, L"The disc's titles could not be read: its structure may be damaged.");
    }
}
