// The conversion job on its own, with no window: what it tells its listener
// about passes, progress and the verdict, against the stand-in converter.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "ConverterJob.h"
#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "DiscTitles.h"
#include "GatedSource.h"
#include "JobFixture.h"
#include "OutputFiles.h"
#include "TestSupport.h"
#include "TitleJob.h"

namespace {
using namespace jobtests;

// Each row plays a scripted encode on the one job of the fixture, so a row also shows that the job
// can start again after the success or failure before it.
TEST_F(ConverterJobTest, PassesProgressAndVerdicts) {
    struct Case {
        // Goes into the trace only, so that a failed expectation names its row.
        const char* name;
        const char* encode;
        JobOutcome outcome;
        const wchar_t* reason;  // a part of it
        bool fileKept;
    };
    // The script decides the verdict. In the second row 100 bytes are written before the exit with
    // 3, so a file exists, yet the verdict must carry "code 3" and the file must not stay. The
    // last two rows have no exit line and still fail, so the job also looks at the file itself.
    const Case cases[] = {
        {"a file made", "[encode]\nstatus 8 4 50\nwrite 500\n", JobOutcome::kSucceeded, L"", true},
        {"a non-zero exit", "[encode]\nstatus 8 2 50\nwrite 100\nexit 3\n", JobOutcome::kFailed, L"code 3", false},
        {"an empty file", "[encode]\nwrite 0\n", JobOutcome::kFailed, L"empty", false},
        {"no file", "[encode]\n", JobOutcome::kFailed, L"no file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the last row recorded. Without this the count of one verdict below would
        // fail from the second row on.
        listener = RecordingListener{};
        ::DeleteFileW(description.outputFile.c_str());
        Script(std::string(kProbe) + c.encode);
        ASSERT_TRUE(job.Start(description));
        // The probe is under way as soon as Start returns, before any poll.
        EXPECT_EQ(job.Pass(), JobPass::kProbe);
        ASSERT_TRUE(RunToEnd());
        // A file made is read back in a check pass.
        const JobPass last = c.fileKept ? JobPass::kCheck : JobPass::kEncode;
        // A pass that fails still counts as ended: the encode stands in this list for the failing
        // rows too, and it is also the pass their verdict names.
        std::vector<JobPass> passes = {JobPass::kProbe, JobPass::kAnalyse, JobPass::kEncode};
        if (c.fileKept) passes.push_back(JobPass::kCheck);
        EXPECT_EQ(listener.passesEnded, passes);
        ASSERT_EQ(listener.verdicts.size(), 1u);
        EXPECT_EQ(listener.verdicts[0].outcome, c.outcome);
        EXPECT_EQ(listener.verdicts[0].pass, last);
        // Only a part is compared, so the wording around it may change without breaking the test.
        EXPECT_NE(listener.verdicts[0].reason.find(c.reason), std::wstring::npos) << listener.verdicts[0].reason;
        EXPECT_EQ(FileExists(description.outputFile), c.fileKept);
        EXPECT_EQ(job.Pass(), JobPass::kIdle);
        // The length and the bitrate come from the probe's output, and both can still be asked for
        // once the job is idle.
        EXPECT_EQ(job.DurationSeconds(), 8u);
        EXPECT_EQ(job.SourceBitrate(), L"6000");
        // The progress is one scale for the whole job, not one for each pass: it must not fall
        // back when the next pass begins, and it stays between 1 and kJobProgressMax.
        for (size_t i = 0; i < listener.progress.size(); ++i) {
            EXPECT_GE(listener.progress[i], 1);
            EXPECT_LE(listener.progress[i], kJobProgressMax);
            if (i > 0) {
                EXPECT_GE(listener.progress[i], listener.progress[i - 1]);
            }
        }
    }
}

// The probe is the first pass to need the converter, so the missing program shows there. The
// verdict is expected straight after Start, with no poll between: the listener is told even though
// Start returns false, and no pass counts as ended.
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

// A cancel has to end the converter's process, not just the job's interest in it. The scripts
// hang, so the process would not end by itself in time.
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
        // The length and the bitrate are given together. With 8 and 6000 the job begins at the
        // analysis; with neither it has to begin at the probe.
        description.sourceBitrate = c.duration ? L"6000" : L"";
        ASSERT_TRUE(job.Start(description));
        EXPECT_EQ(job.Pass(), c.pass);
        // Opened before the cancel, because the process id is of no use once the process is gone.
        // The handle keeps the process object alive for the wait below, and SYNCHRONIZE is the
        // right that a wait needs.
        OwnedHandle converter(::OpenProcess(SYNCHRONIZE, FALSE, job.ProcessId()));
        ASSERT_TRUE(converter);
        // Waits up to 5 s (500 turns of 10 ms) until the converter's run is counted. A cancel
        // before that could leave the count at 0, and the expectation of exactly one run would
        // fail.
        for (int wait = 0; wait < 500 && ConverterRuns() == 0; ++wait) ::Sleep(10);
        job.Cancel();
        // Cancel only asks for the end; the job is still run to its end here before the verdict is
        // looked at.
        ASSERT_TRUE(RunToEnd());
        // A process handle is signalled when the process has ended, so this is the proof that the
        // converter itself is gone.
        EXPECT_EQ(::WaitForSingleObject(converter.Get(), 5000), WAIT_OBJECT_0);
        ASSERT_EQ(listener.verdicts.size(), 1u);
        EXPECT_EQ(listener.verdicts[0].outcome, JobOutcome::kCancelled);
        EXPECT_EQ(listener.verdicts[0].pass, c.pass);
        EXPECT_EQ(ConverterRuns(), 1u) << "no encode pass after a cancel";
        EXPECT_FALSE(FileExists(output::WorkingPath(description.outputFile, 0)));
    }
}

