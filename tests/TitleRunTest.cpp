// The run of all titles without a window: its order and ends, progress and
// time left over the whole run, the caption, the stop question, the box at
// the end, and the checks before and between its titles.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TitleRun.h"

namespace {

// Three titles of 10, 30 and 20 seconds, each file needing a megabyte per
// second of its title.
TitleRun ThreeTitles() {
    std::vector<RunTitle> titles;
    const double seconds[] = {10, 30, 20};
    for (int i = 0; i < 3; ++i) {
        RunTitle title;
        // The numbers come out as 1, 3 and 5, so a title's number differs from its place in the
        // run: at position 1 the current title is number 3.
        title.number = 2 * i + 1;
        title.seconds = seconds[i];
        // The needed bytes are 10, 30 and 20 million. The byte sums checked in the tests below
        // come from these.
        title.neededBytes = static_cast<uint64_t>(seconds[i]) * 1000000;
        titles.push_back(title);
    }
    return TitleRun(titles, L"D:");
}

// The message comes before the reason here, the other way round from JobVerdict's own order, so
// that the reason can be left out. Swapping two texts in a call still compiles.
JobVerdict Verdict(JobOutcome outcome, const std::wstring& message, const std::wstring& reason = L"") {
    return JobVerdict{outcome, JobPass::kIdle, reason, message, L""};
}

// The bar shows the whole run, each title weighed by its length; the time
// left follows the whole run's rate from its start.
TEST(TitleRun, ProgressAndCaptionOverTheRun) {
    TitleRun run = ThreeTitles();
    // Before the first title ends this is the sum for all three: 10 + 30 + 20 million.
    EXPECT_EQ(run.NeededBytes(), 60000000u);
    // The clock is passed in as milliseconds, so the test decides how much time has gone by. The
    // run begins at 1000, and the report at 7000 is 6 s into it.
    run.Start(1000);
    EXPECT_EQ(run.Percent(0), 0);
    // 3 of the run's 60 seconds are 5 percent.
    RunProgress first = run.Progress(3, 4000);
    EXPECT_EQ(first.percent, 5);
    EXPECT_FALSE(first.estimate.ready) << "one report is no rate";
    first = run.Progress(6, 7000);
    EXPECT_EQ(first.percent, 10);
    ASSERT_TRUE(first.estimate.ready);
    // 6 of 60 seconds in 6 s of the clock: 54 s left.
    EXPECT_NEAR(first.estimate.secondsLeft, 54, 1);
    const std::wstring titleCaption = L"Convert to \"C:\\V\\D Title 01(divx).avi\" ... 60%, about 5 s left";
    // The title's own caption is kept whole and the run's part is set around it. The 54 s left are
    // shown as 55 because seconds go up to the next multiple of 5.
    EXPECT_EQ(run.Caption(titleCaption, first.estimate), L"Title 1 of 3: " + titleCaption + L" (all: about 55 s)");
    // A default RunProgress has an estimate that is not ready, and the caption then leaves out the
    // part in brackets.
    EXPECT_EQ(run.Caption(L"Convert to \"x\" ...", RunProgress().estimate), L"Title 1 of 3: Convert to \"x\" ...");

    // A title's own length holds its share, whatever the converter reports.
    EXPECT_EQ(run.Percent(25), 16);
    // True means that the run has moved on to another title.
    EXPECT_TRUE(run.Finish(Verdict(JobOutcome::kSucceeded, L"Success saving as \"a\".")));
    EXPECT_EQ(run.Position(), 1u);
    EXPECT_EQ(run.Current().number, 3);
    // The finished title no longer counts, which leaves 30 + 20 million. The next line asks only
    // for the title after the current one, the 20 million of title 5.
    EXPECT_EQ(run.NeededBytes(), 50000000u);
    EXPECT_EQ(run.NextNeededBytes(), 20000000u);
    EXPECT_EQ(run.Percent(0), 16);
    // The first title's 10 seconds plus 15 of the second make 25 of 60, which is 41.7 percent, cut
    // to 41.
    EXPECT_EQ(run.Progress(15, 20000).percent, 41);
    EXPECT_EQ(run.Caption(L"c", RunProgress().estimate), L"Title 2 of 3: c");
    // A failed title does not end the run: Finish still returns true, and its 30 seconds count as
    // done in the next percentage.
    EXPECT_TRUE(run.Finish(Verdict(JobOutcome::kFailed, L"Can't decode \"D: Title 3\".")));
    EXPECT_EQ(run.Progress(20, 40000).percent, 100);
    // The last title is at hand, so no file comes after it.
    EXPECT_EQ(run.NextNeededBytes(), 0u);
    EXPECT_FALSE(run.Finish(Verdict(JobOutcome::kSucceeded, L"Success saving as \"c\".")));
    EXPECT_TRUE(run.Over());
    EXPECT_EQ(run.Percent(0), 100);
}

TEST(TitleRun, TimeLeftOfTheWholeRun) {
    // Up to 55 s the time goes up to a multiple of 5, so 41 gives 45, while 56 would give 60 and
    // is shown as a minute. Minutes go to the nearest: 200 s is 3.3 min and gives 3, and 7190 s is
    // 119.8 min and gives a plain 2 h. Beside hours, minutes have two digits.
    const struct {
        double seconds;
        const wchar_t* text;
    } cases[] = {
        {0.5, L"almost done"}, {41, L"about 45 s"}, {55, L"about 55 s"},   {56, L"about 1 min"},
        {200, L"about 3 min"}, {3900, L"about 1 h 05 min"}, {7190, L"about 2 h"}, {37800, L"about 10 h 30 min"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunTimeLeftText(c.seconds), c.text) << c.seconds;
}

TEST(TitleRun, StopQuestionCountsTheTitlesLeft) {
    TitleRun run = ThreeTitles();
    // The count leaves out the title being converted: 2 at first, then 1 with the singular word,
    // and on the last title the whole clause goes.
    EXPECT_EQ(run.StopQuestion(L"D: Title 1"),
              L"Stop converting \"D: Title 1\"? The unfinished file will be deleted, and the 2 titles not yet "
              L"converted will be skipped.");
    run.Finish(Verdict(JobOutcome::kSucceeded, L""));
    EXPECT_EQ(run.StopQuestion(L"D: Title 3"),
              L"Stop converting \"D: Title 3\"? The unfinished file will be deleted, and the 1 title not yet "
              L"converted will be skipped.");
    run.Finish(Verdict(JobOutcome::kSucceeded, L""));
    EXPECT_EQ(run.StopQuestion(L"D: Title 5"), L"Stop converting \"D: Title 5\"? The unfinished file will be deleted.");
}

// One line per title in disc order; the box takes the worst result's title
// and icon; a run that ended early names the titles not converted and why.
TEST(TitleRun, ResultBoxListsEveryTitle) {
    // The box turns "Success saving as" into "saved as" behind the title's number. This one
    // verdict also serves titles 3 and 5 in the cases below, so their lines name the file of title
    // 01.
    const JobVerdict saved = Verdict(JobOutcome::kSucceeded, L"Success saving as \"C:\\V\\D Title 01(divx).avi\".");
    const JobVerdict shortFile = Verdict(JobOutcome::kWarning, L"\"C:\\V\\D Title 03(divx).avi\" holds only 0:24 of 2:00.");
    const JobVerdict failed = Verdict(JobOutcome::kFailed, L"Can't decode \"D: Title 5\".");
    const std::wstring savedLine = L"Title 1: saved as \"C:\\V\\D Title 01(divx).avi\".";
    const struct {
        const char* name;
        std::vector<JobVerdict> verdicts;
        // A reason that is not empty ends the run at that verdict, even when the title itself
        // succeeded and others are left.
        std::wstring endReason;  // given with the last verdict
        std::wstring text;
        const wchar_t* caption;
        Severity severity;
    } cases[] = {
        {"all saved",
         {saved, saved, saved},
         L"",
         savedLine + L"\r\nTitle 3: saved as \"C:\\V\\D Title 01(divx).avi\".\r\nTitle 5: saved as \"C:\\V\\D Title "
                     L"01(divx).avi\".",
         L"INFORMATION",
         Severity::Information},
        {"a warning",
         {saved, shortFile, saved},
         L"",
         savedLine + L"\r\nTitle 3: WARNING: \"C:\\V\\D Title 03(divx).avi\" holds only 0:24 of 2:00.\r\nTitle 5: "
                     L"saved as \"C:\\V\\D Title 01(divx).avi\".",
         L"WARNING",
         Severity::Warning},
        {"a failure after a warning",
         {saved, shortFile, failed},
         L"",
         savedLine + L"\r\nTitle 3: WARNING: \"C:\\V\\D Title 03(divx).avi\" holds only 0:24 of 2:00.\r\nTitle 5: "
                     L"Can't decode \"D: Title 5\".",
         L"ERROR",
         Severity::Error},
        {"ended early",
         {saved},
         L"the folder \"C:\\V\\\" is no longer there.",
         savedLine + L"\r\nTitle 3: not converted.\r\nTitle 5: not converted.\r\n\r\nThe run ended early: the "
                     L"folder \"C:\\V\\\" is no longer there.",
         L"ERROR",
         Severity::Error},
        {"converter not started",
         {saved, Verdict(JobOutcome::kNotStarted, L"", L"Access denied")},
         L"",
         savedLine + L"\r\nTitle 3: not converted.\r\nTitle 5: not converted.\r\n\r\nThe run ended early: the "
                     L"converter could not be started (Access denied).",
         L"ERROR",
         Severity::Error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TitleRun run = ThreeTitles();
        for (size_t i = 0; i < c.verdicts.size(); ++i) {
            const bool last = i + 1 == c.verdicts.size();
            const bool goesOn = run.Finish(c.verdicts[i], last ? c.endReason : L"");
            // Only the last verdict of a case ends the run, for one of three reasons: no title is
            // left, an end reason is given, or the converter did not start. In that last case the
            // title at hand is listed as not converted, and the verdict's reason goes into the
            // closing sentence.
            EXPECT_EQ(goesOn, !last) << i;
        }
        EXPECT_TRUE(run.Over());
        // Ending early is not a stop: Stopped stays false for both early ends, and the box
        // explains them.
        EXPECT_FALSE(run.Stopped());
        EXPECT_EQ(run.ResultText(), c.text);
        EXPECT_EQ(std::wstring(run.ResultCaption()), c.caption);
        EXPECT_EQ(run.ResultSeverity(), c.severity);
    }

    // A stop ends the run at once.
    TitleRun stopped = ThreeTitles();
    stopped.Finish(saved);
    EXPECT_FALSE(stopped.Finish(Verdict(JobOutcome::kCancelled, L"")));
    EXPECT_TRUE(stopped.Stopped());
    EXPECT_TRUE(stopped.Over());

    // A stop after a title that ended keeps its result; the rest are not
    // converted.
    TitleRun after = ThreeTitles();
    EXPECT_TRUE(after.Finish(saved));
    after.StopHere();
    EXPECT_TRUE(after.Stopped());
    EXPECT_TRUE(after.Over());
    // Unlike a run that ended early, a stopped one has no closing sentence with a reason.
    EXPECT_EQ(after.ResultText(), savedLine + L"\r\nTitle 3: not converted.\r\nTitle 5: not converted.");
}

// Titles the checks before the run refused are passed over: the run goes
// on without them, counts neither their time nor their files, and names
// them in its box.
TEST(TitleRun, RefusedTitlesArePassedOverAndNamed) {
    std::vector<RunTitle> titles;
    const double seconds[] = {10, 30, 20, 40};
    for (int i = 0; i < 4; ++i) {
        RunTitle title;
        title.number = i + 1;
        title.seconds = seconds[i];
        title.neededBytes = static_cast<uint64_t>(seconds[i]) * 1000000;
        titles.push_back(title);
    }
    titles[0].refused = L"\"D: Title 1\" is copy-protected (encrypted). Korvane cannot read encrypted discs.";
    // The refused titles bring no bytes, so the sum checked below is 30 + 40 million.
    titles[0].neededBytes = 0;
    titles[2].refused = L"Cannot read this video clip.";
    titles[2].neededBytes = 0;
    TitleRun run(titles, L"D:");
    EXPECT_EQ(run.Count(), 4u);
    // This counts the titles that are to be converted, not those already done: it is 2 before the
    // run has started, while Count includes the refused ones.
    EXPECT_EQ(run.Converted(), 2u);
    run.Start(1000);
    // Positions are counted from 0 over all the titles, refused ones included, so 1 is title 2.
    EXPECT_EQ(run.Position(), 1u) << "the first title to convert";
    EXPECT_EQ(run.NeededBytes(), 70000000u);
    EXPECT_EQ(run.NextNeededBytes(), 40000000u);
    // Only title 4 is left after the current one, since the refused title 3 does not count. The
    // stop question uses the same count.
    EXPECT_EQ(run.Remaining(), 1u);
    EXPECT_EQ(run.Percent(15), 21) << "15 of the 70 seconds converted";
    EXPECT_EQ(run.StopQuestion(L"D: Title 2"),
              L"Stop converting \"D: Title 2\"? The unfinished file will be deleted, and the 1 title not yet "
              L"converted will be skipped.");
    EXPECT_TRUE(run.Finish(Verdict(JobOutcome::kSucceeded, L"Success saving as \"b\".")));
    // Finish steps over the refused title at position 2. The 30 seconds done are then 42.9 percent
    // of 70, cut to 42.
    EXPECT_EQ(run.Position(), 3u);
    EXPECT_EQ(run.Percent(0), 42);
    EXPECT_FALSE(run.Finish(Verdict(JobOutcome::kSucceeded, L"Success saving as \"d\".")));
    EXPECT_TRUE(run.Over());
    EXPECT_EQ(run.ResultText(),
              L"Title 1: \"D: Title 1\" is copy-protected (encrypted). Korvane cannot read "
              L"encrypted discs.\r\nTitle 2: saved as \"b\".\r\nTitle 3: Cannot read this "
              L"video clip.\r\nTitle 4: saved as \"d\".");
    // A refused title makes the result an error, although both converted titles were saved.
    EXPECT_EQ(run.ResultSeverity(), Severity::Error);
    EXPECT_EQ(std::wstring(run.ResultCaption()), L"ERROR");
}

TEST(TitleRun, ChecksBeforeAndBetweenTitles) {
    TempFolder out;
    // Builds a query that reports a fixed amount free for whatever folder it is asked about, with
    // a megabyte taken as 1,000,000 bytes.
    const auto freeMegabytes = [](uint64_t megabytes) {
        return FreeSpaceQuery([megabytes](const std::wstring&, uint64_t& bytes) {
            bytes = megabytes * 1000000;
            return true;
        });
    };
    // An empty text means that nothing stands in the way of the next title.
    EXPECT_EQ(RunBlocker(true, out.Path(), freeMegabytes(100), 20000000), L"");
    EXPECT_EQ(RunBlocker(true, out.Path(), nullptr, 20000000), L"") << "free space not known";
    EXPECT_EQ(RunBlocker(false, out.Path(), freeMegabytes(100), 20000000),
              L"ffmpeg.exe or ffplay.exe is no longer in Korvane's folder.");
    // The need is rounded up, so one byte over 20 million reads as 21 MB and the text does not ask
    // for too little.
    EXPECT_EQ(RunBlocker(true, out.Path(), freeMegabytes(12), 20000001),
              L"the folder \"" + out.Path() + L"\" has 12 MB free, but the next file may need about 21 MB.");
    // This folder is never created. With the tools present and ample space reported, its absence
    // is the one thing left to block the run.
    const std::wstring gone = out.Path() + L"gone\\";
    EXPECT_EQ(RunBlocker(true, gone, freeMegabytes(100), 1), L"the folder \"" + gone + L"\" is no longer there.");

    // 120.4 MB free is shown as 120, while a need one byte over 1499 MB goes up to 1500.
    EXPECT_EQ(RunNotEnoughSpaceText(L"C:\\V\\", 120400000, 1499000001, 4),
              L"The folder \"C:\\V\\\" has 120 MB free, but the 4 converted files may need about 1500 MB. Free "
              L"some space or choose another folder.");
    EXPECT_EQ(RunShutdownReason(4, L"D:"), L"Korvane is converting the 4 titles of D:");
}

}  // namespace
