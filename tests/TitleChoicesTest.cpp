// What a title offers to choose and how a choice turns into the
// converter's command, the chapter marks, the part fed and the name.
#include <gtest/gtest.h>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "OutputFiles.h"
#include "SubpictureHead.h"
#include "TitleChoices.h"
#include "TestSupport.h"
#include "TitleJob.h"

namespace {

AudioStream Audio(int streamId, const char* language, int channels) {
    AudioStream stream;
    stream.streamId = streamId;
    stream.coding = AudioCoding::Ac3;
    stream.channels = channels;
    stream.language = language;
    return stream;
}

SubpictureStream Subpicture(int number, const char* language) {
    SubpictureStream stream;
    stream.streamId = kSubpictureStreamBase + number;
    stream.language = language;
    return stream;
}

// Title 1: English 2.0 and French 5.1; subtitles German, English, French;
// four chapters in five cells (chapter 2 has two).
DiscTitle FilmTitle() {
    DiscTitle title;
    title.number = 1;
    title.chapters = 4;
    title.audio = {Audio(0x80, "en", 2), Audio(0x81, "fr", 6)};
    title.subpictures = {Subpicture(0, "de"), Subpicture(1, "en"), Subpicture(2, "fr")};
    const double seconds[] = {10, 20, 5, 30, 40};
    const int chapters[] = {1, 2, 2, 3, 4};
    for (int i = 0; i < 5; ++i) {
        TitleCell cell;
        cell.firstSector = static_cast<uint32_t>(i * 100);
        cell.lastSector = cell.firstSector + 99;
        cell.seconds = seconds[i];
        cell.chapter = chapters[i];
        title.cells.push_back(cell);
        title.seconds += seconds[i];
    }
    for (uint32_t& colour : title.palette) colour = 0x30C050;
    return title;
}

TEST(TitleChoices, ListsAndTheDefaultFollowTheSoundTracksLanguage) {
    const DiscTitle title = FilmTitle();
    EXPECT_EQ(AudioItemText(title.audio[0]), L"English (AC-3, 2.0)");
    EXPECT_EQ(AudioItemText(title.audio[1]), L"French (AC-3, 5.1)");
    struct Case {
        std::string userLanguage;
        int audio;
        int subtitles;
        std::vector<std::wstring> items;
    };
    const Case cases[] = {
        // The forced captions of the sound track's language, not the first stream's.
        {"en", 0, TitleChoice::kForcedCaptions,
         {L"None", L"Forced captions only (English)", L"German", L"English", L"French"}},
        {"fr", 1, TitleChoice::kForcedCaptions,
         {L"None", L"Forced captions only (French)", L"German", L"English", L"French"}},
        // No display language match: the first track.
        {"ja", 0, TitleChoice::kForcedCaptions,
         {L"None", L"Forced captions only (English)", L"German", L"English", L"French"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userLanguage);
        const TitleChoice choice = DefaultChoice(title, c.userLanguage);
        EXPECT_EQ(choice.audio, c.audio);
        EXPECT_EQ(choice.subtitles, c.subtitles);
        EXPECT_EQ(choice.firstChapter, 1);
        EXPECT_EQ(choice.lastChapter, 4);
        EXPECT_EQ(choice.angle, 1);
        EXPECT_EQ(SubtitleItemsFor(title, choice.audio).texts, c.items);
        EXPECT_EQ(ChosenSubtitleStreamId(title, choice), c.audio == 0 ? 0x21 : 0x22);
    }
    // No subtitle stream in the track's language: None, and no forced item.
    DiscTitle german = title;
    german.subpictures = {Subpicture(0, "de")};
    const TitleChoice choice = DefaultChoice(german, "en");
    EXPECT_EQ(choice.subtitles, TitleChoice::kNoSubtitles);
    EXPECT_EQ(SubtitleItemsFor(german, 0).texts, (std::vector<std::wstring>{L"None", L"German"}));
    EXPECT_EQ(SubtitleItemsFor(german, 0).choices, (std::vector<int>{TitleChoice::kNoSubtitles, 0}));
    EXPECT_EQ(ChosenSubtitleStreamId(german, choice), -1);
    // Forced captions kept for a track that has none turn to None.
    TitleChoice kept = DefaultChoice(title, "en");
    german.audio[0].language = "it";
    EXPECT_EQ(ValidChoice(german, kept).subtitles, TitleChoice::kNoSubtitles);
}

// The default captions follow every change of the sound track; a stream
// the user chose stays. A stream the disc marks as forced captions is the
// one for its language, and is burned whole.
TEST(TitleChoices, TheDefaultCaptionsFollowTheSoundTrack) {
    DiscTitle title = FilmTitle();
    title.audio.push_back(Audio(0x82, "it", 2));  // no Italian subtitles
    const int english = 0, french = 1, italian = 2;
    struct Case {
        const char* what;
        int from, subtitles, to;
        int expected;
    };
    const Case cases[] = {
        {"forced to none", english, TitleChoice::kForcedCaptions, italian, TitleChoice::kNoSubtitles},
        {"none to forced", italian, TitleChoice::kNoSubtitles, french, TitleChoice::kForcedCaptions},
        {"forced to forced", english, TitleChoice::kForcedCaptions, french, TitleChoice::kForcedCaptions},
        {"none chosen stays", english, TitleChoice::kNoSubtitles, french, TitleChoice::kNoSubtitles},
        {"a stream stays", italian, 0, english, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TitleChoice choice = DefaultChoice(title, "en");
        choice.audio = c.from;
        choice.subtitles = c.subtitles;
        const TitleChoice changed = ChoiceWithAudio(title, choice, c.to);
        EXPECT_EQ(changed.audio, c.to);
        EXPECT_EQ(changed.subtitles, c.expected);
    }

    TitleChoice forced = DefaultChoice(title, "en");
    EXPECT_TRUE(BurnsFlaggedCaptionsOnly(title, forced));
    title.subpictures.push_back(Subpicture(3, "en"));
    title.subpictures.back().forcedCaptions = true;
    EXPECT_EQ(ForcedCaptionsStream(title, english), 3);
    EXPECT_EQ(ChosenSubtitleStreamId(title, forced), 0x23);
    EXPECT_FALSE(BurnsFlaggedCaptionsOnly(title, forced));
    EXPECT_EQ(TitleEncodeCommand(1, L"C:\\K\\", title, forced, L"C:\\O\\f.mp4", L"6000", L"").find(L"forced_subs"),
              std::wstring::npos);
    EXPECT_EQ(ForcedCaptionsStream(title, french), 2) << "another language's mark counts for nothing";
}

TEST(TitleChoices, AChapterRangeFeedsItsCellsMarksItsChaptersAndNamesTheFile) {
    const DiscTitle title = FilmTitle();
    TitleChoice choice = DefaultChoice(title, "en");
    EXPECT_EQ(ChoiceOutputBaseName(L"MYFILM", title, choice), L"MYFILM Title 01");
    EXPECT_EQ(ChosenPart(title, choice).cells.size(), 5u);

    choice.firstChapter = 2;
    choice.lastChapter = 3;
    const DiscTitle part = ChosenPart(title, choice);
    ASSERT_EQ(part.cells.size(), 3u);
    EXPECT_EQ(part.cells.front().firstSector, 100u);
    EXPECT_EQ(part.cells.back().lastSector, 399u);
    EXPECT_DOUBLE_EQ(part.seconds, 55);
    EXPECT_EQ(ChoiceOutputBaseName(L"MYFILM", title, choice), L"MYFILM Title 01 chapters 2-3");
    // The disc's numbers, times from 0.
    EXPECT_EQ(ChapterMetadata(title, choice),
              ";FFMETADATA1\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=25000\ntitle=Chapter 2\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=25000\nEND=55000\ntitle=Chapter 3\n");

    choice.firstChapter = choice.lastChapter = 4;
    EXPECT_EQ(ChoiceOutputBaseName(L"MYFILM", title, choice), L"MYFILM Title 01 chapter 4");
    EXPECT_DOUBLE_EQ(ChosenPart(title, choice).seconds, 40);
    // A range out of the title is held within it.
    choice.firstChapter = 3;
    choice.lastChapter = 9;
    EXPECT_EQ(ValidChoice(title, choice).lastChapter, 4);
}

TEST(TitleChoices, EncodeCommandBurnsTheCaptionsAndWritesTheChapterMarks) {
    const DiscTitle title = FilmTitle();
    const std::wstring app = L"C:\\K\\", out = L"C:\\O\\f.mp4", marks = L"C:\\O\\f.mp4.chapters.txt";
    const std::wstring palette = L" -palette 30c050" + [] {
        std::wstring rest;
        for (int i = 1; i < 16; ++i) rest += L",30c050";
        return rest;
    }();
    TitleChoice forced = DefaultChoice(title, "en");
    TitleChoice german = forced;
    german.subtitles = 0;
    TitleChoice none = forced;
    none.subtitles = TitleChoice::kNoSubtitles;
    const int mpeg4 = 1, mp3 = 8;
    const std::wstring converter = L"\"C:\\K\\ffmpeg.exe\"";
    const std::wstring mpeg4Args = L" -y -vcodec mpeg4 -b 1500k  -ab 128000 -ar 48000 -ac 2 \"C:\\O\\f.mp4\"";
    EXPECT_EQ(TitleEncodeCommand(mpeg4, app, title, forced, out, L"6000", marks),
              converter + palette + L" -forced_subs_only 1 -thread_queue_size 64 -f mpeg -i - -f ffmetadata -i \"" + marks +
                  L"\" -map [v] -map 0:i:0x80 -map_metadata 1 -map_chapters 1"
                  L" -filter_complex [0:v:0][0:i:0x21]overlay[v]" + mpeg4Args);
    // All captions of a stream: no forced-only option.
    EXPECT_EQ(TitleEncodeCommand(mpeg4, app, title, german, out, L"6000", L""),
              converter + palette + L" -thread_queue_size 64 -f mpeg -i - -map [v] -map 0:i:0x80 -filter_complex [0:v:0][0:i:0x20]overlay[v]" +
                  mpeg4Args);
    EXPECT_EQ(TitleEncodeCommand(mpeg4, app, title, none, out, L"6000", L""),
              converter + L" -thread_queue_size 64 -f mpeg -i - -map 0:v:0 -map 0:i:0x80" + mpeg4Args);
    // Sound only: the track and the chapter marks, no picture to burn into.
    EXPECT_EQ(TitleEncodeCommand(mp3, app, title, forced, L"C:\\O\\f.mp3", L"", marks),
              converter + L" -thread_queue_size 64 -f mpeg -i - -f ffmetadata -i \"" + marks +
                  L"\" -map 0:i:0x80 -map_metadata 1 -map_chapters 1 -y -acodec libmp3lame -ab 128000 -ar 48000"
                  L" -ac 2 \"C:\\O\\f.mp3\"");
    // A chapter range is cut to its chapters' length, picture and sound.
    TitleChoice range = none;
    range.firstChapter = 2;
    range.lastChapter = 3;
    EXPECT_EQ(TitleEncodeCommand(mpeg4, app, title, range, out, L"6000", L""),
              converter + L" -thread_queue_size 64 -f mpeg -i - -map 0:v:0 -map 0:i:0x80 -t 55.000" + mpeg4Args);
    // A title without a palette leaves the decoder's colours alone.
    DiscTitle plain = title;
    for (uint32_t& colour : plain.palette) colour = 0;
    EXPECT_EQ(TitleEncodeCommand(mpeg4, app, plain, german, out, L"6000", L"").find(L"-palette"), std::wstring::npos);
}

// The chapter marks' file carries Korvane's mark, as the working file does,
// while its feed lives, and goes with it.
TEST(TitleChoices, TheChapterMarksFileIsMarkedWhileItsFeedLives) {
    TempFolder folder;
    const std::wstring working = folder.Path() + L"f.mp4.partial.mp4", marks = ChaptersFileFor(working);
    const DiscTitle title = FilmTitle();
    auto feed = std::make_unique<TitleSourceFeed>(folder.Path() + L"no-disc", title, DefaultChoice(title, "en"));
    feed->EncodeCommand(1, L"C:\\K\\", working, L"6000", picture::PictureDecision(), kDefaultQuality);
    const OwnedHandle input = feed->Start();
    EXPECT_TRUE(FileExists(marks));
    EXPECT_TRUE(FileExists(marks + output::kWorkingMarkSuffix));
    EXPECT_EQ(output::ClearLeftovers(folder.Path(), nullptr), 0);
    feed.reset();
    EXPECT_FALSE(FileExists(marks));
    EXPECT_FALSE(FileExists(marks + output::kWorkingMarkSuffix));
}

// The head of a feed: the first pack's header, then an empty subpicture of
// the stream at the first picture's time, a whole sector in all.
TEST(SubpictureHead, AnEmptyPacketAtTheFirstPicturesTime) {
    const unsigned char pack[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    // A video packet presented at 48600 ticks (0.54 s).
    const unsigned char video[] = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x08, 0x81, 0x80, 0x05, 0x21, 0x00, 0x03, 0x7B, 0xB1};
    std::string block(reinterpret_cast<const char*>(pack), sizeof pack);
    block.append(100, '\0');
    block.append(reinterpret_cast<const char*>(video), sizeof video);
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
    const std::string head = EmptySubpicturePacket(bytes, block.size(), 0x21);
    ASSERT_EQ(head.size(), 2048u);
    EXPECT_EQ(head.substr(0, sizeof pack), block.substr(0, sizeof pack));
    const std::string pes = head.substr(sizeof pack, 29);
    EXPECT_EQ(pes.substr(0, 4), std::string("\x00\x00\x01\xBD", 4));
    EXPECT_EQ(pes.substr(9, 5), block.substr(sizeof pack + 100 + 9, 5)) << "the picture's time";
    EXPECT_EQ(static_cast<unsigned char>(pes[14]), 0x21);
    EXPECT_EQ(pes.substr(15, 10), std::string("\x00\x0A\x00\x04\x00\x00\x00\x04\x02\xFF", 10));
    EXPECT_EQ(head.substr(sizeof pack + 25, 4), std::string("\x00\x00\x01\xBE", 4));
    // Not a program stream: nothing to put in front.
    EXPECT_EQ(EmptySubpicturePacket(bytes + 1, block.size() - 1, 0x21), "");
}

}  // namespace
