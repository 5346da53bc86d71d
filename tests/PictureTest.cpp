// The picture with the real converter, on the sources scripts/make-fixtures.sh
// and make-discs.sh make: what the analysis decides for each kind of source,
// and what comes out: no combing, film frames from hard telecine, a
// progressive source untouched, the display aspect in Flash Video and Song
// PSP, letterbox bars gone, a dark scene's frame kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "ConverterJob.h"
#include "DiscTitles.h"
#include "PictureAnalysis.h"
#include "TestSupport.h"
#include "TitleJob.h"

using picture::AnalysisReader;
using picture::AnalysisReport;
using picture::Deinterlace;

namespace {

constexpr int kDivX = 0, kFlashVideo = 6, kPsp = 7;

std::wstring Fixture(const wchar_t* name) { return FixturesDir() + name; }

std::wstring Converter() { return QuoteArgument(BinDir() + L"ffmpeg.exe"); }

// A job with no window, run to its end; with analysisOnly it is stopped
// once the analysis has decided.
class PictureJob : public JobListener {
public:
    explicit PictureJob(bool analysisOnly = false) : analysisOnly_(analysisOnly) {}

    void JobProgress(int, double) override {}
    void JobPassEnded(JobPass pass) override {
        if (analysisOnly_ && pass == JobPass::kAnalyse) job.Cancel();
    }
    void JobFinished(const JobVerdict& finished) override { verdict = finished; }

    bool Run(const JobDescription& description) {
        if (!job.Start(description)) return false;
        const DWORD start = ::GetTickCount();
        while (job.Busy()) {
            if (::GetTickCount() - start > 180000) return false;
            Application.HandleEvents(10);
            job.Poll();
        }
        return true;
    }

    ConverterJob job{*this};
    JobVerdict verdict;

private:
    bool analysisOnly_;
};

JobDescription ClipJob(const std::wstring& source, int format, const std::wstring& output) {
    JobDescription description;
    description.sourceFile = source;
    description.formatIndex = format;
    description.outputFile = output;
    description.appFolder = BinDir();
    return description;
}

// What the converter's idet makes of a file's picture, with the file's
// frame size, pixel aspect and rate.
AnalysisReport Examine(const std::wstring& file) {
    const RunResult run = RunCaptured(Converter() + L" -hide_banner -i " + QuoteArgument(file) +
                                      L" -map 0:v:0 -vf idet -f null -");
    AnalysisReader reader;
    reader.Read(FromUtf8(run.output));
    return reader.Report();
}

// The frames a file holds (none made up to keep a frame rate), in grey,
// scaled to width x height; only the frame at `second` when that is 0 or
// more.
std::vector<std::string> GreyFrames(const std::wstring& file, int width, int height, const std::wstring& folder,
                                    int second = -1) {
    const std::wstring raw = folder + L"frames.grey";
    const std::wstring seek = second >= 0 ? L" -ss " + std::to_wstring(second) : L"";
    const std::wstring one = second >= 0 ? L" -frames:v 1" : L"";
    const RunResult run = RunCaptured(Converter() + L" -y" + seek + L" -i " + QuoteArgument(file) + L" -vf scale=" +
                                      std::to_wstring(width) + L":" + std::to_wstring(height) + L",format=gray" + one +
                                      L" -vsync 0 -f rawvideo " + QuoteArgument(raw));
    std::vector<std::string> frames;
    const std::string bytes = ReadBytes(raw);
    const size_t size = static_cast<size_t>(width) * height;
    for (size_t at = 0; run.exitCode == 0 && at + size <= bytes.size(); at += size) frames.push_back(bytes.substr(at, size));
    return frames;
}

// The mean brightness of columns [first, last) of a grey frame.
double ColumnsMean(const std::string& frame, int width, int first, int last) {
    double sum = 0;
    size_t count = 0;
    for (size_t row = 0; row < frame.size() / width; ++row) {
        for (int x = first; x < last; ++x, ++count) sum += static_cast<unsigned char>(frame[row * width + x]);
    }
    return count ? sum / count : 0;
}

// The mean brightness of rows [first, last).
double RowsMean(const std::string& frame, int width, int first, int last) {
    double sum = 0;
    for (size_t i = static_cast<size_t>(first) * width; i < static_cast<size_t>(last) * width; ++i) {
        sum += static_cast<unsigned char>(frame[i]);
    }
    return sum / ((last - first) * width);
}

double MeanDifference(const std::string& a, const std::string& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
    return sum / a.size();
}

class PictureTest : public ::testing::Test {
protected:
    // Converts a clip as Korvane does; the file made, empty when the job failed.
    std::wstring Convert(const std::wstring& source, int format, PictureJob& run) {
        const std::wstring output = out.Path() + L"out" + kOutputFormats[format].suffix;
        ::DeleteFileW(output.c_str());
        EXPECT_TRUE(run.Run(ClipJob(source, format, output)));
        EXPECT_EQ(run.verdict.outcome, JobOutcome::kSucceeded) << ToUtf8(run.verdict.reason);
        return run.verdict.outcome == JobOutcome::kSucceeded ? output : std::wstring();
    }

