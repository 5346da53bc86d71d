// The conversion engine without a window: a run of all titles from a disc
// folder, what it tells its host on the way, the stop now and the stop after
// the title that ended, and the checks before a job, against the stand-in
// converter.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "Conversion.h"
#include "DiscListing.h"
#include "Files.h"
#include "HandleWatch.h"
#include "JobSupport.h"
#include "OutputFiles.h"
#include "SourceChecks.h"
#include "TestSupport.h"

namespace {

// What the engine told its host, in order.
class RecordingHost : public ConversionHost {
public:
    std::vector<std::wstring> named;
    int starts = 0;
    std::vector<int> percents;
    std::vector<std::wstring> lines;
    std::vector<ConversionResult> results;

    void ConversionNamed(const ConversionProgress& progress) override { named.push_back(progress.caption); }
    bool DeleteLeftover(const std::wstring&) override { return false; }
    void ConversionStarting(const ConversionProgress&) override { ++starts; }
    void ConversionProgressed(const ConversionProgress& progress) override {
        if (progress.percent >= 0) percents.push_back(progress.percent);
        if (!progress.line.empty()) lines.push_back(progress.line);
    }
    void ConversionFinished(const ConversionResult& result) override { results.push_back(result); }
};

// The stand-in's check of each finished file of the episodes disc.
const char kEpisodeChecks[] =
    "[probe title 01]\neprint   Duration: 00:00:11.00, start: 0.000000\\r\\n\nexit 1\n"
    "[probe title 02]\neprint   Duration: 00:00:13.00, start: 0.000000\\r\\n\nexit 1\n"
    "[probe title 03]\neprint   Duration: 00:00:12.00, start: 0.000000\\r\\n\nexit 1\n";

class EngineTest : public ::testing::Test {
protected:
    // The tools a run looks for between its titles.
    void SetUp() override {
        ASSERT_TRUE(InstallStandIn(app.Path()));
        ASSERT_TRUE(InstallStandIn(app.Path(), L"ffplay.exe"));
    }

    // The request of an item of a disc folder into out, in DivX: all titles,
    // the title of that number, or the item chosen for the user (0).
    ConvertRequest Request(const std::string& disc, bool allTitles, int titleNumber = 0) {
        DiscListing listing;
        ListDisc(DriveItem{DriveKind::Folder, DiscPath(disc), L""}, ::GetVolumeInformationW, "en", listing);
        EXPECT_EQ(listing.outcome, DiscListing::Outcome::Listed);
        ConvertRequest request;
        request.disc = listing.disc;
        request.item = allTitles ? listing.items.back() : listing.items.at(static_cast<size_t>(listing.chosen));
        for (const ListItem& item : listing.items) {
            if (TitleOf(item) && TitleOf(item)->number == titleNumber) request.item = item;
        }
        request.outputFolder = out.Path();
        request.appFolder = app.Path();
        request.runPreferences.audioLanguage = "en";
        return request;
    }
    // Polls as the front ends' loops do until the conversion is over, or
    // until the condition holds.
    void RunWhile(const std::function<bool()>& condition, DWORD timeoutMs = 60000) {
        for (const DWORD start = ::GetTickCount(); condition();) {
            ASSERT_LT(::GetTickCount() - start, timeoutMs) << "the conversion never got there";
            MainLoop.Wait(10);
            conversion.Poll();
        }
    }
    std::wstring Episode(int title) const {
        return out.Path() + L"episodes Title 0" + std::to_wstring(title) + L"(divx).avi";
    }
    size_t Encodes() const {
        size_t encodes = 0;
        for (const std::string& line : ReadLines(app.Path() + L"fakeconv.log")) {
            encodes += line.find(" -vtag DIVX ") != std::string::npos;
        }
        return encodes;
    }

