// The titles of a DVD-Video disc, read from its IFO files with libdvdread:
// what each title plays (its cells, as sector ranges of the title set's
// VOB files), how long it lasts, its chapters, and the audio and
// subpicture streams it offers. Plus the pure routines the window needs
// to list a title, pick its audio track and name its output file.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "StreamIds.h"

// DVD sectors are 2048 bytes; VOB files hold whole sectors.
constexpr uint32_t kDvdSectorBytes = 2048;

// Titles shorter than this are not offered (menus' loops, logos, padding).
constexpr double kMinimumTitleSeconds = 10.0;

// A cell of a title: a run of sectors of its title set's title VOBs
// (VTS_nn_1.VOB ... VTS_nn_9.VOB seen as one sequence), first and last
// inclusive, with its own playback time and the chapter it belongs to.
struct TitleCell {
    uint32_t firstSector = 0;
    uint32_t lastSector = 0;
    double seconds = 0;  // its playback time
    int chapter = 1;     // 1-based, of the title
    // Of a cell interleaved with others (the angles of an angle block, or
    // the branches of a title that branches), whose run of sectors holds
    // their units amid its own: the sectors of its own units, and of an
    // angle block's first cell those of each angle's cell, angle 1 first.
    // Empty for a cell that is all its own.
    std::vector<uint32_t> ownSectors = {};

    uint64_t Sectors() const { return static_cast<uint64_t>(lastSector) - firstSector + 1; }
    // The sectors a player reads of it playing that angle (1-based).
    uint64_t PlayedSectors(int angle = 1) const {
        if (ownSectors.empty()) return Sectors();
        const size_t i = angle >= 1 && static_cast<size_t>(angle) <= ownSectors.size() ? angle - 1 : 0;
        return ownSectors[i];
    }
};

// An ISO 639-1 language code, lower case; empty when the disc names none.
// Held in place, so that the stream records copy as plain bytes.
struct LanguageCode {
    char text[4] = {};

    LanguageCode() = default;
    // The first three characters of code at most.
    LanguageCode(const char* code) {
        for (int i = 0; i < 3 && code && code[i]; ++i) text[i] = code[i];
    }
};
inline bool operator==(const LanguageCode& language, const char* code) {
    return std::strcmp(language.text, code ? code : "") == 0;
}

struct AudioStream {
    int streamId = 0;      // as the converter numbers it (see StreamIds.h)
    AudioCoding coding = AudioCoding::Unknown;
    int channels = 0;
    LanguageCode language;
    bool commentary = false;  // the disc says it holds a director's comments
};

struct SubpictureStream {
    int streamId = 0;      // kSubpictureStreamBase+n
    LanguageCode language;
    bool forcedCaptions = false;  // the disc says it holds forced captions only
};

struct DiscTitle {
    int number = 0;       // 1-based, in disc order
    int titleSet = 0;     // the VTS_nn the title plays from
    int titleInSet = 0;   // its number within the title set
    double seconds = 0;   // playback time: its cells' times added up
    int chapters = 0;
    int angles = 1;
    // From the title's own entry program to the end of its chains, in play
    // order; of an angle block only the first angle's cell.
    std::vector<TitleCell> cells;
    std::vector<AudioStream> audio;             // in IFO order
    // In IFO order, each numbered as a player shows it for the picture's
    // shape: a 16:9 title's streams as for a wide screen, a 4:3 title's as
    // for a 4:3 one.
    std::vector<SubpictureStream> subpictures;
    // The subpictures' 16 colours from the title's first program chain,
    // as 0xRRGGBB; all zero when the disc gives none.
    uint32_t palette[16] = {};
    // The lines of the title set's frame: 576 for 625/50 (PAL) discs, 480
    // for 525/60 (NTSC) ones. Subpictures are drawn on a frame 720 pixels
    // wide and this high, whatever the picture's own width.
    int frameLines = 576;
    // The angle it is played in (1-based), whose units Bytes() counts.
    int angle = 1;

    // The bytes a player reads of the title's cells in its angle: of
    // interleaved cells only their own units.
    uint64_t Bytes() const;
};

// Loads libdvdread-8.dll, which reads the discs, from the program's folder
// if it is not loaded yet; false when it cannot be, and then every disc
// reads as one without titles.
bool DvdLibraryLoaded();

// Every title of the disc whose root (a drive such as "D:\" or "D:", or a
// folder holding VIDEO_TS) is given, in disc order. A disc without IFO
// files, or with truncated or nonsensical ones, gives no titles; a title
// whose title set cannot be read is left out.
std::vector<DiscTitle> ReadDiscTitles(const std::wstring& discRoot);

// The titles worth listing, in disc order: at least kMinimumTitleSeconds
// long, and of titles that play the same cells only the first (bought
// discs carry decoy copies of their film).
std::vector<DiscTitle> ListableTitles(std::vector<DiscTitle> titles);

// The listed titles a run of all titles converts, as indices in listed, in
// disc order: all but a "play all" title, whose cells are nothing but the
// whole cells of other listed titles of its title set one after another
// (episodes chained, in whatever order).
std::vector<size_t> TitlesOfRun(const std::vector<DiscTitle>& listed);

// The main film among listed titles: the index of the longest, the first
// of equals; -1 when there are none.
int MainFilmIndex(const std::vector<DiscTitle>& listed);

// The list item of a title: "Title 1 (1:52:10, 24 chapters)"; whole
// seconds, always as h:mm:ss; "1 chapter" in the singular. The main film's
// ends in " - main film".
std::wstring TitleItemText(const DiscTitle& title, bool mainFilm = false);

// The two-letter ISO 639-1 code of the user's Windows display language,
// lower case ("en"); empty when Windows does not tell.
std::string UserDisplayLanguage();

// The index in streams of the track to convert and preview: the first
// whose language is userLanguage (compared without regard to case), else
// the first track; -1 when there are none.
int ChooseAudioStream(const std::vector<AudioStream>& streams, const std::string& userLanguage);

// The converter's arguments that pick the title's video and the audio
// stream of that id (StreamIds.h): " -map 0:v:0 -map 0:i:0x80 ", with a
// blank on each side. Without a stream (streamId below 0) only the video
// is mapped; without the video, only the stream.
std::wstring TitleMapArguments(int audioStreamId, bool withVideo = true);

// The output file's name before its format suffix: the disc label, " Title "
// and the two-digit title number ("MYMOVIE Title 01"); characters that file
// names cannot hold become "_". Without a label: "Title 01".
std::wstring TitleOutputBaseName(const std::wstring& discLabel, int titleNumber);

// The title's overall bitrate in kb/s, its bytes over its playback time, as
// the decimal text the bitrate rule reads; empty when the time is unknown.
std::wstring TitleSourceBitrate(const DiscTitle& title);

// The title's subpicture colours as the subtitle decoder's palette option
// takes them: sixteen "rrggbb" separated by commas; empty when the disc
// gives no palette (every entry zero).
std::string SubtitlePaletteText(const DiscTitle& title);

// The converter's progress time for a title: its bytes read so far as a
// share of its playback time, in seconds.
double TitleSecondsAt(const DiscTitle& title, uint64_t bytesRead);
