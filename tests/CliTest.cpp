// korvane-cli, run as a user runs it: its usage, its texts and exit codes
// for bad arguments, a success, a warning, an error and a stop by a real
// console control event, list and convert on a drive, a folder and an
// image, a run of all titles, and the converter ended with it when it is
// killed. The stand-in converter carries the delivered converter's
// fingerprint, so that the command line's tool check passes.
#include <gtest/gtest.h>
#include <windows.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

#include "ConverterText.h"
#include "DiscListing.h"
#include "Files.h"
#include "JobSupport.h"
#include "OutputFiles.h"
#include "TestSupport.h"
#include "TrackListing.h"
#include "Text.h"
#include "ToolCheck.h"

namespace {

struct CliRun {
    DWORD exitCode = 0;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Reads what waits in a pipe.
void Take(HANDLE pipe, std::string& into) {
    DWORD waiting = 0;
    while (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
        char buffer[4096];
        DWORD got = 0;
        if (!::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) return;
        into.append(buffer, got);
    }
}

// Runs a command line with its standard output and error on pipes of their
// own and a console of its own, until it ends (two minutes at most).
CliRun RunConsole(const std::wstring& commandLine) {
    LaunchOptions options;
    options.input = ChildStream::kNul;
    options.output = ChildStream::kPipe;
    options.errors = ChildStream::kPipe;
    options.ownConsole = true;
    ChildProcess child = StartChild(commandLine, options);
    CliRun run;
    EXPECT_TRUE(child.Started()) << ToUtf8(child.errorText);
    if (!child.Started()) return run;
    const DWORD start = ::GetTickCount();
    for (;;) {
        Take(child.output.Get(), run.out);
        Take(child.errors.Get(), run.err);
        if (::WaitForSingleObject(child.process.Get(), 20) == WAIT_OBJECT_0) break;
        if (::GetTickCount() - start > 120000) {
            ADD_FAILURE() << "korvane-cli did not end: " << ToUtf8(commandLine);
            ::TerminateProcess(child.process.Get(), 1);
        }
    }
    Take(child.output.Get(), run.out);
    Take(child.errors.Get(), run.err);
    ::GetExitCodeProcess(child.process.Get(), &run.exitCode);
    return run;
}

bool Contains(const std::string& text, const std::wstring& part) {
    return text.find(ToUtf8(part)) != std::string::npos;
}

// The last line of a text, carriage returns and all.
std::string LastLine(const std::string& text) {
    const std::vector<std::string> lines = SplitLines(text);
    return lines.empty() ? std::string() : lines.back();
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* file : {L"korvane-cli.exe", L"ffplay.exe", L"libdvdread-8.dll", L"libdvdnav-4.dll"})
            ASSERT_TRUE(::CopyFileW((BinDir() + file).c_str(), (app.Path() + file).c_str(), FALSE));
    }
    void TearDown() override { RemoveTree(TestDiscFolder() + L"\\VIDEO_TS"); }

    // The real converter beside the command line.
    void UseConverter() { ASSERT_TRUE(::CopyFileW((BinDir() + L"ffmpeg.exe").c_str(), Converter().c_str(), FALSE)); }
    // The stand-in converter with its script, fingerprinted as the
    // delivered one.
    void UseStandIn(const std::string& script) {
        ASSERT_TRUE(InstallCheckedStandIn(app.Path()));
        ASSERT_TRUE(WriteStandInScript(app.Path(), script));
    }
    std::wstring Converter() const { return app.Path() + L"ffmpeg.exe"; }
    std::wstring Cli() const { return QuoteArgument(app.Path() + L"korvane-cli.exe"); }
    CliRun Cli(const std::wstring& arguments) const { return RunConsole(Cli() + L" " + arguments); }
    std::wstring Out() const { return L" --out " + QuoteArgument(out.Path()); }

    SeamsGuard seams;
    TempFolder app;
    TempFolder out;
};

// The stand-in's check of a finished file: 12 s, title 1 of two-titles.
const char kTwelveSeconds[] =
    "[probe]\neprint   Duration: 00:00:12.00, start: 0.000000, bitrate: 2000 kb/s\\r\\n\nexit 1\n";

