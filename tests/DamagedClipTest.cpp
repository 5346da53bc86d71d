// A damaged clip (build/fixtures/damaged-60s.vob: the demo's 60 s title with
// 16 random bytes every 6 KiB, as a scratched disc read with errors
// replaced gives it) converted by the real converter as Convert converts a
// clip: its single packets with wild time stamps must not move the file's
// end, nor shift the sound against the picture. In the DivX, H.264/AVC and
// MP3 rows the file lasts the source's 60 s (within the 2 s the check of
// the result allows), picture and sound alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Application.h"
#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "ConverterJob.h"
#include "OutputFormats.h"
#include "TestSupport.h"

namespace {

constexpr int kDivX = 0, kH264 = 3, kMp3 = 8;
constexpr double kSourceSeconds = 60.0;
// What the check of the result allows between the file and its source.
constexpr double kMostOff = 2.0;

class ClipJobRun : public JobListener {
public:
    void JobProgress(int, double) override {}
    void JobPassEnded(JobPass) override {}
    void JobFinished(const JobVerdict& finished) override { verdict = finished; }

    bool Run(const JobDescription& description) {
        if (!job.Start(description)) return false;
        const ULONGLONG start = ::GetTickCount64();
        while (job.Busy()) {
            if (::GetTickCount64() - start > 600000) return false;
            Application.HandleEvents(10);
            job.Poll();
        }
        return true;
    }

    ConverterJob job{*this};
    JobVerdict verdict;
};

// The seconds of one kind of stream of a file ("a" or "v") as the converter
// decodes it: the last time it reports.
double StreamSeconds(const std::wstring& file, const wchar_t* kind) {
    const RunResult run = RunCaptured(QuoteArgument(BinDir() + L"ffmpeg.exe") + L" -hide_banner -nostats -stats -i " +
                                      QuoteArgument(file) + L" -map 0:" + kind + L":0 -f null -");
    const std::wstring output = FromUtf8(run.output);
    const size_t at = output.rfind(L"time=");
    if (run.exitCode != 0 || at == std::wstring::npos) return -1;
    unsigned hours = 0, minutes = 0;
    double seconds = 0;
    if (std::swscanf(output.c_str() + at, L"time=%u:%u:%lf", &hours, &minutes, &seconds) != 3) return -1;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

}  // namespace

TEST(DamagedClip, KeepsTheSourcesTimeInEachFormat) {
    const std::wstring source = FixturesDir() + L"damaged-60s.vob";
    ASSERT_TRUE(FileExists(source)) << "run scripts/make-fixtures.sh";
    TempFolder out;
    for (int format : {kDivX, kH264, kMp3}) {
        SCOPED_TRACE(ToUtf8(kOutputFormats[format].label));
        JobDescription description;
        description.sourceFile = source;
        description.formatIndex = format;
        description.outputFile = out.Path() + L"damaged" + kOutputFormats[format].suffix;
        description.appFolder = BinDir();
        ClipJobRun run;
        ASSERT_TRUE(run.Run(description));
        // The check of the result held the file against the clip's probe.
        EXPECT_EQ(run.verdict.outcome, JobOutcome::kSucceeded) << ToUtf8(run.verdict.message);
        ASSERT_TRUE(FileExists(description.outputFile));
        const double sound = StreamSeconds(description.outputFile, L"a");
        const double picture = format != kMp3 ? StreamSeconds(description.outputFile, L"v") : 0;
        std::printf("damaged clip as %ls: sound %.2f s, picture %.2f s\n", kOutputFormats[format].label, sound,
                    picture);
        EXPECT_NEAR(sound, kSourceSeconds, kMostOff);
        if (format != kMp3) {
            EXPECT_NEAR(picture, kSourceSeconds, kMostOff);
            // In step: neither runs on past the other.
            EXPECT_NEAR(sound, picture, 0.5);
        }
    }
}
