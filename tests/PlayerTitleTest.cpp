// The player and a disc's title: its command line, and playing a title
// from the disc.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "Handle.h"
#include "PlayerRoutines.h"
#include "TestSupport.h"

using namespace player;

namespace {

TEST(PlayerRoutines, ReadPlayRequest) {
    struct Case {
        std::wstring line;
        bool ok;
        std::wstring source = L"";
        int title = 0;
        int audio = -1;
        int subtitles = -1;
        bool forced = false;
        int chapter = 0;
        int angle = 0;
    };
    const Case cases[] = {
        {L"ffplay.exe \"D:\\VIDEO_TS\\VTS_01_1.VOB\"", true, L"D:\\VIDEO_TS\\VTS_01_1.VOB"},
        {L"ffplay.exe -title 2 -ast 0x81 \"D:\\\\\"", true, L"D:\\", 2, 0x81},
        {L"ffplay.exe -ast 128 -title 12 \"E:\\\\\"", true, L"E:\\", 12, 128},
        {L"ffplay.exe -title 1 \"D:\\\\\"", true, L"D:\\", 1},
        // Korvane's Preview of a title as the user chose it.
        {L"ffplay.exe -title 3 -ast 0x1C1 -sst 0x21 -forced -chapter 4 -angle 2 \"D:\\\\\"", true, L"D:\\", 3, 0x1C1,
         0x21, true, 4, 2},
        {L"ffplay.exe -title 1 -sst 0x3F \"D:\\\\\"", true, L"D:\\", 1, -1, 0x3F},
        {L"ffplay.exe -sst 32 clip.vob", true, L"clip.vob", 0, -1, 0x20},
        {L"ffplay.exe", false},
        {L"ffplay.exe \"\"", false},
        {L"ffplay.exe -title", false},
        {L"ffplay.exe -title 0 D:", false},
        {L"ffplay.exe -ast x81 D:", false},
        {L"ffplay.exe one.vob two.vob", false},
        // Subpicture streams are 0x20-0x3F; -forced picks from one of them.
        {L"ffplay.exe -title 1 -sst 0x1F D:", false},
        {L"ffplay.exe -title 1 -sst 0x40 D:", false},
        {L"ffplay.exe -title 1 -forced D:", false},
        // Chapters and angles are a title's.
        {L"ffplay.exe -chapter 2 clip.vob", false},
        {L"ffplay.exe -angle 2 clip.vob", false},
        {L"ffplay.exe -title 1 -chapter 0 D:", false},
        {L"ffplay.exe -title 1 -angle 10 D:", false},
        {L"ffplay.exe -title 1 D: -chapter", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.line));
        PlayRequest request;
        std::wstring error;
        ASSERT_EQ(ReadPlayRequest(SplitCommandLine(c.line), request, error), c.ok) << ToUtf8(error);
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(request.source, c.source);
        EXPECT_EQ(request.title, c.title);
        EXPECT_EQ(request.audioStreamId, c.audio);
        EXPECT_EQ(request.subtitleStreamId, c.subtitles);
        EXPECT_EQ(request.forcedCaptionsOnly, c.forced);
        EXPECT_EQ(request.chapter, c.chapter);
        EXPECT_EQ(request.angle, c.angle);
    }
}

// A player started as Korvane starts it for a title: its window comes with
// moving pictures and sound read from the disc.
TEST(Player, PlaysATitleOfTheDisc) {
    TempFolder folder;
    const std::wstring errors = folder.Path() + L"stderr.txt";
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    OwnedHandle err(::CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                  CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(err);
    ::SetEnvironmentVariableW(L"KORVANE_PLAYER_STATS", L"1");
    ::SetEnvironmentVariableW(L"KORVANE_PLAYER_NO_DIALOG", L"1");
    // A player on its own, without the disc reading library beside it.
    const std::wstring alone = folder.Path() + L"alone\\";
    ASSERT_TRUE(::CreateDirectoryW(alone.c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW((BinDir() + L"ffplay.exe").c_str(), (alone + L"ffplay.exe").c_str(), TRUE));
    struct Case {
        const char* disc;
        std::wstring options;
        bool plays;
        std::wstring folder = BinDir();
        const char* reason = "";
    };
    const Case cases[] = {
        {"languages", L" -title 1 -ast 0x81 ", true},
        {"spu-colours", L" -title 1 -ast 0x80 -sst 0x20 -forced -chapter 2 ", true},
        {"two-sets", L" -title 3 ", true},
        // MPEG audio, and a disc image instead of a folder.
        {"codings", L" -title 2 -ast 0x1C0 ", true},
        {"two-titles.iso", L" -title 2 -ast 0x80 ", true},
        {"two-titles", L" -title 9 ", false, BinDir(), "has no title 9"},
        {"two-titles", L" -title 1 -chapter 4 ", false, BinDir(), "has no chapter 4"},
        {"two-titles", L" -title 1 -angle 2 ", false, BinDir(), "has no angle 2"},
        {"no-ifo", L" -title 1 ", false},
        {"languages", L" -title 1 ", false, alone, "libdvdread-8.dll is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc);
        ::SetFilePointer(err.Get(), 0, nullptr, FILE_BEGIN);
        ::SetEndOfFile(err.Get());
        LaunchOptions options;
        options.errors = ChildStream::kFile;
        options.errorsFile = err.Get();
        ChildProcess player = StartChild(QuoteArgument(c.folder + L"ffplay.exe") + c.options +
                                             QuoteArgument(DiscPath(c.disc) + L"\\"),
                                         options);
        ASSERT_TRUE(player.Started());
        std::string text;
        bool ended = false;
        for (int i = 0; i < 300; ++i) {
            ended = ::WaitForSingleObject(player.process.Get(), 100) == WAIT_OBJECT_0;
            text = ReadBytes(errors);
            if (ended || text.find("playing sound=") != std::string::npos) break;
        }
        if (c.plays) {
            EXPECT_FALSE(ended) << text;
            EXPECT_NE(text.find("stats: first-frame"), std::string::npos) << text;
            EXPECT_NE(text.find("playing sound="), std::string::npos) << text;
            ::TerminateProcess(player.process.Get(), 0);
        } else {
            ASSERT_TRUE(ended);
            DWORD code = 0;
            ::GetExitCodeProcess(player.process.Get(), &code);
            EXPECT_NE(code, 0u);
            EXPECT_NE(text.find("Cannot play \"Title "), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
        ::WaitForSingleObject(player.process.Get(), 10000);
    }
    ::SetEnvironmentVariableW(L"KORVANE_PLAYER_STATS", nullptr);
    ::SetEnvironmentVariableW(L"KORVANE_PLAYER_NO_DIALOG", nullptr);
}

}  // namespace