// With both values in the description the job has nothing to learn from a probe and goes straight
// to the analysis. The check of the result still reads the finished file, so there are three
// converter runs instead of four.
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
    // Spelled out rather than taken from output::WorkingPath, so that the name itself is held: a
    // file clip.avi is written as clip.avi.partial.avi.
    const std::wstring working = description.outputFile + L".partial.avi";
    EXPECT_NE(log.find(ToUtf8(FedClipEncodeCommand(0, app.Path(), working, L"6000"))), std::string::npos);
    // The 10 bytes the script wrote under the working name are now found under the final one.
    EXPECT_EQ(FileSizeOf(description.outputFile), 10u);
}

// The analysis pass reads the samples of the clip and its report decides
// the picture's filters in the encode command; whatever it could not tell
// leaves the picture as it is. A format without a picture has no analysis.
TEST_F(ConverterJobTest, TheAnalysisDecidesThePictureOfTheEncode) {
    // Output as the converter prints it, for a picture of 720x576. The rows from y1 72 to y2 503
    // are 503 - 72 + 1 = 432 lines, hence crop=720:432:0:72, with 72 lines cut off above and 72
    // below. All 100 frames count as top field first and none as progressive, hence the yadif
    // filter.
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
        // An index into kOutputFormats, which also gives the suffix of the output file.
        int format;
        const char* analysis;
        std::vector<JobPass> passes;
        const char* filters;  // in the encode command, between the input and the format's arguments
    };
    // The second row shows that a failed analysis does not fail the job: the analysis still counts
    // as ended, the encode follows without picture filters, and the verdict is a success. The
    // third row has a report ready, but no pass reads it.
    const Case cases[] = {
        {"interlaced and letterboxed",
         0,
         report.c_str(),
         {JobPass::kProbe, JobPass::kAnalyse, JobPass::kEncode, JobPass::kCheck},
         " -vf idet,yadif=deint=interlaced,crop=720:432:0:72 -y -vtag DIVX"},
        {"the converter failed",
         0,
         "eprint pipe:: Invalid data found when processing input\\r\\n\nexit 1\n",
         {JobPass::kProbe, JobPass::kAnalyse, JobPass::kEncode, JobPass::kCheck},
         " aresample=async=1 -y -vtag DIVX"},
        {"sound only",
         8,
         report.c_str(),
         {JobPass::kProbe, JobPass::kEncode, JobPass::kCheck},
         " aresample=async=1 -y -acodec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener = RecordingListener{};
        ::DeleteFileW((app.Path() + L"fakeconv.log").c_str());
        description.formatIndex = c.format;
        description.outputFile = app.Path() + L"clip" + kOutputFormats[c.format].suffix;
        // The analysis drains its input before it reports, so the whole sample feed is taken in
        // before the filters are decided.
        Script(std::string(kProbe) + "[analyse]\ndrain\n" + c.analysis + "[encode]\nwrite 10\n");
        ASSERT_TRUE(job.Start(description));
        ASSERT_TRUE(RunToEnd());
        ASSERT_EQ(listener.verdicts.size(), 1u);
        EXPECT_EQ(listener.verdicts[0].outcome, JobOutcome::kSucceeded);
        EXPECT_EQ(listener.passesEnded, c.passes);
        const std::string log = ReadBytes(app.Path() + L"fakeconv.log");
        const std::wstring working = output::WorkingPath(description.outputFile, 0);
        // Built from the job's own decision, so finding it in the log proves only that the
        // decision reached the converter. Whether the decision is right is checked by the literal
        // filters of the row.
        const std::string encode = ToUtf8(FedClipEncodeCommand(c.format, app.Path(), working, L"6000", job.Picture()));
        EXPECT_NE(log.find(encode), std::string::npos) << log;
        EXPECT_NE(encode.find(c.filters), std::string::npos) << encode;
        // The clip is smaller than the samples together: it was read whole.
        EXPECT_EQ(log.find("stdin 600000") != std::string::npos, c.passes.size() == 4) << log;
        ::DeleteFileW(description.outputFile.c_str());
    }
}