    TempFolder app;
    TempFolder out;
    RecordingHost host;
    Conversion conversion{host};
};

TEST_F(EngineTest, ARunOfAllTitles) {
    ASSERT_TRUE(
        WriteStandInScript(app.Path(), std::string("[encode]\nstatus 12 3 50\ndrain\nwrite 5000\n") + kEpisodeChecks));
    ASSERT_TRUE(conversion.Start(Request("episodes", true), ConversionSetup(), nullptr));
    ASSERT_NE(conversion.Run(), nullptr);
    RunWhile([this] { return conversion.Busy(); });
    ASSERT_EQ(host.results.size(), 1u);
    const ConversionResult& result = host.results[0];
    EXPECT_EQ(result.ending, ConversionResult::Ending::Saved);
    EXPECT_TRUE(result.run);
    EXPECT_EQ(result.message.caption, L"INFORMATION");
    EXPECT_EQ(result.saved, (std::vector<std::wstring>{Episode(1), Episode(2), Episode(3)}));
    ASSERT_EQ(host.named.size(), 3u);
    for (int title = 1; title <= 3; ++title) {
        EXPECT_EQ(host.named[static_cast<size_t>(title - 1)],
                  L"Title " + std::to_wstring(title) + L" of 3: Convert to \"" + Episode(title) + L"\" ...");
    }
    EXPECT_EQ(result.message.text, L"Title 1: saved as \"" + Episode(1) + L"\".\r\nTitle 2: saved as \"" + Episode(2) +
                                       L"\".\r\nTitle 3: saved as \"" + Episode(3) + L"\".");
    EXPECT_EQ(host.starts, 3);
    for (size_t i = 1; i < host.percents.size(); ++i) EXPECT_GE(host.percents[i], host.percents[i - 1]);
    bool secondTitle = false;
    for (const std::wstring& line : host.lines) secondTitle |= line.rfind(L"Title 2 of 3: ", 0) == 0;
    EXPECT_TRUE(secondTitle);
    EXPECT_EQ(conversion.Run(), nullptr);
    EXPECT_TRUE(conversion.OutputFile().empty());
}

// Stop now during the second title: its unfinished file goes, the first
// title's stays, the third is not converted. Paused while the first title
// ends: Stop then stops after it, Resume goes on.
TEST_F(EngineTest, StopNowAndStopAfterTheTitleThatEnded) {
    ASSERT_TRUE(WriteStandInScript(
        app.Path(), std::string("[encode]\ndrain\nwrite 5000\n[probe title 02]\nhang\n") + kEpisodeChecks));
    ASSERT_TRUE(conversion.Start(Request("episodes", true), ConversionSetup(), nullptr));
    RunWhile([this] {
        return conversion.Busy() && (conversion.Run()->Position() < 1 || conversion.Job().Pass() != JobPass::kCheck);
    });
    ASSERT_TRUE(conversion.Busy());
    EXPECT_EQ(conversion.StopQuestion(), L"Stop converting \"" + DiscPath("episodes") +
                                             L" Title 2\"? The unfinished file will be deleted, and the 1 title not "
                                             L"yet converted will be skipped.");
    conversion.Stop();
    ASSERT_EQ(host.results.size(), 1u);
    EXPECT_EQ(host.results[0].ending, ConversionResult::Ending::Stopped);
    EXPECT_TRUE(host.results[0].message.Empty());
    EXPECT_FALSE(conversion.Busy());
    EXPECT_EQ(FileSizeOf(Episode(1)), 5000u);
    EXPECT_FALSE(FileExists(output::WorkingPath(Episode(2), 0)));
    EXPECT_FALSE(FileExists(Episode(3)));
    EXPECT_NE(host.results[0].runText.find(L"Title 3: not converted."), std::wstring::npos);

    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "Stop" : "Resume");
        for (int title = 1; title <= 3; ++title) ::DeleteFileW(Episode(title).c_str());
        ::DeleteFileW((app.Path() + L"fakeconv.log").c_str());
        ASSERT_TRUE(WriteStandInScript(app.Path(), std::string("[encode]\ndrain\nwrite 5000\n") + kEpisodeChecks));
        host = RecordingHost();
        ASSERT_TRUE(conversion.Start(Request("episodes", true), ConversionSetup(), nullptr));
        conversion.Pause();
        RunWhile([this] { return conversion.Job().Busy(); });
        EXPECT_TRUE(conversion.Busy()) << "the run waits for the answer";
        EXPECT_TRUE(host.results.empty());
        EXPECT_EQ(host.named.size(), 1u);
        if (stop) {
            conversion.Stop();
            ASSERT_EQ(host.results.size(), 1u);
            EXPECT_EQ(host.results[0].ending, ConversionResult::Ending::Stopped);
            EXPECT_EQ(host.results[0].saved, std::vector<std::wstring>{Episode(1)});
            EXPECT_EQ(host.results[0].runText.find(L"Title 1: saved as "), 0u);
            EXPECT_EQ(Encodes(), 1u);
        } else {
            conversion.Resume();
            RunWhile([this] { return conversion.Busy(); });
            ASSERT_EQ(host.results.size(), 1u);
            EXPECT_EQ(host.results[0].ending, ConversionResult::Ending::Saved);
            EXPECT_EQ(Encodes(), 3u);
        }
    }
}

