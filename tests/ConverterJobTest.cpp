// The conversion job on its own, with no window: what it tells its listener
// about passes, progress and the verdict, against the stand-in converter.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "ConverterJob.h"
#include "ConvertRoutines.h"
#include "OutputFiles.h"
#include "TestSupport.h"

namespace {

class RecordingListener : public JobListener {
public:
    std::vector<int> progress;
    std::vector<JobPass> passesEnded;
    std::vector<JobVerdict> verdicts;

    void JobProgress(int percent, double) override { progress.push_back(percent); }
    void JobPassEnded(JobPass pass) override { passesEnded.push_back(pass); }
    void JobFinished(const JobVerdict& verdict) override { verdicts.push_back(verdict); }
};

const char kProbe[] =
    "[probe]\n"
    "eprint   Duration: 00:00:08.00, start: 0.280000, bitrate: 6000 kb/s\\r\\n\n";

class ConverterJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InstallStandIn(app.Path()));
        description.sourceFile = app.Path() + L"clip.VOB";
        ASSERT_TRUE(WriteBytes(description.sourceFile, std::string(600000, 'v')));
        description.outputFile = app.Path() + L"clip(divx).avi";
        description.appFolder = app.Path();
    }

    void Script(const std::string& text) { ASSERT_TRUE(WriteStandInScript(app.Path(), text)); }

    // Polls as the window's timer would, with the program's own loop in
    // between, until the job is over.
    bool RunToEnd(DWORD timeoutMs = 30000) {
        const DWORD start = ::GetTickCount();
        while (job.Busy()) {
            if (::GetTickCount() - start > timeoutMs) return false;
            Application.HandleEvents(10);
            job.Poll();
        }
        return true;
    }

    size_t ConverterRuns() {
        std::istringstream log(ReadBytes(app.Path() + L"fakeconv.log"));
        size_t runs = 0;
        for (std::string line; std::getline(log, line);) runs += line.size() > 1;
        return runs;
    }

    TempFolder app;
    RecordingListener listener;
    ConverterJob job{listener};
    JobDescription description;
};

