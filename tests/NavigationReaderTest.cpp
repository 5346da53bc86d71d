// Titles read as a player plays them, through the disc navigator, as a
// title's conversion reads them (TitleSourceFeed): the converter decodes
// what was fed, and its sound tells which cells came in which order. The
// angles disc holds a real interleaved two-angle block (angle 1 at 550 Hz,
// angle 2 at 660 Hz, between 440 Hz parts).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiscTitles.h"
#include "Files.h"
#include "Launcher.h"
#include "NavigationReader.h"
#include "TestSupport.h"
#include "TitleChoices.h"
#include "TitleJob.h"

namespace {

DiscTitle TitleOf(const std::string& disc, int number) {
    for (const DiscTitle& title : ReadDiscTitles(DiscPath(disc))) {
        if (title.number == number) return title;
    }
    return DiscTitle{};
}

// Bytes from a pipe's read end until the writer closes it.
uint64_t Drain(HANDLE readEnd) {
    std::vector<unsigned char> buffer(1 << 16);
    uint64_t count = 0;
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        count += got;
    }
    return count;
}

bool WaitDone(const SourceFeed& feed, DWORD milliseconds) {
    const ULONGLONG end = ::GetTickCount64() + milliseconds;
    while (!feed.Done() && ::GetTickCount64() < end) ::Sleep(10);
    return feed.Done();
}

