// The real converter reading a title from its standard input, with the
// audio track chosen for the user's language mapped by stream id.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "DiscTitles.h"
#include "Launcher.h"
#include "PlayerDecoding.h"
#include "TestSupport.h"
#include "Text.h"
#include "TitleJob.h"
#include "TitleFeeder.h"

namespace {

// Starts a hidden program whose standard input is the given pipe end and
// whose output goes into a file; waits for it to end.
bool RunWithInput(const std::wstring& commandLine, HANDLE input, const std::wstring& outputFile, DWORD& exitCode) {
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    OwnedHandle output(::CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output) return false;
    LaunchOptions options;
    options.input = ChildStream::kFile;
    options.inputFile = input;
    options.output = ChildStream::kFile;
    options.outputFile = output.Get();
    options.errors = ChildStream::kFile;
    options.errorsFile = output.Get();
    ChildProcess child = StartChild(commandLine, options);
    if (!child.Started()) return false;
    OwnedHandle& process = child.process;
    if (::WaitForSingleObject(process.Get(), 180000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.Get(), 1);
        return false;
    }
    return ::GetExitCodeProcess(process.Get(), &exitCode) != 0;
}

// A title of a test disc fed to a program's standard input: whether the
// program ran, its exit code, what it printed and how the feed ended.
struct FedRun {
    bool ran = false;
    DWORD exitCode = 1;
    std::string text;
    FeedOutcome outcome;
};

FedRun FeedToConverter(const std::string& disc, const DiscTitle& title, const std::wstring& command,
                       const std::wstring& logFile) {
    FedRun run;
    OwnedHandle readEnd, writeEnd;
    if (!CreateFeedPipe(readEnd, writeEnd)) return run;
    TitleFeeder feeder(DiscPath(disc), title, std::move(writeEnd));
    run.ran = RunWithInput(command, readEnd.Get(), logFile, run.exitCode);
    feeder.Wait();
    run.outcome = feeder.Outcome();
    run.text = ReadBytes(logFile);
    return run;
}

// The last "frame=" count the converter printed; -1 when none.
int LastFrameCount(const std::string& output) {
    const size_t at = output.rfind("frame=");
    if (at == std::string::npos) return -1;
    return std::atoi(output.c_str() + at + 6);
}

}  // namespace

// English 2.0 at 440 Hz is the first track, French 5.1 at 880 Hz the
// second: a French user's file carries the French track although the
// converter, left to itself, would take it for its channel count anyway,
// and everyone else's the first track, which it would not take.
TEST(DiscTitlesConverter, ConvertsTheTitleFromStandardInputWithTheChosenTrack) {
    const std::vector<DiscTitle> titles = ReadDiscTitles(DiscPath("languages"));
    ASSERT_EQ(titles.size(), 1u);
    const DiscTitle& title = titles[0];
    struct Case {
        const char* userLanguage;
        int streamId;
        double tone;
    };
    const Case cases[] = {{"fr", 0x81, 880}, {"de", 0x80, 440}, {"en", 0x80, 440}};
    const OutputFormat& divx = kOutputFormats[0];
    const std::wstring converter = L"\"" + BinDir() + L"ffmpeg.exe\"";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userLanguage);
        const int chosen = ChooseAudioStream(title.audio, c.userLanguage);
        ASSERT_GE(chosen, 0);
        ASSERT_EQ(title.audio[chosen].streamId, c.streamId);

        TempFolder folder;
        const std::wstring output = folder.Path() + TitleOutputBaseName(L"LANGUAGES", title.number) + divx.suffix;
        TitleChoice choice;
        choice.audio = chosen;
        const std::wstring command =
            TitleEncodeCommand(0, BinDir(), title, choice, output, TitleSourceBitrate(title), L"");
        const FedRun run = FeedToConverter("languages", title, command, folder.Path() + L"encode.txt");
        ASSERT_TRUE(run.ran);
        const std::string& encodeText = run.text;
        ASSERT_EQ(run.exitCode, 0u) << encodeText;
        EXPECT_EQ(run.outcome.kind, FeedOutcome::Kind::Finished);
        // The whole title, no frame missing or repeated, nothing broken.
        EXPECT_NEAR(LastFrameCount(encodeText) / 25.0, title.seconds, 2 / 25.0) << encodeText;
        EXPECT_EQ(encodeText.find("rror while decoding"), std::string::npos) << encodeText;

        const RunResult decoded = RunCaptured(converter + L" -y -i \"" + output + L"\" -map 0:a -ac 1 -ar 8000 -f s16le \"" +
                                              folder.Path() + L"audio.raw\"");
        ASSERT_EQ(decoded.exitCode, 0u) << decoded.output;
        const std::string samples = ReadBytes(folder.Path() + L"audio.raw");
        EXPECT_NEAR(samples.size() / 2 / 8000.0, title.seconds, 0.2);
        EXPECT_NEAR(ToneFrequency(samples, 8000), c.tone, c.tone * 0.03);
    }
}