// The checks before a job, of a clip, a title and a run, and of the
// output, with their messages.
TEST_F(EngineTest, ChecksBeforeAJob) {
    ConvertRequest title = Request("scrambled", false, 2);
    const std::wstring root = DiscPath("scrambled");
    ASSERT_NE(TitleOf(title.item), nullptr);
    ASSERT_EQ(TitleOf(title.item)->number, 2);
    SourceCheck check = CheckSource(title, ::GetVolumeInformationW);
    EXPECT_EQ(check.refusal.text,
              L"\"" + root + L" Title 2\" is copy-protected (encrypted). Korvane cannot read encrypted discs.");
    EXPECT_EQ(check.refusal.caption, L"Error");

    // A title is checked within its chosen chapters: title 1's cells as
    // its first chapter, title 2's encrypted ones as its second.
    ConvertRequest joined = Request("scrambled", false, 1);
    TitleItem& item = std::get<TitleItem>(joined.item);
    const DiscTitle* second = TitleOf(title.item);
    for (TitleCell cell : second->cells) {
        cell.chapter = 2;
        item.title.cells.push_back(cell);
    }
    item.title.chapters = 2;
    item.choice.lastChapter = 1;
    EXPECT_TRUE(CheckSource(joined, ::GetVolumeInformationW).refusal.Empty()) << "the first chapter is clear";
    item.choice.firstChapter = item.choice.lastChapter = 2;
    EXPECT_NE(CheckSource(joined, ::GetVolumeInformationW).refusal.text.find(L"is copy-protected"),
              std::wstring::npos)
        << "the second chapter alone";

    // A run goes on without the encrypted title; a run of it alone is
    // refused.
    ConvertRequest run = Request("scrambled", true);
    check = CheckSource(run, ::GetVolumeInformationW);
    EXPECT_TRUE(check.refusal.Empty());
    ASSERT_EQ(check.refused.size(), 1u);
    EXPECT_EQ(check.refused[0].first, 1u);
    AllTitlesItem alone{{AllTitlesOf(run.item)->titles[1]}};
    run.item = alone;
    check = CheckSource(run, ::GetVolumeInformationW);
    EXPECT_NE(check.refusal.text.find(L"is copy-protected"), std::wstring::npos);
    EXPECT_TRUE(check.refused.empty());

    // Another disc in the place since the Read; a clip gone.
    ConvertRequest clip = Request("two-titles", false);
    clip.disc.identity.bytes += 1;
    check = CheckSource(clip, ::GetVolumeInformationW);
    EXPECT_EQ(check.refusal.text,
              L"The disc in " + DiscPath("two-titles") + L" has changed. Press Read to list its clips.");
    EXPECT_EQ(check.refusal.severity, Severity::Information);
    clip = Request("two-titles", false);
    clip.item = ClipItem{DiscPath("two-titles") + L"\\VIDEO_TS\\VTS_09_1.VOB", 1};
    EXPECT_EQ(CheckSource(clip, ::GetVolumeInformationW).refusal.text, L"Cannot read this video clip.");

    // The output: the folder, then the delivered tools.
    clip.outputFolder = out.Path() + L"gone";
    EXPECT_EQ(CheckOutput(clip).text, L"Directory \"" + out.Path() + L"gone\" don't exists.");
    clip.outputFolder = out.Path();
    EXPECT_EQ(CheckOutput(clip).text, L"The codec error.");
    clip.appFolder = BinDir();
    EXPECT_TRUE(CheckOutput(clip).Empty());
}

}  // namespace