TEST_F(CliTest, UsageAndBadArguments) {
    for (const wchar_t* help : {L"help", L"--help", L"help convert", L"convert --help"}) {
        SCOPED_TRACE(ToUtf8(help));
        const CliRun run = Cli(help);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_NE(run.out.find("Usage:"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("--chapters A[-B]") != std::string::npos, true);
    }
    EXPECT_NE(Cli(L"help convert").out.find("--out FOLDER         the folder for the files"), std::string::npos);

    const std::wstring disc = QuoteArgument(DiscPath("two-titles")) + Out();
    const struct {
        std::wstring arguments;
        std::wstring said;
    } cases[] = {
        {L"", L"Say what to do: list, convert or help."},
        {L"copy D:", L"Unknown command \"copy\"."},
        {L"convert", L"The source is missing: a DVD drive (D:), a folder holding VIDEO_TS, or an .iso image."},
        {L"convert D: E:", L"Too many arguments: \"E:\"."},
        {L"convert D: --speed 2", L"Unknown option \"--speed\" for convert."},
        {L"list D: --title 2", L"Unknown option \"--title\" for list."},
        {L"convert D: --title", L"The option --title needs a value."},
        {L"convert D: --out=a --out b", L"The option --out is given twice."},
        {L"convert D: --title first", L"The option --title takes a title's number, main or all."},
        {L"convert D: --title 1 --clip VTS_01_1.VOB", L"Choose a title or a clip, not both."},
        {L"convert D: --chapters 4-2", L"The option --chapters takes a chapter's number or a range of them (3-5)."},
        {L"convert D: --audio english", L"The option --audio takes a language code (en) or a sound track's number."},
        {L"convert D: --quality best", L"The option --quality takes high, standard or small."},
        {L"convert " + disc + L" --format avi",
         L"Unknown format \"avi\". The formats: divx, mpeg4, xvid, h264, wmv, mov, flv, psp, mp3, mkv, mkv-h265, "
         L"mkv-copy."},
        {L"convert " + disc + L" --title 7",
         L"The disc has no title 7 in its list; \"korvane-cli list\" shows its titles."},
        {L"convert " + disc + L" --clip VTS_09_1.VOB", L"The disc has no clip \"VTS_09_1.VOB\"."},
        {L"convert " + disc + L" --title 1 --chapters 2-4", L"Title 1 has chapters 1 to 3."},
        {L"convert " + disc + L" --title 1 --audio 2", L"Title 1 has no sound track 2."},
        {L"convert " + disc + L" --title 1 --audio de", L"Title 1 has no sound track in \"de\"."},
        {L"convert " + disc + L" --title 1 --subtitles 1", L"Title 1 has no subtitle track 1."},
        {L"convert " + disc + L" --title 1 --angle 2", L"Title 1 has no angle 2."},
        {L"convert " + disc + L" --clip VTS_01_1.VOB --subtitles none",
         L"The options --audio, --subtitles, --chapters and --angle are for a title: a clip is converted as it is."},
        {L"convert " + disc + L" --title all --chapters 1",
         L"With --title all each title takes its own tracks, chapters and angle: --audio and --subtitles take a "
         L"language there, and --chapters and --angle need one title."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.arguments));
        const CliRun run = Cli(c.arguments);
        EXPECT_EQ(run.exitCode, 3u);
        EXPECT_EQ(run.err.rfind(ToUtf8(c.said) + "\r\n\r\nUsage:", 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(ReadBytes(app.Path() + L"fakeconv.log"), "") << "nothing was converted";
}

// list shows what the window lists, item for item, each title with its
// tracks and angles; on a drive, a folder and an image alike.
TEST_F(CliTest, ListOnADriveAFolderAndAnImage) {
    InsertDisc("languages");
    const struct {
        std::wstring source;
        DriveItem place;
    } cases[] = {
        {L"G:", DriveItem{DriveKind::OpticalDrive, L"G:", L""}},
        {DiscPath("languages"), DriveItem{DriveKind::Folder, DiscPath("languages"), L""}},
        {DiscPath("languages") + L"\\VIDEO_TS\\VIDEO_TS.IFO", DriveItem{DriveKind::Folder, DiscPath("languages"), L""}},
        {DiscPath("two-titles.iso"), DriveItem{DriveKind::Image, DiscPath("two-titles.iso"), L""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.source));
        DiscListing listing;
        ListDisc(c.place, ::GetVolumeInformationW, UserDisplayLanguage(), listing);
        ASSERT_EQ(listing.outcome, DiscListing::Outcome::Listed);
        const CliRun run = Cli(L"list " + QuoteArgument(c.source));
        EXPECT_EQ(run.exitCode, 0u) << run.err;
        const std::vector<std::string> lines = SplitLines(run.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Label: " + ToUtf8(listing.disc.label));
        std::vector<std::string> items;
        for (const std::string& line : lines) {
            if (line != lines[0] && line.rfind("  ", 0) != 0) items.push_back(line);
        }
        ASSERT_EQ(items.size(), listing.items.size());
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], ToUtf8(ItemText(listing.items[i])));
        const CliRun json = Cli(L"list --json " + QuoteArgument(c.source));
        EXPECT_EQ(json.exitCode, 0u);
        EXPECT_EQ(json.out.rfind("{\"label\": \"" + ToUtf8(listing.disc.label) + "\"", 0), 0u) << json.out;
        for (const ListItem& item : listing.items)
            EXPECT_TRUE(Contains(json.out, L"\"text\": \"" + ItemText(item) + L"\""));
    }
    // The languages disc's title: two sound tracks, the German subtitles.
    const CliRun run = Cli(L"list G:");
    for (const wchar_t* line : {L"  Audio 2: French (AC-3, 5.1)\r\n", L"  Subtitles 1: German\r\n", L"  Angles: 1\r\n"})
        EXPECT_TRUE(Contains(run.out, line)) << run.out;

    // Nothing to list: the window's message, exit code 2. (Wine's empty
    // drive E: reads as a disc without VIDEO_TS.)
    for (const std::wstring& empty : {std::wstring(L"E:"), out.Path()}) {
        const CliRun nothing = Cli(L"list " + QuoteArgument(empty));
        EXPECT_EQ(nothing.err, "Cannot find video data.\r\n");
        EXPECT_EQ(nothing.exitCode, 2u);
    }
}

// The real converter from a drive, a folder and an image: the saved file's
// path on standard output, the window's success text on standard error.
TEST_F(CliTest, ConvertsFromADriveAFolderAndAnImage) {
    UseConverter();
    InsertDisc("two-titles");
    const std::wstring sources[] = {L"G:", DiscPath("two-titles"), DiscPath("two-titles.iso")};
    const std::wstring labels[] = {L"TESTDISC", L"two-titles", L"IMAGE_DISC"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(ToUtf8(sources[i]));
        const CliRun run = Cli(L"convert " + QuoteArgument(sources[i]) + L" --title 1 --format mp3" + Out());
        const std::wstring file = out.Path() + labels[i] + L" Title 01.mp3";
        EXPECT_EQ(run.exitCode, 0u) << run.err;
        EXPECT_EQ(run.out, ToUtf8(file) + "\r\n");
        EXPECT_EQ(run.err.rfind(ToUtf8(L"Convert to \"" + file + L"\" ...\r\n"), 0), 0u) << run.err;
        EXPECT_EQ(LastLine(run.err), ToUtf8(L"Success saving as \"" + file + L"\"."));
        double seconds = 0;
        ASSERT_TRUE(ReadProbedDuration(
            FromUtf8(RunCaptured(QuoteArgument(BinDir() + L"ffmpeg.exe") + L" -i " + QuoteArgument(file)).output),
            seconds));
        EXPECT_NEAR(seconds, 12, 0.5);

        // A file that keeps the title whole, a row of them from each place.
        const wchar_t* formats[] = {L" --format mkv-h265", L" --format mkv-copy", L" --format mkv --quality small"};
        const wchar_t* suffixes[] = {L"(h265).mkv", L".mkv", L"(h264).mkv"};
        const CliRun kept = Cli(L"convert " + QuoteArgument(sources[i]) + L" --title 1" + formats[i] + Out());
        const std::wstring keptFile = out.Path() + labels[i] + L" Title 01" + suffixes[i];
        EXPECT_EQ(kept.exitCode, 0u) << kept.err;
        EXPECT_EQ(kept.out, ToUtf8(keptFile) + "\r\n");
        const FileListing listing = ReadFileListing(FromUtf8(
            RunCaptured(QuoteArgument(BinDir() + L"ffmpeg.exe") + L" -i " + QuoteArgument(keptFile)).output));
        EXPECT_EQ(listing.title, std::wstring(labels[i]) + L" Title 01");
        EXPECT_EQ(listing.Count(ListedStream::Kind::Audio), 1u);
        EXPECT_EQ(listing.chapters.size(), 3u);
    }
    // The main film by default, DivX, into the current folder; a second
    // time under the next free name.
    const std::wstring command = Cli() + L" convert " + QuoteArgument(DiscPath("two-titles"));
    wchar_t here[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, here);
    ASSERT_TRUE(::SetCurrentDirectoryW(out.Path().c_str()));
    const CliRun first = RunConsole(command), second = RunConsole(command);
    ::SetCurrentDirectoryW(here);
    EXPECT_EQ(first.out, ToUtf8(out.Path() + L"two-titles Title 02(divx).avi\r\n"));
    EXPECT_EQ(second.out, ToUtf8(out.Path() + L"two-titles Title 02(1)(divx).avi\r\n"));
}

// A warning (a short file, kept under its working name) gives 1; an error
// (the converter failed, the tools are not the delivered ones, the disc
// cannot be read) gives 2; each with the window's text.
TEST_F(CliTest, WarningsAndErrors) {
    const std::wstring disc = QuoteArgument(DiscPath("two-titles"));
    const std::wstring file = out.Path() + L"two-titles Title 01(divx).avi";
    UseStandIn(
        "[encode]\ndrain\nwrite 500\n"
        "[probe]\neprint   Duration: 00:00:04.00, start: 0.000000, bitrate: 2000 kb/s\\r\\n\nexit 1\n");
    CliRun run = Cli(L"convert " + disc + L" --title 1" + Out());
    EXPECT_EQ(run.exitCode, 1u) << run.err;
    EXPECT_EQ(LastLine(run.err), ToUtf8(L"\"" + file +
                                        L"\" holds only 0:04 of 0:12. The disc could not be read to "
                                        L"the end. What was converted is kept as \"" +
                                        output::WorkingPath(file, 0) + L"\"."));
    EXPECT_EQ(run.out, "");
    ASSERT_TRUE(::DeleteFileW(output::WorkingPath(file, 0).c_str()));

    UseStandIn("[encode]\ndrain\nexit 1\n");
    run = Cli(L"convert " + disc + L" --title 1" + Out());
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(LastLine(run.err), "Can't decode \"" + ToUtf8(DiscPath("two-titles")) + " Title 1\".");
    EXPECT_FALSE(FileExists(output::WorkingPath(file, 0)));

    ASSERT_TRUE(WriteBytes(Converter(), ReadBytes(StandInTool())));  // no fingerprint
    run = Cli(L"convert " + disc + L" --title 1" + Out());
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.err, "The codec error.\r\n");

    UseStandIn(kTwelveSeconds);
    run = Cli(L"convert " + disc + L" --out " + QuoteArgument(out.Path() + L"gone"));
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.err, ToUtf8(L"Directory \"" + out.Path() + L"gone\" don't exists.\r\n"));
    InsertDisc("scrambled");
    run = Cli(L"convert G: --title 2" + Out());
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.err, "\"G: Title 2\" is copy-protected (encrypted). Korvane cannot read encrypted discs.\r\n");
}