// Every sound coding of DVD-Video, mapped by the id both programs take from
// StreamIds.h: the converter makes the title's sound into an MP3 file, and
// the player's sound decoder plays it, each with the tone of its title set.
TEST(DiscTitlesConverter, EverySoundCodingConvertsAndPlays) {
    const std::vector<DiscTitle> titles = ReadDiscTitles(DiscPath("codings"));
    ASSERT_EQ(titles.size(), 4u);
    const double tones[] = {440, 550, 660, 770};  // AC-3, MPEG audio, LPCM, DTS
    const int mp3 = 8;
    ASSERT_TRUE(kOutputFormats[mp3].SoundOnly());
    const std::wstring converter = BinDir() + L"ffmpeg.exe";
    for (size_t i = 0; i < titles.size(); ++i) {
        const DiscTitle& title = titles[i];
        SCOPED_TRACE(title.number);
        ASSERT_EQ(title.audio.size(), 1u);
        const int streamId = title.audio[0].streamId;
        TitleChoice choice;
        choice.audio = 0;
        TempFolder folder;

        const std::wstring output = folder.Path() + L"title.mp3";
        const FedRun run = FeedToConverter(
            "codings", title, TitleEncodeCommand(mp3, BinDir(), title, choice, output, TitleSourceBitrate(title), L""),
            folder.Path() + L"encode.txt");
        ASSERT_TRUE(run.ran);
        ASSERT_EQ(run.exitCode, 0u) << run.text;
        const RunResult decoded = RunCaptured(QuoteArgument(converter) + L" -y -i " + QuoteArgument(output) +
                                              L" -ac 1 -ar 8000 -f s16le " + QuoteArgument(folder.Path() + L"a.raw"));
        ASSERT_EQ(decoded.exitCode, 0u) << decoded.output;
        const std::string converted = ReadBytes(folder.Path() + L"a.raw");
        EXPECT_NEAR(converted.size() / 2 / 8000.0, title.seconds, 0.2);
        EXPECT_NEAR(ToneFrequency(converted, 8000), tones[i], tones[i] * 0.03);

        // The player's sound decoder, reading the title through the disc reader.
        const std::wstring disc = DiscPath("codings");
        const player::Decoded played = player::DecodeWhole(
            player::PlaySource{L"", [&] { return std::make_unique<TitleReader>(disc, title); }}, streamId, false);
        ASSERT_TRUE(played.opened) << ToUtf8(played.reason);
        ASSERT_TRUE(played.withSound);
        const std::string left = player::LeftChannel(played.sound);
        EXPECT_NEAR(left.size() / 2.0 / player::kAudioRate, title.seconds, 0.2);
        EXPECT_NEAR(ToneFrequency(left, player::kAudioRate), tones[i], tones[i] * 0.03);
    }
}

// The title of about 15 minutes whose cells run from VTS_01_1.VOB into
// VTS_01_2.VOB decodes from the feed as one stream: every frame there,
// none twice, and no decoder error at the boundary.
TEST(DiscTitlesConverter, DecodesTheSpanningTitleWithoutAGapAtTheVobBoundary) {
    const std::vector<DiscTitle> titles = ReadDiscTitles(DiscPath("spanning"));
    ASSERT_EQ(titles.size(), 1u);
    const DiscTitle& title = titles[0];
    ASSERT_EQ(title.audio.size(), 1u);
    TempFolder folder;
    const std::wstring command = L"\"" + BinDir() + L"ffmpeg.exe\" -f mpeg -i -" +
                                 TitleMapArguments(title.audio[0].streamId) + L"-f null -";
    const FedRun run = FeedToConverter("spanning", title, command, folder.Path() + L"decode.txt");
    ASSERT_TRUE(run.ran);
    const std::string& text = run.text;
    ASSERT_EQ(run.exitCode, 0u) << text;
    EXPECT_EQ(run.outcome.kind, FeedOutcome::Kind::Finished);
    EXPECT_EQ(run.outcome.bytesWritten, title.Bytes());
    EXPECT_NEAR(LastFrameCount(text) / 25.0, title.seconds, 2 / 25.0) << text.substr(text.size() - 400);
    EXPECT_EQ(text.find("rror while decoding"), std::string::npos);
    EXPECT_EQ(text.find("corrupt"), std::string::npos);
}