TEST_F(ConverterJobTest, PassesProgressAndVerdicts) {
    struct Case {
        const char* name;
        const char* encode;
        JobOutcome outcome;
        const wchar_t* reason;  // a part of it
        bool fileKept;
    };
    const Case cases[] = {
        {"a file made", "[encode]\nstatus 8 4 50\nwrite 500\n", JobOutcome::kSucceeded, L"", true},
        {"a non-zero exit", "[encode]\nstatus 8 2 50\nwrite 100\nexit 3\n", JobOutcome::kFailed, L"code 3", false},
        {"an empty file", "[encode]\nwrite 0\n", JobOutcome::kFailed, L"empty", false},
        {"no file", "[encode]\n", JobOutcome::kFailed, L"no file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener = RecordingListener{};
        ::DeleteFileW(description.outputFile.c_str());
        Script(std::string(kProbe) + c.encode);
        ASSERT_TRUE(job.Start(description));
        EXPECT_EQ(job.Pass(), JobPass::kProbe);
        ASSERT_TRUE(RunToEnd());
        // A file made is read back in a check pass.
        const JobPass last = c.fileKept ? JobPass::kCheck : JobPass::kEncode;
        std::vector<JobPass> passes = {JobPass::kProbe, JobPass::kAnalyse, JobPass::kEncode};
        if (c.fileKept) passes.push_back(JobPass::kCheck);
        EXPECT_EQ(listener.passesEnded, passes);
        ASSERT_EQ(listener.verdicts.size(), 1u);
        EXPECT_EQ(listener.verdicts[0].outcome, c.outcome);
        EXPECT_EQ(listener.verdicts[0].pass, last);
        EXPECT_NE(listener.verdicts[0].reason.find(c.reason), std::wstring::npos) << listener.verdicts[0].reason;
        EXPECT_EQ(FileExists(description.outputFile), c.fileKept);
        EXPECT_EQ(job.Pass(), JobPass::kIdle);
        EXPECT_EQ(job.DurationSeconds(), 8u);
        EXPECT_EQ(job.SourceBitrate(), L"6000");
        for (size_t i = 0; i < listener.progress.size(); ++i) {
            EXPECT_GE(listener.progress[i], 1);
            EXPECT_LE(listener.progress[i], kJobProgressMax);
            if (i > 0) {
                EXPECT_GE(listener.progress[i], listener.progress[i - 1]);
            }
        }
    }
}

TEST_F(ConverterJobTest, AConverterThatCannotStartGivesTheSystemsReason) {
    ASSERT_TRUE(::DeleteFileW((app.Path() + L"ffmpeg.exe").c_str()));
    EXPECT_FALSE(job.Start(description));
    EXPECT_FALSE(job.Busy());
    ASSERT_EQ(listener.verdicts.size(), 1u);
    EXPECT_EQ(listener.verdicts[0].outcome, JobOutcome::kNotStarted);
    EXPECT_EQ(listener.verdicts[0].pass, JobPass::kProbe);
    EXPECT_FALSE(listener.verdicts[0].reason.empty());
    EXPECT_TRUE(listener.passesEnded.empty());
}

TEST_F(ConverterJobTest, CancelEndsTheConverter) {
    struct Case {
        const char* name;
        const char* script;
        unsigned duration;  // known up front: no probe
        JobPass pass;
    };
    const Case cases[] = {
        {"in the probe", "[probe]\nhang\n", 0, JobPass::kProbe},
        {"in the analysis, its samples fed", "[analyse]\nhang\n", 8, JobPass::kAnalyse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener = RecordingListener{};
        ::DeleteFileW((app.Path() + L"fakeconv.log").c_str());
        Script(c.script);
        description.durationSeconds = c.duration;
        description.sourceBitrate = c.duration ? L"6000" : L"";
        ASSERT_TRUE(job.Start(description));
        EXPECT_EQ(job.Pass(), c.pass);
        OwnedHandle converter(::OpenProcess(SYNCHRONIZE, FALSE, job.ProcessId()));
        ASSERT_TRUE(converter);
        for (int wait = 0; wait < 500 && ConverterRuns() == 0; ++wait) ::Sleep(10);
        job.Cancel();
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(::WaitForSingleObject(converter.Get(), 5000), WAIT_OBJECT_0);
        ASSERT_EQ(listener.verdicts.size(), 1u);
        EXPECT_EQ(listener.verdicts[0].outcome, JobOutcome::kCancelled);
        EXPECT_EQ(listener.verdicts[0].pass, c.pass);
        EXPECT_EQ(ConverterRuns(), 1u) << "no encode pass after a cancel";
        EXPECT_FALSE(FileExists(output::WorkingPath(description.outputFile, 0)));
    }
}

TEST_F(ConverterJobTest, AKnownDurationAndBitrateSkipTheProbePass) {
    // The probe section serves the check of the finished file only.
    Script("[probe]\neprint   Duration: 00:00:08.00,\\r\\n\nexit 7\n[encode]\nstatus 8 4 50\nwrite 10\n");
    description.durationSeconds = 8;
    description.sourceBitrate = L"6000";
    ASSERT_TRUE(job.Start(description));
    EXPECT_EQ(job.Pass(), JobPass::kAnalyse);
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(listener.verdicts.size(), 1u);
    EXPECT_EQ(listener.verdicts[0].outcome, JobOutcome::kSucceeded);
    EXPECT_EQ(listener.passesEnded, (std::vector<JobPass>{JobPass::kAnalyse, JobPass::kEncode, JobPass::kCheck}));
    EXPECT_FALSE(listener.progress.empty());
    const std::string log = ReadBytes(app.Path() + L"fakeconv.log");
    EXPECT_EQ(ConverterRuns(), 3u) << "the analysis, the encode pass and the check of its file";
    const std::wstring working = description.outputFile + L".partial.avi";
    EXPECT_NE(log.find(ToUtf8(EncodeCommand(0, app.Path(), description.sourceFile, working, L"6000"))),
              std::string::npos);
    EXPECT_EQ(FileSizeOf(description.outputFile), 10u);
}

// The analysis pass reads the samples of the clip and its report decides
// the picture's filters in the encode command; whatever it could not tell
// leaves the picture as it is. A format without a picture has no analysis.
TEST_F(ConverterJobTest, TheAnalysisDecidesThePictureOfTheEncode) {
    const std::string report =
        "eprint     Stream #0:1[0x1e0]: Video: mpeg2video (Main), yuv420p(tv, top first), 720x576 "
        "[SAR 16:15 DAR 4:3], 25 fps, 25 tbr, 90k tbn\\r\\n\n"
        "eprint [Parsed_cropdetect_1 @ 0000] x1:0 x2:719 y1:72 y2:503 w:720 h:432 x:0 y:72 pts:1 t:0.04 "
        "crop=720:432:0:72\\r\\n\n"
        "eprint [Parsed_idet_0 @ 0000] Repeated Fields: Neither:   100 Top:     0 Bottom:     0\\r\\n\n"
        "eprint [Parsed_idet_0 @ 0000] Multi frame detection: TFF:   100 BFF:     0 Progressive:     0 "
        "Undetermined:     0\\r\\n\n";
    struct Case {
        const char* name;
        int format;
        const char* analysis;
        std::vector<JobPass> passes;
        const char* filters;  // in the encode command, between the input and the format's arguments
    };
    const Case cases[] = {
        {"interlaced and letterboxed", 0, report.c_str(),
         {JobPass::kProbe, JobPass::kAnalyse, JobPass::kEncode, JobPass::kCheck},
         " -vf idet,yadif=deint=interlaced,crop=720:432:0:72 -y -vtag DIVX"},
        {"the converter failed", 0, "eprint pipe:: Invalid data found when processing input\\r\\n\nexit 1\n",
         {JobPass::kProbe, JobPass::kAnalyse, JobPass::kEncode, JobPass::kCheck}, "\" -y -vtag DIVX"},
        {"sound only", 8, report.c_str(), {JobPass::kProbe, JobPass::kEncode, JobPass::kCheck}, "\" -y -acodec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener = RecordingListener{};
        ::DeleteFileW((app.Path() + L"fakeconv.log").c_str());
        description.formatIndex = c.format;
        description.outputFile = app.Path() + L"clip" + kOutputFormats[c.format].suffix;
        Script(std::string(kProbe) + "[analyse]\ndrain\n" + c.analysis + "[encode]\nwrite 10\n");
        ASSERT_TRUE(job.Start(description));
        ASSERT_TRUE(RunToEnd());
        ASSERT_EQ(listener.verdicts.size(), 1u);
        EXPECT_EQ(listener.verdicts[0].outcome, JobOutcome::kSucceeded);
        EXPECT_EQ(listener.passesEnded, c.passes);
        const std::string log = ReadBytes(app.Path() + L"fakeconv.log");
        const std::wstring working = output::WorkingPath(description.outputFile, 0);
        const std::string encode = ToUtf8(EncodeCommand(c.format, app.Path(), description.sourceFile, working, L"6000",
                                                        job.Picture()));
        EXPECT_NE(log.find(encode), std::string::npos) << log;
        EXPECT_NE(encode.find(c.filters), std::string::npos) << encode;
        // The clip is smaller than the samples together: it was read whole.
        EXPECT_EQ(log.find("stdin 600000") != std::string::npos, c.passes.size() == 4) << log;
        ::DeleteFileW(description.outputFile.c_str());
    }
}

TEST(QuoteArgument, GivesTheArgumentBackThroughTheRuntimesParser) {
    const struct {
        const wchar_t* argument;
        const wchar_t* quoted;
    } cases[] = {
        {L"C:\\Tools\\ffmpeg.exe", L"\"C:\\Tools\\ffmpeg.exe\""},
        {L"D:\\VIDEO_TS\\VTS 01.VOB", L"\"D:\\VIDEO_TS\\VTS 01.VOB\""},
        {L"", L"\"\""},
        {L"C:\\out\\", L"\"C:\\out\\\\\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteArgument(c.argument), c.quoted) << c.argument;
}

}  // namespace
