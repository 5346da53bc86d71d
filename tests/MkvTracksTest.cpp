// The tracks a title's Matroska file is planned with (order, codecs,
// language tags, names, flags), the converter's arguments that make them,
// and the pass that adds the forced captions found amid others.
#include <gtest/gtest.h>

#include "MkvTracks.h"
#include "TestSupport.h"

namespace {

AudioStream Sound(int streamId, AudioCoding coding, const char* language, int channels, bool commentary = false) {
    AudioStream stream;
    stream.streamId = streamId;
    stream.coding = coding;
    stream.channels = channels;
    stream.language = language;
    stream.commentary = commentary;
    return stream;
}

SubpictureStream Subpicture(int number, const char* language, bool forcedCaptions = false) {
    SubpictureStream stream;
    stream.streamId = kSubpictureStreamBase + number;
    stream.language = language;
    stream.forcedCaptions = forcedCaptions;
    return stream;
}

// The tracks disc's title: English AC-3, German MPEG-1, an English LPCM
// commentary; subtitles English (forced captions amid the others), German,
// and German forced captions in a stream of their own.
DiscTitle TracksTitle() {
    DiscTitle title;
    title.number = 1;
    title.audio = {Sound(0x80, AudioCoding::Ac3, "en", 2), Sound(0x1C0, AudioCoding::Mpeg1, "de", 2),
                   Sound(0xA0, AudioCoding::Lpcm, "en", 2, true)};
    title.subpictures = {Subpicture(0, "en"), Subpicture(1, "de"), Subpicture(2, "de", true)};
    for (int i = 0; i < 16; ++i) title.palette[i] = i < 2 ? 0x00FC01u * static_cast<uint32_t>(i) : 0x101010u;
    return title;
}

std::wstring Flags(const MkvTrack& track) {
    return track.name + (track.isDefault ? L" default" : L"") + (track.forced ? L" forced" : L"") +
           (track.flaggedOnly ? L" flagged" : L"");
}

std::vector<std::wstring> FlagsOf(const std::vector<MkvTrack>& tracks) {
    std::vector<std::wstring> flags;
    for (const MkvTrack& track : tracks) flags.push_back(Flags(track));
    return flags;
}

}  // namespace

TEST(MkvTracks, LanguageTagsAreMatroskasBibliographicCodes) {
    const struct {
        const char* disc;
        const char* tag;
    } cases[] = {{"en", "eng"}, {"de", "ger"}, {"fr", "fre"}, {"zh", "chi"}, {"nl", "dut"}, {"ja", "jpn"},
                 {"zu", "zul"}, {"aa", "aar"}, {"iw", "heb"}, {"DE", "ger"}, {"", "und"}, {"xx", "und"},
                 {"e", "und"}};
    for (const auto& c : cases) EXPECT_EQ(MatroskaLanguage(LanguageCode(c.disc)), c.tag) << c.disc;
}

TEST(MkvTracks, SoundTracksComeChosenFirstWithTheirCodingsAndNames) {
    const DiscTitle title = TracksTitle();
    const MkvTracks tracks = PlanMkvTracks(title, 1, -1);
    ASSERT_EQ(tracks.sound.size(), 3u);
    EXPECT_EQ(FlagsOf(tracks.sound),
              (std::vector<std::wstring>{L"German (MPEG-1, 2.0) default", L"English (AC-3, 2.0)",
                                         L"Commentary (LPCM, 2.0)"}));
    const int ids[] = {0x1C0, 0x80, 0xA0};
    const char* languages[] = {"ger", "eng", "eng"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tracks.sound[i].streamId, ids[i]);
        EXPECT_EQ(tracks.sound[i].language, languages[i]);
        EXPECT_EQ(tracks.sound[i].intoFlac, i == 2) << "only LPCM is made into FLAC";
    }
    // No track chosen (a title without sound picked): none is default, and
    // a coding the converter does not know is left out.
    DiscTitle odd = title;
    odd.audio.push_back(Sound(-1, AudioCoding::Unknown, "fr", 2));
    const MkvTracks unchosen = PlanMkvTracks(odd, -1, -1);
    EXPECT_EQ(FlagsOf(unchosen.sound), (std::vector<std::wstring>{L"English (AC-3, 2.0)", L"German (MPEG-1, 2.0)",
                                                                  L"Commentary (LPCM, 2.0)"}));
    // A stream the disc names but the converter did not find is left out;
    // the chosen one gone, the first left is the default.
    EXPECT_EQ(FlagsOf(PlanMkvTracks(title, 1, -1, {}, {0x80, 0xA0}).sound),
              (std::vector<std::wstring>{L"English (AC-3, 2.0) default", L"Commentary (LPCM, 2.0)"}));
}