// Every title into one folder, one after another: the progress line names
// the title of the run, one line per title at the end, every path on
// standard output.
TEST_F(CliTest, ARunOfAllTitles) {
    UseStandIn(
        "[encode]\nstatus 12 3 100\ndrain\nwrite 5000\n"
        "[probe title 01]\neprint   Duration: 00:00:11.00, start: 0.000000\\r\\n\nexit 1\n"
        "[probe title 02]\neprint   Duration: 00:00:13.00, start: 0.000000\\r\\n\nexit 1\n"
        "[probe title 03]\neprint   Duration: 00:00:12.00, start: 0.000000\\r\\n\nexit 1\n");
    const CliRun run = Cli(L"convert " + QuoteArgument(DiscPath("episodes")) + L" --title all --format mpeg4" + Out());
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    std::string saved, lines;
    for (int title = 1; title <= 3; ++title) {
        const std::wstring file = out.Path() + L"episodes Title 0" + std::to_wstring(title) + L".mp4";
        saved += ToUtf8(file) + "\r\n";
        lines += ToUtf8(L"Title " + std::to_wstring(title) + L": saved as \"" + file + L"\".\r\n");
        EXPECT_TRUE(Contains(run.err, L"\rTitle " + std::to_wstring(title) + L" of 3: looking at the picture"));
        EXPECT_TRUE(
            Contains(run.err, L"Title " + std::to_wstring(title) + L" of 3: Convert to \"" + file + L"\" ...\r\n"));
    }
    EXPECT_EQ(run.out, saved);
    EXPECT_EQ(run.err.substr(run.err.size() - lines.size()), lines);
    EXPECT_NE(run.err.find("%, "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" (all: about "), std::string::npos) << run.err;
}

