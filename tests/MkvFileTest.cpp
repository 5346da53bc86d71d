// The files that keep a title whole, made by the real converter from the
// tracks disc (three sound tracks of three codings and two languages, a
// commentary, three subtitle streams, chapters) and read back by the
// converter itself: the tracks, their languages, names and flags, the
// palette and frame in the subtitle tracks' private data, a subtitle
// decoded in the palette's colour, the chapters and the file's title.
#include <gtest/gtest.h>

#include "ConverterText.h"
#include "MkvTracks.h"
#include "Processes.h"
#include "TestSupport.h"
#include "Text.h"
#include "TitleJob.h"
#include "TrackListing.h"

namespace {

constexpr int kMkvH264 = 9, kMkvH265 = 10, kMkvCopy = 11;

std::wstring Converter() { return QuoteArgument(BinDir() + L"ffmpeg.exe"); }

class MkvJob : public JobListener {
public:
    void JobProgress(int, double) override {}
    void JobFinished(const JobVerdict& finished) override { verdict = finished; }

    bool Run(const JobDescription& description) {
        if (!job.Start(description)) return false;
        const DWORD start = ::GetTickCount();
        while (job.Busy()) {
            if (::GetTickCount() - start > 240000) return false;
            Application.HandleEvents(10);
            job.Poll();
        }
        return true;
    }

    ConverterJob job{*this};
    JobVerdict verdict;
};

// The tracks disc's title made into a file of the row, the English sound
// chosen with its forced captions.
std::wstring MakeFile(int format, const std::wstring& folder, const DiscTitle& title, Quality quality) {
    JobDescription description;
    description.formatIndex = format;
    description.quality = quality;
    description.outputFile = folder + L"TRACKS Title 01" + kOutputFormats[format].suffix;
    description.appFolder = BinDir();
    description.sourceFile = DiscPath("tracks") + L"\\VIDEO_TS\\VTS_01_1.VOB";
    TitleChoice choice;
    choice.audio = 0;
    choice.subtitles = TitleChoice::kForcedCaptions;
    DescribeTitleJob(description, DiscPath("tracks"), title, choice, MkvFileTitle(L"TRACKS", title.number));
    MkvJob run;
    if (!run.Run(description)) return std::wstring();
    EXPECT_EQ(run.verdict.outcome, JobOutcome::kSucceeded) << ToUtf8(run.verdict.message);
    return run.verdict.savedPath;
}

FileListing ListFile(const std::wstring& file) {
    return ReadFileListing(FromUtf8(RunCaptured(Converter() + L" -hide_banner -i " + QuoteArgument(file)).output));
}

// The colour (0xRRGGBB) at x, y of the file's picture at frame 50 (2 s in),
// the subtitle track laid over it.
uint32_t ColourWithSubtitles(const std::wstring& file, int track, int x, int y, const std::wstring& folder) {
    const std::wstring raw = folder + L"frame.rgb";
    RunCaptured(Converter() + L" -y -i " + QuoteArgument(file) + L" -filter_complex \"[0:v][0:s:" +
                std::to_wstring(track) + L"]overlay,select='eq(n\\,50)'\" -frames:v 1 -f rawvideo -pix_fmt rgb24 " +
                QuoteArgument(raw));
    const std::string bytes = ReadBytes(raw);
    const size_t at = (static_cast<size_t>(y) * 720 + static_cast<size_t>(x)) * 3;
    if (bytes.size() < at + 3) return 0xFFFFFFFF;
    auto c = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return c(0) << 16 | c(1) << 8 | c(2);
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

class MkvFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<DiscTitle> titles = ReadDiscTitles(DiscPath("tracks"));
        ASSERT_EQ(titles.size(), 1u) << "run scripts/make-discs.sh";
        title = titles[0];
    }

