// korvane-cli queue, run as a user runs it, on a queue in an application
// data folder of the test's own: add with convert's options (a folder, an
// image, all titles), list, run with the stand-in converter, clear; the
// window's queue reading the same file; a run that waits for a folder's
// disc until it is there again; the when-done countdown cancelled by a
// real Ctrl+C.
#include <gtest/gtest.h>
#include <windows.h>

#include "CliSupport.h"
#include "Files.h"
#include "OutputFiles.h"
#include "Queue.h"
#include "TestSupport.h"
#include "ToolCheck.h"

namespace {

// The finished files' check: each title's length.
const char kScript[] =
    "[analyse]\ndrain\n"
    "[encode]\ndrain\nwrite 5000\n"
    "[probe Title 01]\neprint   Duration: 00:00:12.00, start: 0.000000, bitrate: 2000 kb/s\\r\\n\nexit 1\n"
    "[probe Title 02]\neprint   Duration: 00:00:20.00, start: 0.000000, bitrate: 2000 kb/s\\r\\n\nexit 1\n";

class CliQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* file : {L"korvane-cli.exe", L"libdvdread-8.dll", L"libdvdnav-4.dll"})
            ASSERT_TRUE(::CopyFileW((BinDir() + file).c_str(), (app.Path() + file).c_str(), FALSE));
        ASSERT_TRUE(InstallCheckedStandIn(app.Path()));
        ASSERT_TRUE(WriteStandInScript(app.Path(), kScript));
        // The command line's queue is in %APPDATA%: the test's own folder.
        wchar_t saved[MAX_PATH] = {};
        hadAppData_ = ::GetEnvironmentVariableW(L"APPDATA", saved, MAX_PATH) > 0;
        savedAppData_ = saved;
        ::SetEnvironmentVariableW(L"APPDATA", appData.Path().c_str());
    }
    void TearDown() override {
        ::SetEnvironmentVariableW(L"APPDATA", hadAppData_ ? savedAppData_.c_str() : nullptr);
    }

    std::wstring QueuePath() const { return appData.Path() + L"Korvane\\queue.txt"; }
    std::wstring Cli() const { return QuoteArgument(app.Path() + L"korvane-cli.exe"); }
    CliRun Cli(const std::wstring& arguments) const { return RunConsole(Cli() + L" " + arguments); }
    std::wstring Out() const { return L" --out " + QuoteArgument(out.Path()); }
    std::string Line(const std::wstring& text) const { return ToUtf8(text) + "\r\n"; }

    TempFolder app;
    TempFolder out;
    TempFolder appData;
    bool hadAppData_ = false;
    std::wstring savedAppData_;
};

TEST_F(CliQueueTest, AddListRunAndClearTheWindowsQueue) {
    for (const wchar_t* wrong : {L"queue", L"queue pause", L"queue run --when-done nap", L"queue list --json"}) {
        SCOPED_TRACE(ToUtf8(wrong));
        const CliRun run = Cli(wrong);
        EXPECT_EQ(run.exitCode, 3u);
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << run.err;
    }
    EXPECT_NE(Cli(L"queue").err.find("Say what to do with the queue: add, list, run or clear."), std::string::npos);
    EXPECT_NE(Cli(L"help queue").out.find("korvane-cli queue run [--when-done sleep|hibernate|shutdown]"),
              std::string::npos);
    EXPECT_FALSE(DirectoryExists(appData.Path() + L"Korvane")) << "nothing made by a command that did nothing";

    const CliRun all = Cli(L"queue add " + QuoteArgument(DiscPath("two-titles")) + L" --title all" + Out());
    EXPECT_EQ(all.exitCode, 0u) << all.err;
    EXPECT_EQ(all.out, Line(L"two-titles\tTitle 1\tDivX\t" + out.Path()) +
                           Line(L"two-titles\tTitle 2\tDivX\t" + out.Path()));
    const CliRun image =
        Cli(L"queue add " + QuoteArgument(DiscPath("two-titles.iso")) + L" --title 2 --format mp3" + Out());
    EXPECT_EQ(image.exitCode, 0u) << image.err;
    // The same checks as convert: a disc that is no disc adds nothing.
    EXPECT_EQ(Cli(L"queue add " + QuoteArgument(out.Path()) + Out()).exitCode, 2u);

    // The window's queue is the same.
    Queue window(QueuePath());
    window.Load();
    ASSERT_EQ(window.Entries().size(), 3u);
    EXPECT_EQ(window.Entries()[2].disc.label, L"IMAGE_DISC");
    EXPECT_EQ(Cli(L"queue list").out, Line(L"two-titles\tTitle 1\tDivX\t" + out.Path() + L"\tWaiting") +
                                          Line(L"two-titles\tTitle 2\tDivX\t" + out.Path() + L"\tWaiting") +
                                          Line(L"IMAGE_DISC\tTitle 2\tMP3 (audio only)\t" + out.Path() + L"\tWaiting"));

    const CliRun run = Cli(L"queue run");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    const std::wstring first = out.Path() + L"two-titles Title 01(divx).avi";
    EXPECT_TRUE(Contains(run.err, L"Queue 1 of 3: Convert to \"" + first + L"\" ..."));
    EXPECT_TRUE(Contains(run.err, L"Queue 3 of 3: "));
    const std::wstring box = L"two-titles Title 1: saved as \"" + first + L"\".\r\n"
                             L"two-titles Title 2: saved as \"" + out.Path() + L"two-titles Title 02(divx).avi\".\r\n"
                             L"IMAGE_DISC Title 2: saved as \"" + out.Path() + L"IMAGE_DISC Title 02.mp3\".\r\n";
    EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), ToUtf8(box).size())), ToUtf8(box));
    EXPECT_EQ(FileSizeOf(out.Path() + L"IMAGE_DISC Title 02.mp3"), 5000u);
    EXPECT_EQ(Cli(L"queue list").out.find("\tWaiting"), std::string::npos);
    EXPECT_NE(Cli(L"queue list").out.find(ToUtf8(first + L"\tDone")), std::string::npos);
    // Nothing waits: the run says so.
    const CliRun again = Cli(L"queue run");
    EXPECT_EQ(again.exitCode, 0u);
    EXPECT_EQ(again.err, "No entry of the queue is waiting.\r\n");

    EXPECT_EQ(Cli(L"queue clear").exitCode, 0u);
    EXPECT_EQ(Cli(L"queue list").out, "");
    window.Refresh();
    EXPECT_TRUE(window.Entries().empty());

    // The quality, as convert takes it, is the entry's; the window reads it.
    const std::wstring disc = QuoteArgument(DiscPath("two-titles"));
    EXPECT_EQ(Cli(L"queue add " + disc + L" --format mkv --quality best" + Out()).exitCode, 3u);
    const CliRun mkv = Cli(L"queue add " + disc + L" --title 2 --format mkv-h265 --quality small" + Out());
    EXPECT_EQ(mkv.exitCode, 0u) << mkv.err;
    EXPECT_EQ(mkv.out, Line(L"two-titles\tTitle 2\tMKV (H.265), Small\t" + out.Path()));
    window.Refresh();
    ASSERT_EQ(window.Entries().size(), 1u);
    EXPECT_EQ(window.Entries()[0].quality, Quality::Small);
}