// The feed's sound decoded by the converter from its standard input, as
// 8 kHz mono 16-bit samples; the converter's output when it failed.
std::string DecodedSound(SourceFeed& feed, std::string& converterOutput) {
    TempFolder folder;
    const std::wstring samples = folder.Path() + L"sound.raw";
    OwnedHandle readEnd = feed.Start();
    if (!readEnd) return std::string();
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    OwnedHandle log(::CreateFileW((folder.Path() + L"log.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    LaunchOptions options;
    options.input = ChildStream::kFile;
    options.inputFile = readEnd.Get();
    options.output = options.errors = ChildStream::kFile;
    options.outputFile = options.errorsFile = log.Get();
    ChildProcess child = StartChild(QuoteArgument(BinDir() + L"ffmpeg.exe") +
                                        L" -y -f mpeg -i - -map 0:a:0 -ac 1 -ar 8000 -f s16le " + QuoteArgument(samples),
                                    options);
    readEnd.Reset();
    log.Reset();
    if (!child.Started() || ::WaitForSingleObject(child.process.Get(), 120000) != WAIT_OBJECT_0) return std::string();
    WaitDone(feed, 10000);
    DWORD exitCode = 1;
    ::GetExitCodeProcess(child.process.Get(), &exitCode);
    if (exitCode != 0) converterOutput = ReadBytes(folder.Path() + L"log.txt");
    return ReadBytes(samples);
}

double SecondsOf(const std::string& samples) { return samples.size() / 2 / 8000.0; }

// The tone between two times (half a second kept off each end).
double ToneBetween(const std::string& samples, double from, double to) {
    const size_t first = static_cast<size_t>((from + 0.5) * 8000) * 2;
    const size_t last = static_cast<size_t>((to - 0.5) * 8000) * 2;
    if (last <= first || last > samples.size()) return 0;
    return ToneFrequency(samples.substr(first, last - first), 8000);
}

}  // namespace

TEST(NavigationReader, ChapterOfAProgram) {
    // Chapters 1 and 2 in chain 1 (programs 1 and 3), chapter 3 in chain 2.
    const std::vector<ChapterStart> film = {{1, 1}, {1, 3}, {2, 1}};
    // A title that starts at the second program of a chain another title plays.
    const std::vector<ChapterStart> later = {{1, 2}};
    struct Case {
        const std::vector<ChapterStart>* chapters;
        int chain;
        int program;
        int chapter;
    };
    const Case cases[] = {
        {&film, 1, 1, 1}, {&film, 1, 2, 1}, {&film, 1, 3, 2}, {&film, 1, 9, 2}, {&film, 2, 1, 3},
        {&film, 2, 4, 3}, {&film, 3, 1, 0}, {&later, 1, 1, 0}, {&later, 1, 2, 1}, {&later, 1, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chain " << c.chain << " program " << c.program);
        EXPECT_EQ(ChapterAtProgram(*c.chapters, c.chain, c.program), c.chapter);
    }
}

// Each angle alone, in the chain's order and at the title's length, never
// both angles' units; a title that starts at a later program of a shared
// chain starts there; a chapter range starts and ends at its chapters.
TEST(NavigationReader, ConvertsTheTitleAsAPlayerPlaysIt) {
    struct Part {
        double from, to, tone;
    };
    struct Case {
        const char* disc;
        int title, angle, firstChapter, lastChapter;
        double seconds;
        std::vector<Part> parts;
    };
    const Case cases[] = {
        {"angles", 1, 1, 1, 0, 16, {{0, 4, 440}, {4, 12, 550}, {12, 16, 440}}},
        {"angles", 1, 2, 1, 0, 16, {{0, 4, 440}, {4, 12, 660}, {12, 16, 440}}},
        {"angles", 1, 2, 2, 2, 8, {{0, 8, 660}}},
        {"angles", 1, 1, 2, 3, 12, {{0, 8, 550}, {8, 12, 440}}},
        // Its entry program starts at the GOP after the chapter mark at 4 s.
        {"title-shapes", 3, 1, 1, 0, 11.8, {{0, 11.8, 440}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.disc << " title " << c.title << " angle " << c.angle << " chapters "
                                        << c.firstChapter << "-" << c.lastChapter);
        const DiscTitle title = TitleOf(c.disc, c.title);
        ASSERT_EQ(title.number, c.title);
        EXPECT_NEAR(TitleChapters(title, c.firstChapter, c.lastChapter).seconds, c.seconds, 0.1);
        TitleChoice choice;
        choice.audio = title.audio.empty() ? -1 : 0;
        choice.angle = c.angle;
        choice.firstChapter = c.firstChapter;
        choice.lastChapter = c.lastChapter;
        TitleSourceFeed feed(DiscPath(c.disc), title, choice);
        std::string failure;
        const std::string samples = DecodedSound(feed, failure);
        ASSERT_EQ(failure, "");
        ASSERT_TRUE(feed.Done());
        EXPECT_EQ(feed.Failure(), L"");
        EXPECT_NEAR(feed.FedSeconds(), c.seconds, 0.1);
        // The pictures' time is exact; a unit cut out of a longer clip
        // carries some sound from before its first picture.
        EXPECT_NEAR(SecondsOf(samples), c.seconds, 0.7);
        for (const Part& part : c.parts) {
            SCOPED_TRACE(part.from);
            EXPECT_NEAR(ToneBetween(samples, part.from, part.to), part.tone, part.tone * 0.03);
        }
    }
}

// The cells the IFO lists for angle 1 span both angles' interleaved units;
// the navigator hands out one angle's only, and then tells the end.
TEST(NavigationReader, ReadsOneAnglesUnitsOnly) {
    const DiscTitle title = TitleOf("angles", 1);
    ASSERT_EQ(title.angles, 2);
    ASSERT_EQ(title.cells.size(), 3u);
    const uint64_t outside = (title.cells.front().Sectors() + title.cells.back().Sectors()) * kDvdSectorBytes;
    for (int angle : {1, 2}) {
        SCOPED_TRACE(angle);
        NavigationReader reader(DiscPath("angles"), title, angle);
        ASSERT_TRUE(reader.IsOpen());
        std::vector<unsigned char> block;
        BlockSource::Step step;
        while ((step = reader.ReadNext(block)) == BlockSource::Step::Data) {
            ASSERT_LE(block.size(), size_t{BlockSource::kBlockSectors} * kDvdSectorBytes);
        }
        EXPECT_EQ(step, BlockSource::Step::End);
        EXPECT_EQ(reader.ReadNext(block), BlockSource::Step::End);
        // Of the block's middle cell, about half: one angle's units.
        const uint64_t middle = title.cells[1].Sectors() * kDvdSectorBytes;
        EXPECT_GT(reader.BytesRead(), outside + middle / 3);
        EXPECT_LT(reader.BytesRead(), outside + middle * 2 / 3);
        // The title played in that angle counts those bytes, and its
        // bitrate and time of a failure are theirs.
        TitleChoice choice = DefaultChoice(title, "en");
        choice.angle = angle;
        const DiscTitle played = ChosenPart(title, choice);
        EXPECT_EQ(played.Bytes(), reader.BytesRead());
        EXPECT_DOUBLE_EQ(TitleSecondsAt(played, reader.BytesRead()), title.seconds);
    }
}

// The loops disc's title ends its first cell in a still without end and
// its second in a 3 s one, then its chain starts the title again: reading
// skips both stills (a still left standing would end it as stuck) and ends
// when the title comes round, each cell read once.
TEST(NavigationReader, SkipsStillsAndEndsWhereTheTitleLoops) {
    const DiscTitle title = TitleOf("loops", 1);
    ASSERT_EQ(title.cells.size(), 2u);
    NavigationReader reader(DiscPath("loops"), title);
    ASSERT_TRUE(reader.IsOpen());
    std::vector<unsigned char> block;
    BlockSource::Step step;
    while ((step = reader.ReadNext(block)) == BlockSource::Step::Data && reader.BytesRead() <= 2 * title.Bytes()) {
    }
    EXPECT_EQ(step, BlockSource::Step::End);
    EXPECT_EQ(reader.BytesRead(), title.Bytes());
}

// What the navigator cannot play is not opened: an angle or chapters the
// title does not have. Without navigation, angle 1 only falls back to the
// cells the IFO lists.
TEST(NavigationReader, AngleOrChaptersTheTitleLacks) {
    const DiscTitle title = TitleOf("angles", 1);
    ASSERT_EQ(title.chapters, 3);
    struct Case {
        int angle, firstChapter, lastChapter;
    };
    for (const Case& c : {Case{3, 1, 0}, Case{0, 1, 0}, Case{1, 4, 0}, Case{1, 3, 2}, Case{1, 0, 2}}) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " chapters " << c.firstChapter << "-"
                                        << c.lastChapter);
        EXPECT_FALSE(NavigationReader(DiscPath("angles"), title, c.angle, c.firstChapter, c.lastChapter).IsOpen());
        const std::unique_ptr<BlockSource> source =
            OpenTitleSource(DiscPath("angles"), title, c.angle, c.firstChapter, c.lastChapter);
        EXPECT_TRUE(!source || !source->IsOpen());
    }
    EXPECT_FALSE(NavigationReader(DiscPath("no-such-disc"), title).IsOpen());
}

// unreadable-vob is two-titles with VTS_01_1.VOB cut inside title 2: the
// feed hands out what could be read and ends with the place it failed.
TEST(NavigationReader, ReadErrorMidTitleEndsTheFeedWithAFailure) {
    const DiscTitle title = TitleOf("unreadable-vob", 2);
    ASSERT_EQ(title.number, 2);
    const uint32_t fileSectors =
        static_cast<uint32_t>(FileSizeOf(VobPath("unreadable-vob", "VTS_01_1.VOB")) / kDvdSectorBytes);
    ASSERT_GT(fileSectors, title.cells.front().firstSector);

    NavigationReader reader(DiscPath("unreadable-vob"), title);
    ASSERT_TRUE(reader.IsOpen());
    std::vector<unsigned char> block;
    BlockSource::Step step;
    while ((step = reader.ReadNext(block)) == BlockSource::Step::Data) {
    }
    EXPECT_EQ(step, BlockSource::Step::Failed);
    EXPECT_EQ(reader.ReadNext(block), BlockSource::Step::Failed);
    EXPECT_EQ(reader.FailedSector(), fileSectors);
    EXPECT_EQ(reader.BytesRead(), uint64_t{reader.FailedSector() - title.cells.front().firstSector} * kDvdSectorBytes);

    TitleChoice noSound;
    noSound.audio = -1;
    TitleSourceFeed feed(DiscPath("unreadable-vob"), title, noSound);
    OwnedHandle readEnd = feed.Start();
    ASSERT_TRUE(readEnd);
    EXPECT_EQ(Drain(readEnd.Get()), reader.BytesRead());
    ASSERT_TRUE(WaitDone(feed, 10000));
    const std::wstring prefix = L"Cannot read title 2 of the disc at sector " + std::to_wstring(reader.FailedSector());
    EXPECT_EQ(feed.Failure().substr(0, prefix.size()), prefix);
    EXPECT_EQ(feed.FedSeconds(), 0.0);
}