// The length check and the causes of failures, end to end: the stand-in
// converter reads back a file of the length each row gives; the real one
// works on the test clips; a title is fed from a test disc, its length
// measured in what was fed.
TEST_F(ConverterJobTest, LengthCheckAndCauses) {
    enum Source { kClip, kSilentClip, kTitle };
    // Which file may remain after the job: neither, the one under the final name, or the one under
    // the working name.
    enum Left { kNone, kFinal, kWorking };
    // The read-back of the working file, saying its length.
    auto readBack = [](const char* duration) {
        // The read-back ends with exit 1, yet rows built on it succeed: the length is taken from
        // the Duration line, and this exit code is not held against the file.
        return std::string("[probe partial]\neprint Input #0, avi, from 'x':\\r\\n  Duration: ") + duration +
               ", start: 0.000000, bitrate: 900 kb/s\\r\\n\nexit 1\n";
    };
    // The probe of the source. A duration of N/A makes the row in which the source's length is
    // unknown.
    auto source = [](const char* duration) {
        return std::string("[probe]\neprint   Duration: ") + duration + ", start: 0.28, bitrate: 6000 kb/s\\r\\n\n";
    };
    const std::string clipEncode = "[encode]\nwrite 3000\n";
    // A title's length is measured in what was fed, so the encode must take in the whole feed
    // before it ends.
    const std::string titleEncode = "[encode]\ndrain\nwrite 3000\n";
    struct Row {
        const char* name;
        Source from;
        std::string script;  // empty: the real converter
        int format;
        JobOutcome outcome;
        std::wstring message;  // <out>, <working> and <source> stand for the paths
        Left left;
        // The converter is renamed away during the encode, so that starting it for the read-back
        // fails.
        bool converterGoneForReadBack = false;
        // The row in which the read-back hangs lowers this to 500 ms, so that it need not sit out
        // the usual limit.
        uint64_t checkTimeLimitMs = kCheckTimeLimitMs;
        double titleSeconds = 0;  // what the disc's tables say of the title; 0: as they say
    };
    const std::wstring whole = L"Success saving as \"<out>\".";
    // The allowed difference is 2 s either way: against 8 s, 6.0 and 10.0 pass while 5.9 and 10.1
    // warn. It does not grow with the length, as 297 s of 300 s is only 1 % short and still warns.
    // A short file stays under its working name; a long or unchecked one gets the final name.
    // Times in the messages are cut, not rounded: 5.9 s reads 0:05 and 17.5 s reads 0:17.
    const Row rows[] = {
        {"2 s short", kClip, readBack("00:00:06.00") + source("00:00:08.00") + clipEncode, 0,
         JobOutcome::kSucceeded, whole, kFinal},
        {"2.1 s short", kClip, readBack("00:00:05.90") + source("00:00:08.00") + clipEncode, 0, JobOutcome::kWarning,
         L"\"<out>\" holds only 0:05 of 0:08. The disc could not be read to the end. What was converted is kept as "
         L"\"<working>\".",
         kWorking},
        {"2 s long", kClip, readBack("00:00:10.00") + source("00:00:08.00") + clipEncode, 0, JobOutcome::kSucceeded,
         whole, kFinal},
        {"2.1 s long", kClip, readBack("00:00:10.10") + source("00:00:08.00") + clipEncode, 0, JobOutcome::kWarning,
         L"\"<out>\" lasts 0:10, longer than its source (0:08). Parts of it may be repeated or out of order.",
         kFinal},
        {"1 % short of a 300 s source", kClip, readBack("00:04:57.00") + source("00:05:00.00") + clipEncode, 0,
         JobOutcome::kWarning,
         L"\"<out>\" holds only 4:57 of 5:00. The disc could not be read to the end. What was converted is kept as "
         L"\"<working>\".",
         kWorking},
        {"no duration of the source", kClip, readBack("00:00:08.00") + source("N/A") + clipEncode, 0,
         JobOutcome::kWarning,
         L"Saved as \"<out>\", but its length could not be checked: the source's length is not known.", kFinal},
        {"read-back failing to start", kClip, source("00:00:08.00") + "[encode]\nwrite 3000\nsleep 1500\n", 0,
         JobOutcome::kWarning,
         L"Saved as \"<out>\", but its length could not be checked: the converter could not be started to read it "
         L"back (" + SystemMessage(ERROR_FILE_NOT_FOUND) + L").",
         kFinal, true},
        {"read-back timing out", kClip, "[probe partial]\nhang\n" + source("00:00:08.00") + clipEncode, 0,
         JobOutcome::kWarning,
         L"Saved as \"<out>\", but its length could not be checked: reading it back took too long.", kFinal, false,
         500},
        // The title's tables say 30 s; the feed measures the 20 s it fed.
        {"title, as long as fed", kTitle, readBack("00:00:20.00") + titleEncode, 0, JobOutcome::kSucceeded, whole,
         kFinal, false, kCheckTimeLimitMs, 30},
        {"title, 2.5 s short", kTitle, readBack("00:00:17.50") + titleEncode, 0, JobOutcome::kWarning,
         L"\"<out>\" holds only 0:17 of 0:20. The disc could not be read to the end. What was converted is kept as "
         L"\"<working>\".",
         kWorking},
        {"title, 3 s long", kTitle, readBack("00:00:23.00") + titleEncode, 0, JobOutcome::kWarning,
         L"\"<out>\" lasts 0:23, longer than its source (0:20). Parts of it may be repeated or out of order.",
         kFinal},
        // The real converter: the Song PSP row and the MP3 row need sound.
        {"PSP row on a silent source", kSilentClip, "", 7, JobOutcome::kFailed,
         L"The chosen format cannot be made from \"<source>\". The converter said: \"PSP mode need one video and "
         L"one audio stream\".",
         kNone},
        {"MP3 row on a silent source", kSilentClip, "", 8, JobOutcome::kFailed,
         L"The chosen format cannot be made from \"<source>\". The converter said: \"Output file #0 does not contain "
         L"any stream\".",
         kNone},
    };
    // The second title of the disc; at() throws if the disc has fewer, so a wrong fixture stops
    // the test here.
    const DiscTitle title = ReadDiscTitles(DiscPath("two-titles")).at(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder out;
        listener = RecordingListener{};
        // A copy, so that what one row sets does not reach the next.
        JobDescription d = description;
        d.formatIndex = row.format;
        d.checkTimeLimitMs = row.checkTimeLimitMs;
        if (row.script.empty()) d.appFolder = BinDir();
        Script(row.script);
        if (row.from == kSilentClip) {
            d.sourceFile = out.Path() + L"VTS_02_1.VOB";
            ASSERT_TRUE(::CopyFileW((FixturesDir() + L"silent-4x3.vob").c_str(), d.sourceFile.c_str(), FALSE));
        } else if (row.from == kTitle) {
            // The declared length is changed in a copy while the disc stays the same. With 30 s
            // declared and a file of 20 s, a check against the tables would warn; the row expects
            // success because 20 s were fed.
            DiscTitle declared = title;
            if (row.titleSeconds > 0) declared.seconds = row.titleSeconds;
            d.sourceFile = VobPath("two-titles", "VTS_01_1.VOB");
            d.sourceName = L"G: Title 2";
            DescribeTitleJob(d, DiscPath("two-titles"), declared, TitleChoice{});
        }
        d.outputFile =
            out.Path() + (row.format == 8 ? L"out.mp3" : row.format == 7 ? L"out(psp).mp4" : L"out(divx).avi");
        const std::wstring working = output::WorkingPath(d.outputFile, 0);
        ASSERT_TRUE(job.Start(d));
        bool moved = false;
        const DWORD start = ::GetTickCount();
        // Gives up after 60 s. The unsigned difference stays right even if the tick count wraps
        // round to 0 meanwhile. The loop is written out here because one row has to act in the
        // middle of the job.
        while (job.Busy() && ::GetTickCount() - start < 60000) {
            Application.HandleEvents(10);
            job.Poll();
            // Bytes in the working file show that the encode's process is already running, and
            // Windows lets the program file of a running process be renamed. The script sleeps
            // 1500 after writing, which leaves the loop time to get here before the read-back
            // starts.
            if (row.converterGoneForReadBack && !moved && job.Pass() == JobPass::kEncode &&
                FileSizeOf(working) > 0) {
                ASSERT_TRUE(::MoveFileW((app.Path() + L"ffmpeg.exe").c_str(), (app.Path() + L"away.exe").c_str()));
                moved = true;
            }
        }
        // Put back before anything else is asserted, since the next rows use the same folder.
        if (moved) {
            ASSERT_TRUE(::MoveFileW((app.Path() + L"away.exe").c_str(), (app.Path() + L"ffmpeg.exe").c_str()));
        }
        ASSERT_FALSE(job.Busy());
        ASSERT_EQ(listener.verdicts.size(), 1u);
        const JobVerdict& verdict = listener.verdicts[0];
        std::wstring expected = row.message;
        for (const auto& [token, value] : {std::pair<std::wstring, std::wstring>{L"<out>", d.outputFile},
                                           {L"<working>", working},
                                           {L"<source>", d.sourceName.empty() ? d.sourceFile : d.sourceName}}) {
            // Replaces each occurrence, searching from the start again every time. This ends
            // because no value holds a token: Windows paths cannot contain < or >.
            for (size_t at; (at = expected.find(token)) != std::wstring::npos;) {
                expected.replace(at, token.size(), value);
            }
        }
        EXPECT_EQ(verdict.outcome, row.outcome);
        EXPECT_EQ(verdict.message, expected) << "the source's probe: " << ToUtf8(job.ProbeLog());
        // Together with the next line this holds that the two names never both remain: a kept file
        // is under one of them, and a failed job leaves neither.
        EXPECT_EQ(FileExists(d.outputFile), row.left == kFinal);
        EXPECT_EQ(FileExists(working), row.left == kWorking);
        EXPECT_FALSE(FileExists(working + output::kWorkingMarkSuffix)) << "no mark is left";
        if (row.from == kTitle) {
            // The fed 20 s and not the declared 30 s, within 0.05 s.
            EXPECT_NEAR(job.ExpectedSeconds(), 20.0, 0.05) << "measured in what was fed";
        }
        ::DeleteFileW(working.c_str());
    }
}

