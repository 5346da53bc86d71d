// A finished file as the converter lists it, and what of a title's tracks
// the verdict finds missing from it.
#include <gtest/gtest.h>

#include "TrackListing.h"

namespace {

// The converter's listing of a file made of the tracks disc's title (the
// H.264 row, with the English forced captions added).
const wchar_t kListing[] =
    L"Input #0, matroska,webm, from 'C:\\V\\TRACKS Title 01(h264).mkv':\r\n"
    L"  Metadata:\r\n"
    L"    title           : TRACKS Title 01\r\n"
    L"    ENCODER         : Lavf59.27.100\r\n"
    L"  Duration: 00:00:12.02, start: 0.000000, bitrate: 761 kb/s\r\n"
    L"  Chapters:\r\n"
    L"    Chapter #0:0: start 0.000000, end 4.200000\r\n"
    L"      Metadata:\r\n"
    L"        title           : Chapter 1\r\n"
    L"    Chapter #0:1: start 4.200000, end 7.800000\r\n"
    L"      Metadata:\r\n"
    L"        title           : Chapter 2\r\n"
    L"    Chapter #0:2: start 7.800000, end 12.040000\r\n"
    L"      Metadata:\r\n"
    L"        title           : Chapter 3\r\n"
    L"  Stream #0:0: Video: h264 (High), yuv420p(tv, progressive), 720x576 [SAR 16:15 DAR 4:3], 25 fps, 25 tbr, 1k "
    L"tbn\r\n"
    L"    Metadata:\r\n"
    L"      ENCODER         : Lavc59.37.100 libx264\r\n"
    L"      DURATION        : 00:00:12.000000000\r\n"
    L"  Stream #0:1(eng): Audio: ac3, 48000 Hz, stereo, fltp, 448 kb/s (default)\r\n"
    L"    Metadata:\r\n"
    L"      title           : English (AC-3, 2.0)\r\n"
    L"      DURATION        : 00:00:12.005000000\r\n"
    L"  Stream #0:2(ger): Audio: mp2, 48000 Hz, stereo, s16p, 192 kb/s\r\n"
    L"    Metadata:\r\n"
    L"      title           : German (MPEG-1, 2.0)\r\n"
    L"  Stream #0:3(eng): Audio: flac, 48000 Hz, stereo, s16\r\n"
    L"    Metadata:\r\n"
    L"      title           : Commentary (LPCM, 2.0)\r\n"
    L"      ENCODER         : Lavc59.37.100 flac\r\n"
    L"  Stream #0:4(eng): Subtitle: dvd_subtitle, 720x576\r\n"
    L"    Metadata:\r\n"
    L"      title           : English\r\n"
    L"  Stream #0:5(ger): Subtitle: dvd_subtitle, 720x576\r\n"
    L"    Metadata:\r\n"
    L"      title           : German\r\n"
    L"  Stream #0:6(ger): Subtitle: dvd_subtitle, 720x576 (forced)\r\n"
    L"    Metadata:\r\n"
    L"      title           : German (forced)\r\n"
    L"  Stream #0:7(eng): Subtitle: dvd_subtitle, 720x576 (default) (forced)\r\n"
    L"    Metadata:\r\n"
    L"      title           : English (forced)\r\n"
    L"      ENCODER         : Lavc59.37.100 dvdsub\r\n"
    L"At least one output file must be specified\r\n";

// The forced argument may be left out and is then false, as for the sound tracks and the full
// subtitle tracks.
MkvTrack Planned(MkvTrack::Kind kind, const char* language, const wchar_t* name, bool forced = false) {
    MkvTrack track;
    track.kind = kind;
    track.language = language;
    track.name = name;
    track.forced = forced;
    return track;
}

// The plan that kListing meets in full: the three sound tracks are its streams 1 to 3 and the four
// subtitle tracks its streams 4 to 7, with the same names, languages and forced flags. Video
// stream 0 has no entry here, so the first sound track of the plan is streams[1] of the listing.
MkvTracks TracksPlan() {
    MkvTracks plan;
    plan.sound = {Planned(MkvTrack::Kind::Sound, "eng", L"English (AC-3, 2.0)"),
                  Planned(MkvTrack::Kind::Sound, "ger", L"German (MPEG-1, 2.0)"),
                  Planned(MkvTrack::Kind::Sound, "eng", L"Commentary (LPCM, 2.0)")};
    plan.subtitles = {Planned(MkvTrack::Kind::Subtitles, "eng", L"English"),
                      Planned(MkvTrack::Kind::Subtitles, "ger", L"German"),
                      Planned(MkvTrack::Kind::Subtitles, "ger", L"German (forced)", true),
                      Planned(MkvTrack::Kind::Subtitles, "eng", L"English (forced)", true)};
    return plan;
}

// The three chapters of kListing again, as chapter metadata. The times count thousandths of a
// second, so END=12040 is the 12.04 s at which the listing's last chapter ends.
const char kChapters[] =
    ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=4200\ntitle=Chapter 1\n"
    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=4200\nEND=7800\ntitle=Chapter 2\n"
    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=7800\nEND=12040\ntitle=Chapter 3\n";

}  // namespace