// Ctrl+C, sent to the console as a user's key sends it, stops the
// conversion mid-encode: the unfinished file deleted, exit code 4.
// (Ctrl+Break takes the same way; Wine cannot send it.)
TEST_F(CliTest, CtrlCStopsAndDeletesTheUnfinishedFile) {
    UseStandIn("[encode]\nwrite 100\nhang\n");
    const std::wstring file = out.Path() + L"two-titles Title 01(divx).avi";
    const CliRun run = RunConsole(
        QuoteArgument(TestToolsDir() + L"consolectrl.exe") + L" " + QuoteArgument(output::WorkingPath(file, 0)) + L" " +
        QuoteArgument(Cli() + L" convert " + QuoteArgument(DiscPath("two-titles")) + L" --title 1" + Out()));
    EXPECT_EQ(run.exitCode, 4u) << run.err;
    EXPECT_EQ(LastLine(run.err), "Stopped. The unfinished file was deleted.");
    EXPECT_FALSE(FileExists(output::WorkingPath(file, 0)));
    EXPECT_FALSE(FileExists(file));
    EXPECT_EQ(run.out, "");
}

// The converter runs in a job object that ends it with the command line.
TEST_F(CliTest, AKilledCommandLineTakesItsConverterAlong) {
    UseStandIn("[encode]\nwrite 100\nhang\n");
    LaunchOptions options;
    options.ownConsole = true;
    ChildProcess cli =
        StartChild(Cli() + L" convert " + QuoteArgument(DiscPath("two-titles")) + L" --title 1" + Out(), options);
    ASSERT_TRUE(cli.Started());
    const std::wstring working = output::WorkingPath(out.Path() + L"two-titles Title 01(divx).avi", 0);
    for (DWORD start = ::GetTickCount(); FileSizeOf(working) == 0;) {
        ASSERT_LT(::GetTickCount() - start, 60000u) << "the encode never started";
        ::Sleep(50);
    }
    DWORD converterId = 0;
    OwnedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ParentProcessID == cli.processId && ::lstrcmpiW(entry.szExeFile, L"ffmpeg.exe") == 0)
            converterId = entry.th32ProcessID;
    }
    ASSERT_NE(converterId, 0u);
    OwnedHandle converter(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, converterId));
    ASSERT_TRUE(converter);
    ::TerminateProcess(cli.process.Get(), 1);
    EXPECT_EQ(::WaitForSingleObject(converter.Get(), 20000), WAIT_OBJECT_0);
    ::TerminateProcess(converter.Get(), 1);
}

}  // namespace