// A title fed as TitleSourceFeed feeds it, from a disc whose reads wait at
// a gate after the first two blocks.
class GatedTitleFeed : public SourceFeed {
public:
    // Shares the gate with the test, which opens it and asks it whether the source is gone.
    GatedTitleFeed(DiscTitle title, std::shared_ptr<ReadGate> gate)
        : title_(std::move(title)), gate_(std::move(gate)) {}

    std::wstring EncodeCommand(int formatIndex, const std::wstring& appFolder, const std::wstring& outputFile,
                               const std::wstring& sourceBitrate, const picture::PictureDecision& picture,
                               Quality) const override {
        return TitleEncodeCommand(formatIndex, appFolder, title_, TitleChoice{}, outputFile, sourceBitrate, L"",
                                  picture);
    }
    // Makes the pipe and splits it: the write end goes to the feeder, the read end to the caller.
    // If no pipe can be made, an empty handle is returned and no feeder exists.
    OwnedHandle Start() override {
        OwnedHandle readEnd, writeEnd;
        if (!CreateFeedPipe(readEnd, writeEnd)) return OwnedHandle();
        // Local copies for the lambda to capture by value. Capturing this would tie the reader to
        // the feed object, but a held read can outlast both the feed and its job, which is just
        // what the test brings about.
        const DiscTitle title = title_;
        const std::shared_ptr<ReadGate> gate = gate_;
        feeder_ = std::make_unique<TitleFeeder>(
            [title, gate]() -> std::unique_ptr<BlockSource> {
                auto reader = std::make_unique<TitleReader>(DiscPath("two-titles"), title);
                return std::make_unique<GatedSource>(gate, 2, std::move(reader));
            },
            title_, std::move(writeEnd));
        return readEnd;
    }
    void Stop() override { feeder_->Stop(); }
    // Before Start there is no feeder, and that counts as done.
    bool Done() const override { return !feeder_ || feeder_->Done(); }
    std::wstring Failure() const override { return std::wstring(); }
    // Neither job in the test gets as far as comparing lengths, so no real measure is needed.
    double FedSeconds() const override { return 0; }

private:
    DiscTitle title_;
    std::shared_ptr<ReadGate> gate_;
    std::unique_ptr<TitleFeeder> feeder_;
};