TEST(TrackListing, ReadsTheFilesTitleChaptersAndStreams) {
    const FileListing listing = ReadFileListing(kListing);
    EXPECT_EQ(listing.title, L"TRACKS Title 01");
    ASSERT_EQ(listing.chapters.size(), 3u);
    EXPECT_DOUBLE_EQ(listing.chapters[1].start, 4.2);
    EXPECT_DOUBLE_EQ(listing.chapters[2].end, 12.04);
    EXPECT_EQ(listing.chapters[2].title, L"Chapter 3");
    // Chapters and streams each have their own Metadata block, so a line in one must not add to
    // the other list: three chapters and eight streams come out.
    ASSERT_EQ(listing.streams.size(), 8u);
    EXPECT_EQ(listing.Count(ListedStream::Kind::Video), 1u);
    EXPECT_EQ(listing.Count(ListedStream::Kind::Audio), 3u);
    EXPECT_EQ(listing.Count(ListedStream::Kind::Subtitle), 4u);
    const ListedStream& video = listing.streams[0];
    EXPECT_EQ(video.codec, L"h264");
    // The video line has no language in brackets after its number, and its own metadata names only
    // an encoder and a duration. Both texts stay empty; the titles of the file and of the
    // chapters, listed earlier, must not end up here.
    EXPECT_EQ(video.language, L"");
    EXPECT_EQ(video.title, L"");
    const ListedStream& sound = listing.streams[1];
    EXPECT_EQ(sound.language, L"eng");
    EXPECT_EQ(sound.codec, L"ac3");
    EXPECT_TRUE(sound.isDefault);
    EXPECT_FALSE(sound.forced);
    EXPECT_EQ(sound.title, L"English (AC-3, 2.0)");
    EXPECT_EQ(listing.streams[3].codec, L"flac");
    // The last stream ends in "(default) (forced)", so both flags have to be read from one line.
    // Its title also says "(forced)", which is text and not the flag.
    const ListedStream& forced = listing.streams[7];
    EXPECT_EQ(forced.codec, L"dvd_subtitle");
    EXPECT_TRUE(forced.isDefault);
    EXPECT_TRUE(forced.forced);
    EXPECT_EQ(forced.title, L"English (forced)");
    EXPECT_FALSE(listing.streams[4].forced);

    // A program stream's listing names its ids; a second input is not read.
    const FileListing ids = ReadFileListing(
        L"Input #0, mpeg, from 'pipe:':\n  Duration: N/A, start: 0.500000, bitrate: N/A\n"
        L"  Stream #0:0[0x1bf]: Data: dvd_nav_packet\n"
        L"  Stream #0:1[0x1e0]: Video: mpeg2video (Main), yuv420p(tv, progressive), 720x576, 25 fps\n"
        L"  Stream #0:2[0x80]: Audio: ac3, 48000 Hz, stereo, fltp, 448 kb/s\n"
        L"  Stream #0:3[0x1c0]: Audio: mp2, 48000 Hz, stereo, s16p, 192 kb/s\n"
        L"  Stream #0:4[0x20]: Subtitle: dvd_subtitle\n"
        L"Input #1, ffmetadata, from 'x.txt':\n  Stream #1:0[0x81]: Audio: mp3\n");
    // Six stream lines go in and five come out, because the one below "Input #1" belongs to the
    // second input.
    ASSERT_EQ(ids.streams.size(), 5u);
    EXPECT_EQ(ids.streams[2].kind, ListedStream::Kind::Audio);
    EXPECT_EQ(ids.streams[2].language, L"");
    // The id is the hexadecimal number in square brackets after the stream's number: "[0x1e0]"
    // gives 0x1E0.
    EXPECT_EQ(ids.streams[1].id, 0x1E0);
    // Only the audio streams' ids are given, in the listing's order. The navigation, video and
    // subtitle ids are left out, and so is 0x81 of the second input.
    EXPECT_EQ(ListedSoundIds(ids), (std::vector<int>{0x80, 0x1C0}));
    EXPECT_TRUE(ListedSoundIds(listing).empty()) << "a file's streams have no ids";
    // An error message in place of a listing gives a listing without streams.
    EXPECT_TRUE(ReadFileListing(L"pipe:: Invalid data found when processing input\r\n").streams.empty());
}