TEST(MkvTracks, TheSubtitleChoiceMarksTheDefaultAndForcedCaptionsGetTracks) {
    const DiscTitle title = TracksTitle();
    struct Case {
        const char* name;
        int audio;
        int subtitles;
        std::vector<int> flagged;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {"none chosen, no flagged captions found", 0, -1, {}, {L"English", L"German", L"German (forced) forced"}},
        // The German forced captions are a stream of their own: it is the track.
        {"German sound, its forced captions", 1, -2, {}, {L"English", L"German", L"German (forced) default forced"}},
        {"German sound, its forced captions, flags in German too", 1, -2, {0x21},
         {L"English", L"German", L"German (forced) default forced"}},
        // English forced captions amid the others get a track of their own.
        {"English sound, its forced captions", 0, -2, {0x20},
         {L"English", L"German", L"German (forced) forced", L"English (forced) default forced flagged"}},
        {"English sound, no flagged captions found", 0, -2, {}, {L"English", L"German", L"German (forced) forced"}},
        {"a stream chosen", 0, 1, {0x20},
         {L"English", L"German default", L"German (forced) forced", L"English (forced) forced flagged"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MkvTracks tracks = PlanMkvTracks(title, c.audio, c.subtitles, c.flagged);
        EXPECT_EQ(FlagsOf(tracks.subtitles), c.expected);
        EXPECT_EQ(HasFlaggedOnlyTracks(tracks), c.expected.size() == 4);
    }
}

TEST(MkvTracks, EncodeArgumentsMapTagAndFlagEveryTrack) {
    DiscTitle title = TracksTitle();
    title.frameLines = 480;
    const MkvTracks tracks = PlanMkvTracks(title, 0, -2, {0x20});
    EXPECT_EQ(MkvInputOptions(title, tracks), L" -palette 000000,00fc01,101010,101010,101010,101010,101010,101010,"
                                              L"101010,101010,101010,101010,101010,101010,101010,101010");
    const std::wstring palette = MkvInputOptions(title, tracks).substr(10);
    EXPECT_EQ(MkvStreamArguments(title, tracks, MkvFileTitle(L"TRACKS", 1), SubtitleFrameText(title)),
              L" -map 0:i:0x80 -map 0:i:0x1C0 -map 0:i:0xA0 -map 0:i:0x20 -map 0:i:0x21 -map 0:i:0x22"
              L" -c:a copy -c:a:2 flac -c:s dvdsub -palette:s " +
                  palette +
                  L" -s:s 720x480"
                  L" -metadata:s:a:0 \"language=eng\" -metadata:s:a:0 \"title=English (AC-3, 2.0)\""
                  L" -disposition:a:0 default"
                  L" -metadata:s:a:1 \"language=ger\" -metadata:s:a:1 \"title=German (MPEG-1, 2.0)\""
                  L" -disposition:a:1 0"
                  L" -metadata:s:a:2 \"language=eng\" -metadata:s:a:2 \"title=Commentary (LPCM, 2.0)\""
                  L" -disposition:a:2 0"
                  L" -metadata:s:s:0 \"language=eng\" -metadata:s:s:0 \"title=English\" -disposition:s:0 0"
                  L" -metadata:s:s:1 \"language=ger\" -metadata:s:s:1 \"title=German\" -disposition:s:1 0"
                  L" -metadata:s:s:2 \"language=ger\" -metadata:s:s:2 \"title=German (forced)\""
                  L" -disposition:s:2 forced"
                  L" -metadata \"title=TRACKS Title 01\" ");
    EXPECT_EQ(MkvFileTitle(L"", 12), L"Title 12");

    // The pass after: everything copied, the English captions of the
    // encoded file's first subtitle track decoded once more, flagged ones
    // only, and encoded as the fourth.
    EXPECT_EQ(ForcedTracksCommand(L"C:\\K\\", title, tracks, L"720x480", L"C:\\V\\a.mkv", L"C:\\V\\b.mkv"),
              L"\"C:\\K\\ffmpeg.exe\" -i \"C:\\V\\a.mkv\" -forced_subs_only 1 -i \"C:\\V\\a.mkv\" -map 0 -map 1:s:0"
              L" -map_metadata 0 -map_chapters 0 -c copy -c:s:3 dvdsub -palette:s:3 " +
                  palette +
                  L" -s:s:3 720x480 -disposition:s:0 0 -disposition:s:1 0 -disposition:s:2 forced"
                  L" -metadata:s:s:3 \"language=eng\" -metadata:s:s:3 \"title=English (forced)\""
                  L" -disposition:s:3 default+forced -y -f matroska \"C:\\V\\b.mkv\"");
    EXPECT_EQ(ForcedTracksCommand(L"C:\\K\\", title, PlanMkvTracks(title, 0, -2), L"720x480", L"a", L"b"), L"");

    // Without subtitles or a palette, the decoder takes none.
    DiscTitle plain = title;
    for (uint32_t& colour : plain.palette) colour = 0;
    EXPECT_EQ(MkvInputOptions(plain, tracks), L"");
    plain.subpictures.clear();
    const MkvTracks soundOnly = PlanMkvTracks(plain, 0, -1);
    EXPECT_EQ(MkvInputOptions(title, soundOnly), L"");
    EXPECT_EQ(MkvStreamArguments(plain, soundOnly, L"T", L"720x480").find(L"dvdsub"), std::wstring::npos);
}

// The tracks disc as Read lists it: the commentary and the stream of
// forced captions marked by their code extensions, a PAL frame.
TEST(MkvTracks, TheTracksDiscPlansAsItsIfoSays) {
    const std::vector<DiscTitle> titles = ReadDiscTitles(DiscPath("tracks"));
    ASSERT_EQ(titles.size(), 1u) << "run scripts/make-discs.sh";
    const DiscTitle& title = titles[0];
    EXPECT_EQ(title.frameLines, 576);
    const MkvTracks tracks = PlanMkvTracks(title, 0, -2, {0x20});
    EXPECT_EQ(FlagsOf(tracks.sound), (std::vector<std::wstring>{L"English (AC-3, 2.0) default", L"German (MPEG-1, 2.0)",
                                                                L"Commentary (LPCM, 2.0)"}));
    EXPECT_EQ(FlagsOf(tracks.subtitles), (std::vector<std::wstring>{L"English", L"German", L"German (forced) forced",
                                                                    L"English (forced) default forced flagged"}));
    const int ids[] = {0x20, 0x21, 0x22, 0x20};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(tracks.subtitles[i].streamId, ids[i]);
    EXPECT_EQ(SubtitleFrameText(title), L"720x576");
    EXPECT_EQ(SubtitleFrameText(title, 720, 432), L"720x432") << "a cropped picture's";
}