// A stop while the feed's thread is held in a read of the disc that does
// not return: the job ends at once, the read is let go, and neither the
// next job nor the end of the job object waits for it.
TEST_F(ConverterJobTest, AReadThatDoesNotReturnHoldsNothing) {
    Script("[encode]\ndrain\nwrite 3000\n");
    const DiscTitle title = ReadDiscTitles(DiscPath("two-titles")).at(1);
    description.sourceFile = VobPath("two-titles", "VTS_01_1.VOB");
    DescribeTitleJob(description, DiscPath("two-titles"), title, TitleChoice{});
    // Sound only: the encode's feed starts with the job, no analysis before it.
    description.formatIndex = 8;
    // Gives the job a function that makes a feed, not a feed. The inner lambda copies the title
    // and the gate because it is kept in the description; the outer one is used only inside this
    // test and may refer to the title.
    auto gatedBy = [&title](std::shared_ptr<ReadGate> gate) {
        return [title, gate]() -> std::unique_ptr<SourceFeed> { return std::make_unique<GatedTitleFeed>(title, gate); };
    };
    const std::shared_ptr<ReadGate> first = std::make_shared<ReadGate>();
    description.sourceFeed = gatedBy(first);
    ASSERT_TRUE(job.Start(description));
    const std::wstring working = job.WorkingFilePath();
    // The stop must come while the read is held at the gate. Without this wait it could come
    // before the first read, and the test would show nothing.
    ASSERT_TRUE(first->Waiting(10000));
    // Unlike Cancel, Stop is finished when it returns: the job is idle and the verdict is in, with
    // no poll in between.
    job.Stop();
    EXPECT_FALSE(job.Busy());
    ASSERT_EQ(listener.verdicts.size(), 1u);
    EXPECT_EQ(listener.verdicts[0].outcome, JobOutcome::kCancelled);
    EXPECT_FALSE(FileExists(working));
    EXPECT_FALSE(first->SourceGone()) << "the read still holds the feed's thread";

    // The next job starts on a new feed while the old read goes on, and a
    // job let go in the middle of such a read does not wait for it either.
    const std::shared_ptr<ReadGate> second = std::make_shared<ReadGate>();
    description.sourceFeed = gatedBy(second);
    {
        // Declared before the job, so it is destroyed after it and is still there for whatever the
        // ending job reports. The closing brace ends the job while its read is held.
        RecordingListener otherListener;
        ConverterJob other(otherListener);
        ASSERT_TRUE(other.Start(description));
        ASSERT_TRUE(second->Waiting(10000));
    }
    // Both sources are still alive, so neither the stop nor the end of the other job can have
    // waited for its read.
    EXPECT_FALSE(second->SourceGone());
    EXPECT_FALSE(first->SourceGone());

    // Only now can the two held reads return. The gates must open before the wait below, which
    // would otherwise run out after 10 s.
    first->Open();
    second->Open();
    // One wait for both feeders, so that no thread of this test runs on into the next one.
    EXPECT_TRUE(TitleFeeder::WaitForLetGo(10000)) << "both feeds were let go";
    EXPECT_TRUE(first->SourceGone());
    EXPECT_TRUE(second->SourceGone());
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
