// The player and a disc's title: its command line, the audio track its
// decoder takes, and playing a title from the disc.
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
        std::wstring source;
        int title;
        int audio;
    };
    const Case cases[] = {
        {L"ffplay.exe \"D:\\VIDEO_TS\\VTS_01_1.VOB\"", true, L"D:\\VIDEO_TS\\VTS_01_1.VOB", 0, -1},
        {L"ffplay.exe -title 2 -ast 0x81 \"D:\\\\\"", true, L"D:\\", 2, 0x81},
        {L"ffplay.exe -ast 128 -title 12 \"E:\\\\\"", true, L"E:\\", 12, 128},
        {L"ffplay.exe -title 1 \"D:\\\\\"", true, L"D:\\", 1, -1},
        {L"ffplay.exe", false, L"", 0, -1},
        {L"ffplay.exe \"\"", false, L"", 0, -1},
        {L"ffplay.exe -title", false, L"", 0, -1},
        {L"ffplay.exe -title 0 D:", false, L"", 0, -1},
        {L"ffplay.exe -ast x81 D:", false, L"", 0, -1},
        {L"ffplay.exe one.vob two.vob", false, L"", 0, -1},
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
    }
}

TEST(PlayerRoutines, StandardInputIsReadAsAProgramStream) {
    const std::wstring ffmpeg = L"C:\\Korvane\\ffmpeg.exe";
    for (const std::wstring& line : {VideoCommandLine(ffmpeg, kStandardInputClip), AudioCommandLine(ffmpeg, kStandardInputClip, 0x81)}) {
        EXPECT_NE(line.find(L" -f mpeg -i - "), std::wstring::npos) << ToUtf8(line);
    }
    EXPECT_NE(AudioCommandLine(ffmpeg, L"x", 0x81).find(L" -map 0:i:0x81 -vn"), std::wstring::npos);
    EXPECT_EQ(AudioCommandLine(ffmpeg, L"x").find(L"-map"), std::wstring::npos) << "the converter's own choice";
}

// The clip of the two-language disc holds English 2.0 at 440 Hz first and
// French 5.1 at 880 Hz second. Left to choose, the audio decoder takes the
// track the converter takes for the file (the one with more channels);
// asked for a stream id, that one.
TEST(PlayerAudio, DecoderTakesTheConvertersTrackUnlessAskedForOne) {
    const std::wstring clip = DiscPath("languages") + L"\\VIDEO_TS\\VTS_01_1.VOB";
    const std::wstring ffmpeg = BinDir() + L"ffmpeg.exe";
    struct Case {
        int streamId;
        double tone;
    };
    const Case cases[] = {{-1, 880}, {0x80, 440}, {0x81, 880}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.streamId);
        TempFolder folder;
        std::wstring line = AudioCommandLine(ffmpeg, clip, c.streamId);
        // Into a file instead of the player's pipe, one channel is enough.
        line = line.substr(0, line.rfind(L"pipe:1")) + QuoteArgument(folder.Path() + L"audio.raw");
        const RunResult run = RunCaptured(line);
        ASSERT_EQ(run.exitCode, 0u) << run.output;
        const std::string samples = ReadBytes(folder.Path() + L"audio.raw");
        std::string left;
        for (size_t i = 0; i + 3 < samples.size(); i += 4) left.append(samples, i, 2);
        EXPECT_NEAR(ToneFrequency(left, kAudioRate), c.tone, c.tone * 0.03);
    }
}

// A player started as Korvane starts it for a title: its window comes with
// moving pictures and sound, its decoders read the title from the disc.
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
        {"two-sets", L" -title 3 ", true},
        // MPEG audio, and a disc image instead of a folder.
        {"codings", L" -title 2 -ast 0x1C0 ", true},
        {"two-titles.iso", L" -title 2 -ast 0x80 ", true},
        {"two-titles", L" -title 9 ", false, BinDir(), "has no title 9"},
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