    TempFolder out;
};

// The decision on each kind of source; the last two are large enough to
// be sampled at twelve points rather than read whole, a clip and a title.
TEST_F(PictureTest, TheAnalysisDecidesForEachKindOfSource) {
    const std::vector<DiscTitle> titles = ReadDiscTitles(DiscPath("letterbox"));
    ASSERT_EQ(titles.size(), 1u);
    const picture::Crop whole, letterbox{720, 432, 0, 72};
    struct Case {
        const char* name;
        std::wstring source;  // empty: the letterbox disc's title
        int width, height;
        Deinterlace deinterlace;
        picture::Crop crop;
    };
    const Case cases[] = {
        {"interlaced", Fixture(L"picture-interlaced.vob"), 720, 576, Deinterlace::FlaggedFrames, whole},
        {"hard telecine", Fixture(L"picture-telecined.vob"), 720, 480, Deinterlace::FieldMatch, whole},
        {"soft telecine", Fixture(L"picture-soft-telecined.vob"), 720, 480, Deinterlace::None, whole},
        {"progressive", Fixture(L"picture-progressive.vob"), 720, 576, Deinterlace::None, whole},
        // The stream's flags decide where idet sees otherwise.
        {"woven fields coded progressive", Fixture(L"picture-woven-coded-progressive.vob"), 720, 576, Deinterlace::None,
         whole},
        {"progressive pictures coded interlaced", Fixture(L"picture-progressive-coded-interlaced.vob"), 720, 576,
         Deinterlace::FlaggedFrames, whole},
        {"letterboxed", Fixture(L"picture-letterbox.vob"), 720, 576, Deinterlace::None, letterbox},
        {"a dark scene between bright ones", Fixture(L"picture-dark.vob"), 720, 576, Deinterlace::None, whole},
        {"a letterboxed clip, sampled", Fixture(L"picture-letterbox-long.vob"), 720, 576, Deinterlace::None, letterbox},
        {"a letterboxed title, sampled", L"", 720, 576, Deinterlace::None, letterbox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobDescription description = ClipJob(c.source, kDivX, out.Path() + L"out(divx).avi");
        if (c.source.empty()) {
            description.sourceFile = DiscPath("letterbox") + L"\\VIDEO_TS\\VTS_01_1.VOB";
            TitleChoice firstTrack;
            firstTrack.audio = 0;
            DescribeTitleJob(description, DiscPath("letterbox"), titles[0], firstTrack);
        }
        PictureJob run(true);
        ASSERT_TRUE(run.Run(description));
        EXPECT_EQ(run.verdict.outcome, JobOutcome::kCancelled) << "stopped after the analysis";
        const picture::PictureDecision& decision = run.job.Picture();
        EXPECT_EQ(decision.source.width, c.width);
        EXPECT_EQ(decision.source.height, c.height);
        EXPECT_EQ(decision.deinterlace, c.deinterlace);
        EXPECT_EQ(decision.crop.width, c.crop.width);
        EXPECT_EQ(decision.crop.height, c.crop.height);
        EXPECT_EQ(decision.crop.x, c.crop.x);
        EXPECT_EQ(decision.crop.y, c.crop.y);
    }
}

// Rendered at 50 pictures a second and woven into fields: every moving
// edge combs in a plain conversion; Korvane's has none.
TEST_F(PictureTest, AnInterlacedSourceComesOutWithoutCombing) {
    const std::wstring source = Fixture(L"picture-interlaced.vob");
    const AnalysisReport before = Examine(source);
    ASSERT_GE(before.fields.topFirst, 90) << "the source combs";

    PictureJob run;
    const std::wstring output = Convert(source, kDivX, run);
    ASSERT_FALSE(output.empty());
    const AnalysisReport after = Examine(output);
    const int64_t judged = after.fields.topFirst + after.fields.bottomFirst + after.fields.progressive;
    EXPECT_GE(judged, 95) << "every frame kept";
    EXPECT_LE((after.fields.topFirst + after.fields.bottomFirst) * 20, judged) << "at most one frame in twenty combed";
    EXPECT_DOUBLE_EQ(after.framesPerSecond, 25);
}

// A progressive source passes as a plain conversion would make it: no
// deinterlacer blurs it.
TEST_F(PictureTest, AProgressiveSourceComesOutAsAPlainConversion) {
    const std::wstring source = Fixture(L"picture-progressive.vob");
    PictureJob run;
    const std::wstring output = Convert(source, kDivX, run);
    ASSERT_FALSE(output.empty());
    const std::wstring plain = out.Path() + L"plain.avi";
    ASSERT_EQ(RunCaptured(EncodeCommand(kDivX, BinDir(), source, plain, run.job.SourceBitrate())).exitCode, 0u);

    const std::vector<std::string> ours = GreyFrames(output, 720, 576, out.Path());
    const std::vector<std::string> theirs = GreyFrames(plain, 720, 576, out.Path());
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_GE(ours.size(), 95u);
    double squares = 0, samples = 0;
    for (size_t f = 0; f < ours.size(); ++f) {
        for (size_t i = 0; i < ours[f].size(); ++i) {
            const double d = static_cast<unsigned char>(ours[f][i]) - static_cast<unsigned char>(theirs[f][i]);
            squares += d * d;
        }
        samples += static_cast<double>(ours[f].size());
    }
    const double psnr = squares == 0 ? 100 : 10 * std::log10(255.0 * 255.0 * samples / squares);
    EXPECT_GE(psnr, 60) << "PSNR against the plain conversion";
}

// Film put on NTSC video by 3:2 pulldown comes out as its 23.976 film
// frames: none repeated, none combed.
TEST_F(PictureTest, HardTelecineComesOutAsTheFilmsFrames) {
    PictureJob run;
    const std::wstring output = Convert(Fixture(L"picture-telecined.vob"), kDivX, run);
    ASSERT_FALSE(output.empty());
    const AnalysisReport after = Examine(output);
    EXPECT_NEAR(after.framesPerSecond, 24000.0 / 1001, 0.01);
    EXPECT_EQ(after.fields.topFirst + after.fields.bottomFirst, 0);

    const std::vector<std::string> frames = GreyFrames(output, 160, 120, out.Path());
    EXPECT_NEAR(static_cast<double>(frames.size()), 4 * 24000.0 / 1001, 2) << "four seconds of film";
    ASSERT_GE(frames.size(), 3u);
    // The delivered converter's decimate hands the film's last frame on
    // twice when the stream ends (97 frames for 96): that one is not judder.
    double least = 255;
    for (size_t f = 1; f + 1 < frames.size(); ++f) least = std::min(least, MeanDifference(frames[f - 1], frames[f]));
    // A repeated frame differs by about 0.02 from the one before; film frames by 2 or more.
    EXPECT_GT(least, 0.5) << "no frame repeats the one before";
}

// Flash Video: square pixels at the source's display aspect. Song PSP: its
// 480x272 frame in square pixels, a 4:3 picture between bars at its sides,
// a 16:9 one filling it. The letterboxed film loses its bars in every
// shape; the dark scene keeps its frame.
TEST_F(PictureTest, EachFormatShowsThePictureAtItsDisplayAspect) {
    struct Case {
        const char* name;
        const wchar_t* source;
        int format;
        int width, height;
        int sarNum, sarDen;
        int bar;  // columns of black at each side of the PSP's frame
    };
    const Case cases[] = {
        {"4:3 PAL as Flash Video", L"picture-progressive.vob", kFlashVideo, 768, 576, 1, 1, 0},
        {"16:9 NTSC as Flash Video", L"picture-soft-telecined.vob", kFlashVideo, 854, 480, 1, 1, 0},
        {"4:3 PAL on the PSP", L"picture-progressive.vob", kPsp, 480, 272, 1, 1, 58},
        {"16:9 NTSC on the PSP", L"picture-soft-telecined.vob", kPsp, 480, 272, 1, 1, 0},
        {"letterboxed, pixel aspect kept", L"picture-letterbox.vob", kDivX, 720, 432, 16, 15, 0},
        {"letterboxed on the PSP", L"picture-letterbox.vob", kPsp, 480, 272, 1, 1, 0},
        {"a dark scene keeps its frame", L"picture-dark.vob", kDivX, 720, 576, 16, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureJob run;
        const std::wstring output = Convert(Fixture(c.source), c.format, run);
        if (output.empty()) continue;
        const AnalysisReport made = Examine(output);
        EXPECT_EQ(made.source.width, c.width);
        EXPECT_EQ(made.source.height, c.height);
        EXPECT_EQ(made.source.sarNum, c.sarNum);
        EXPECT_EQ(made.source.sarDen, c.sarDen);
        if (c.format != kPsp) continue;
        const std::vector<std::string> frames = GreyFrames(output, 480, 272, out.Path(), 2);
        ASSERT_EQ(frames.size(), 1u);
        const std::string& frame = frames[0];
        if (c.bar > 0) {
            EXPECT_LT(ColumnsMean(frame, 480, 0, c.bar - 2), 20);
            EXPECT_LT(ColumnsMean(frame, 480, 480 - c.bar + 2, 480), 20);
        }
        // The picture reaches the bars at its sides, and the frame's edges
        // elsewhere: no bars above and below.
        EXPECT_GT(ColumnsMean(frame, 480, c.bar + 2, c.bar + 6), 30);
        EXPECT_GT(ColumnsMean(frame, 480, 480 - c.bar - 6, 480 - c.bar - 2), 30);
        EXPECT_GT(RowsMean(frame, 480, 2, 6), 30);
        EXPECT_GT(RowsMean(frame, 480, 266, 270), 30);
    }
}

}  // namespace