// The entry's folder is gone (its USB disk pulled): the run asks for it
// and waits; once it is back the run goes on by itself.
TEST_F(CliQueueTest, ARunWaitsForTheDiscOfItsEntry) {
    const std::wstring folder = out.Path() + L"MYSHOW";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyDisc("two-titles", folder));
    ASSERT_EQ(Cli(L"queue add " + QuoteArgument(folder) + L" --title 1" + Out()).exitCode, 0u);
    const std::wstring away = out.Path() + L"MYSHOW.away";
    ASSERT_TRUE(::MoveFileW(folder.c_str(), away.c_str()));

    LaunchOptions options;
    options.input = ChildStream::kNul;
    options.output = ChildStream::kPipe;
    options.errors = ChildStream::kPipe;
    options.ownConsole = true;
    ChildProcess child = StartChild(Cli() + L" queue run", options);
    ASSERT_TRUE(child.Started());
    std::string said, printed;
    const std::string question = ToUtf8(L"Connect the drive that holds \"" + folder + L"\".");
    bool back = false;
    for (const DWORD start = ::GetTickCount(); ::WaitForSingleObject(child.process.Get(), 20) != WAIT_OBJECT_0;) {
        Take(child.errors.Get(), said);
        Take(child.output.Get(), printed);
        if (!back && said.find(question) != std::string::npos) {
            ::Sleep(500);
            ASSERT_TRUE(::MoveFileW(away.c_str(), folder.c_str()));
            back = true;
        }
        if (::GetTickCount() - start > 120000) {
            ::TerminateProcess(child.process.Get(), 1);
            FAIL() << "the run never ended: " << said;
        }
    }
    Take(child.errors.Get(), said);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(child.process.Get(), &exitCode);
    EXPECT_TRUE(back) << said;
    EXPECT_EQ(exitCode, 0u) << said;
    EXPECT_EQ(FileSizeOf(out.Path() + L"MYSHOW Title 01(divx).avi"), 5000u) << said;
}

// After the last entry the countdown; Ctrl+C, a user's key in the console,
// cancels it.
TEST_F(CliQueueTest, CtrlCCancelsTheCountdown) {
    ASSERT_EQ(Cli(L"queue add " + QuoteArgument(DiscPath("two-titles")) + L" --title 1" + Out()).exitCode, 0u);
    const std::wstring file = out.Path() + L"two-titles Title 01(divx).avi";
    const CliRun run = RunConsole(QuoteArgument(TestToolsDir() + L"consolectrl.exe") + L" " + QuoteArgument(file) +
                                  L" " + QuoteArgument(Cli() + L" queue run --when-done hibernate"));
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_TRUE(Contains(run.err, L"Korvane will hibernate the computer in 60 s.")) << run.err;
    EXPECT_EQ(LastLine(run.err), "Cancelled.");
    EXPECT_EQ(FileSizeOf(file), 5000u);
}

}  // namespace
