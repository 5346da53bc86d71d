// The passes of a job that depend on its source: the sound's bitrate the
// probe's description of the source gives, and the picture's analysis on a
// disc that does not answer, against the stand-in converter.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GatedSource.h"
#include "JobFixture.h"
#include "Text.h"

namespace {

using namespace jobtests;

class JobPassesTest : public ConverterJobTest {};

// The H.264/AVC row's sound follows the source's channels as the probe
// describes them: a mono clip gets the row's mono bitrate, one with a
// stereo stream beside the mono one the stereo bitrate.
TEST_F(JobPassesTest, TheProbeTellsAMonoSource) {
    const struct {
        const char* streams;
        const wchar_t* sound;
    } cases[] = {
        {"  Stream #0:1[0x80]: Audio: ac3, 48000 Hz, mono, fltp, 96 kb/s\\r\\n", L" -ab 96000 -ar 48000 -ac 2 "},
        {"  Stream #0:1[0x80]: Audio: ac3, 48000 Hz, mono, fltp, 96 kb/s\\r\\n"
         "  Stream #0:2[0x81]: Audio: ac3, 48000 Hz, stereo, fltp, 192 kb/s\\r\\n",
         L" -ab 160000 -ar 48000 -ac 2 "},
        {"  Stream #0:1[0x80]: Audio: ac3, 48000 Hz, 5.1(side), fltp, 448 kb/s\\r\\n", L" -ab 160000 -ar 48000 -ac 2 "},
    };
    description.formatIndex = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.streams);
        ::DeleteFileW((app.Path() + L"fakeconv.log").c_str());
        Script(std::string(kProbe) + "eprint " + c.streams + "\n[encode]\nwrite 500\n");
        ASSERT_TRUE(job.Start(description));
        ASSERT_TRUE(RunToEnd());
        std::istringstream log(ReadBytes(app.Path() + L"fakeconv.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_NE(lines[2].find(ToUtf8(c.sound)), std::string::npos) << lines[2];
        ::DeleteFileW(description.outputFile.c_str());
    }
}

// The picture's analysis on a disc whose reads do not return: it ends
// after its time, the encode goes ahead with the picture as it is, and a
// stop ends it at once, leaving the read to end alone.
TEST_F(JobPassesTest, AnAnalysisThatTakesTooLongEndsAndAStopEndsItAtOnce) {
    Script(std::string(kProbe) + "[analyse]\ndrain\n[encode]\nwrite 500\n");
    const std::shared_ptr<ReadGate> gate = std::make_shared<ReadGate>();
    description.pictureSamples = [gate]() -> std::unique_ptr<BlockSource> {
        return std::make_unique<GatedSource>(gate, 0);
    };
    description.analysisTimeLimitMs = 1000;
    ASSERT_TRUE(job.Start(description));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(listener.passesEnded,
              (std::vector<JobPass>{JobPass::kProbe, JobPass::kAnalyse, JobPass::kEncode, JobPass::kCheck}));
    ASSERT_EQ(listener.verdicts.size(), 1u);
    EXPECT_EQ(listener.verdicts[0].outcome, JobOutcome::kSucceeded) << ToUtf8(listener.verdicts[0].message);
    EXPECT_TRUE(job.Picture().crop.Empty());
    EXPECT_EQ(job.Picture().deinterlace, picture::Deinterlace::None);

    ::DeleteFileW(description.outputFile.c_str());
    listener = RecordingListener{};
    const std::shared_ptr<ReadGate> held = std::make_shared<ReadGate>();
    description.pictureSamples = [held]() -> std::unique_ptr<BlockSource> {
        return std::make_unique<GatedSource>(held, 0);
    };
    description.analysisTimeLimitMs = kAnalysisTimeLimitMs;
    ASSERT_TRUE(job.Start(description));
    while (job.Pass() != JobPass::kAnalyse) {
        ASSERT_TRUE(job.Busy());
        Application.HandleEvents(10);
        job.Poll();
    }
    ASSERT_TRUE(held->Waiting(10000));
    job.Stop();
    EXPECT_FALSE(job.Busy());
    ASSERT_EQ(listener.verdicts.size(), 1u);
    EXPECT_EQ(listener.verdicts[0].outcome, JobOutcome::kCancelled);
    EXPECT_EQ(listener.verdicts[0].pass, JobPass::kAnalyse);
    EXPECT_FALSE(held->SourceGone()) << "the read still holds the samples' thread";
    gate->Open();
    held->Open();
}

}  // namespace