TEST(TrackListing, TellsWhatOfThePlanTheFileLacks) {
    const std::vector<ListedChapter> chapters = ReadChapterMetadata(kChapters);
    ASSERT_EQ(chapters.size(), 3u);
    // START=7800 in units of 1/1000 s becomes 7.8, the same seconds that ReadFileListing gives.
    EXPECT_DOUBLE_EQ(chapters[2].start, 7.8);
    EXPECT_DOUBLE_EQ(chapters[2].end, 12.04);
    EXPECT_EQ(chapters[0].title, L"Chapter 1");

    const FileListing whole = ReadFileListing(kListing);
    // The untouched listing lacks nothing, so whatever a case below reports comes from the one
    // change made to its copy.
    EXPECT_TRUE(MissingFromListing(TracksPlan(), chapters, whole).empty());

    struct Case {
        const char* name;
        FileListing listing;
        std::vector<std::wstring> missing;
    };
    FileListing lastSoundGone = whole, forcedUnflagged = whole, untagged = whole, noChapters = whole,
                oneChapter = whole;
    // Index 3 is the commentary. Erasing it moves each subtitle stream one place down, and the
    // case still expects the commentary alone to be reported, so a track must not be looked up by
    // a fixed stream number.
    lastSoundGone.streams.erase(lastSoundGone.streams.begin() + 3);
    // The title still reads "English (forced)" here. The flag has to be reported as missing all
    // the same, since the name does not stand in for it.
    forcedUnflagged.streams[7].forced = false;
    // Index 5 is the full German subtitle track. Without its language it still counts as present,
    // and just the tag is reported.
    untagged.streams[5].language.clear();
    noChapters.chapters.clear();
    // Only the first chapter stays, which gives "2 of 3 chapter marks". With no chapter left, as
    // in noChapters, the text has no count.
    oneChapter.chapters.erase(oneChapter.chapters.begin() + 1, oneChapter.chapters.end());
    const Case cases[] = {
        {"a sound track", lastSoundGone, {L"the sound track \"Commentary (LPCM, 2.0)\""}},
        {"a forced flag", forcedUnflagged, {L"the forced flag of the subtitle track \"English (forced)\""}},
        {"a language", untagged, {L"the language tag of the subtitle track \"German\""}},
        {"the chapters", noChapters, {L"the chapter marks"}},
        {"some chapters", oneChapter, {L"2 of 3 chapter marks"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole list is compared, so a second complaint about the same change fails the case
        // too.
        EXPECT_EQ(MissingFromListing(TracksPlan(), chapters, c.listing), c.missing);
    }
    // A track tagged "und" is listed without a language.
    MkvTracks unknown;
    // The listed stream below has neither a language nor a title set. For a track planned as "und"
    // that is no loss, and the plan's name alone must not raise a complaint either.
    unknown.sound = {Planned(MkvTrack::Kind::Sound, "und", L"Unknown language (AC-3, 2.0)")};
    FileListing listed;
    listed.streams.resize(1);
    listed.streams[0].kind = ListedStream::Kind::Audio;
    EXPECT_TRUE(MissingFromListing(unknown, {}, listed).empty());
    // Nothing there at all.
    EXPECT_EQ(JoinedParts(MissingFromListing(TracksPlan(), chapters, FileListing())),
              L"the sound track \"English (AC-3, 2.0)\", the sound track \"German (MPEG-1, 2.0)\", the sound track "
              L"\"Commentary (LPCM, 2.0)\", the subtitle track \"English\", the subtitle track \"German\", the "
              L"subtitle track \"German (forced)\", the subtitle track \"English (forced)\" and the chapter marks");
    EXPECT_EQ(JoinedParts({L"a"}), L"a");
    // Two parts take the "and" without a comma.
    EXPECT_EQ(JoinedParts({L"a", L"b"}), L"a and b");
}