    // The tracks, names, languages and flags every row gives the title.
    void ExpectTracks(const FileListing& listing, const wchar_t* videoCodec) {
        EXPECT_EQ(listing.title, L"TRACKS Title 01");
        ASSERT_EQ(listing.streams.size(), 7u);
        EXPECT_EQ(listing.streams[0].kind, ListedStream::Kind::Video);
        EXPECT_EQ(listing.streams[0].codec, videoCodec);
        const struct {
            const wchar_t* codec;
            const wchar_t* language;
            const wchar_t* name;
            bool isDefault, forced;
        } expected[] = {
            {L"ac3", L"eng", L"English (AC-3, 2.0)", true, false},
            {L"mp2", L"ger", L"German (MPEG-1, 2.0)", false, false},
            {L"flac", L"eng", L"Commentary (LPCM, 2.0)", false, false},
            {L"dvd_subtitle", L"eng", L"English", false, false},
            {L"dvd_subtitle", L"ger", L"German", false, false},
            {L"dvd_subtitle", L"ger", L"German (forced)", false, true},
        };
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const ListedStream& stream = listing.streams[i + 1];
            EXPECT_EQ(stream.codec, expected[i].codec);
            EXPECT_EQ(stream.language, expected[i].language);
            EXPECT_EQ(stream.title, expected[i].name);
            EXPECT_EQ(stream.isDefault, expected[i].isDefault);
            EXPECT_EQ(stream.forced, expected[i].forced);
        }
        // The disc's chapters, named by their numbers.
        ASSERT_EQ(listing.chapters.size(), 3u);
        const double starts[] = {0, 4.2, 7.8};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(listing.chapters[i].start, starts[i], 0.05) << i;
            EXPECT_EQ(listing.chapters[i].title, L"Chapter " + std::to_wstring(i + 1));
        }
        // Nothing of the plan missing, as the verdict reads it.
        const MkvTracks plan = PlanMkvTracks(title, 0, TitleChoice::kForcedCaptions);
        EXPECT_TRUE(MissingFromListing(plan, ReadChapterMetadata(ChapterMetadata(title, TitleChoice{})), listing)
                        .empty());
    }

    DiscTitle title;
    TempFolder out;
};

}  // namespace

TEST_F(MkvFileTest, TheH264FileKeepsEveryTrackWithItsTagsFlagsColoursAndChapters) {
    const std::wstring file = MakeFile(kMkvH264, out.Path(), title, Quality::Standard);
    ASSERT_FALSE(file.empty());
    const FileListing listing = ListFile(file);
    ExpectTracks(listing, L"h264");
    // Each subtitle track's private data: the frame and the title's palette.
    const std::string bytes = ReadBytes(file);
    std::string palette = SubtitlePaletteText(title);
    for (size_t at = palette.find(','); at != std::string::npos; at = palette.find(',', at + 2)) palette.insert(at + 1, " ");
    const std::string head = "size: 720x576\npalette: " + palette + "\n";
    size_t found = 0;
    for (size_t at = bytes.find(head); at != std::string::npos && at < 65536; at = bytes.find(head, at + 1)) ++found;
    EXPECT_EQ(found, 3u) << "one for each subtitle track";
    // The English forced caption (1-3 s, a green box at 280,80) decoded from
    // the file in the palette's green; the picture's blue beside it.
    EXPECT_TRUE(Near(ColourWithSubtitles(file, 0, 360, 100, out.Path()), 0x00FC01, 24));
    EXPECT_TRUE(Near(ColourWithSubtitles(file, 0, 100, 300, out.Path()), 0x203080, 24));
}

TEST_F(MkvFileTest, TheCopyKeepsThePictureAndTheTracksAtTheTitlesLength) {
    const std::wstring file = MakeFile(kMkvCopy, out.Path(), title, Quality::Standard);
    ASSERT_FALSE(file.empty());
    const FileListing listing = ListFile(file);
    ExpectTracks(listing, L"mpeg2video");
    double seconds = 0;
    ASSERT_TRUE(ReadProbedDuration(FromUtf8(RunCaptured(Converter() + L" -i " + QuoteArgument(file)).output), seconds));
    EXPECT_NEAR(seconds, title.seconds, 0.5);
    EXPECT_TRUE(Near(ColourWithSubtitles(file, 0, 360, 100, out.Path()), 0x00FC01, 24));
}

TEST_F(MkvFileTest, TheH265FileKeepsTheTracksAtItsQuality) {
    const std::wstring file = MakeFile(kMkvH265, out.Path(), title, Quality::Small);
    ASSERT_FALSE(file.empty());
    ExpectTracks(ListFile(file), L"hevc");
}
