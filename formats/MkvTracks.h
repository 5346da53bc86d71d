// The tracks of a Matroska file that keeps a title whole: every sound track
// of the title (copied as it is, LPCM made into FLAC), every subtitle track
// as soft DVD subtitles with the title's palette and frame, the forced
// captions of a language as a track of their own, each track with its
// language tag, name and flags; and the converter's arguments that make
// them. Pure: the tests call it directly.
#pragma once

#include <string>
#include <vector>

#include "DiscTitles.h"

// The language tag Matroska gives a track: the ISO 639-2 code of the
// disc's ISO 639-1 one, in its bibliographic form ("de": "ger"), as the
// format asks; "und" for a track the disc names no language of, or one of
// a code no language has.
std::string MatroskaLanguage(const LanguageCode& language);

struct MkvTrack {
    enum class Kind { Sound, Subtitles };

    Kind kind = Kind::Sound;
    int streamId = 0;         // the program stream's id it is made of (StreamIds.h)
    bool intoFlac = false;    // sound: LPCM, made into FLAC; any other coding is copied
    // Subtitles: only the captions the disc flags forced, of a stream that
    // also holds others. Such a track is added to the encoded file
    // afterwards (ForcedTracksCommand), as the converter decodes a stream
    // once per input.
    bool flaggedOnly = false;
    std::string language;     // MatroskaLanguage
    std::wstring name;        // "English (AC-3, 5.1)", "Commentary (AC-3, 2.0)", "English", "English (forced)"
    bool isDefault = false;
    bool forced = false;
};

struct MkvTracks {
    std::vector<MkvTrack> sound;      // the chosen track first, then the others in the disc's order
    std::vector<MkvTrack> subtitles;  // the streams in the disc's order, then the flagged-only tracks
};

// The tracks of a title's file. audio is the index of the sound track
// chosen (TitleChoice::audio), which comes first and is marked default;
// subtitles the subtitle choice (TitleChoice::subtitles): the track it
// names is marked default, forced captions naming the forced track of the
// chosen sound's language, none naming none. A stream the disc marks as
// forced captions is a forced track itself; a language without one gets a
// flagged-only track of its forced stream (LanguagesForcedCaptions in
// TitleChoices.h) when that stream is one of flaggedStreams (the ids of the
// streams found holding captions flagged forced). Sound streams of a
// coding the converter does not know are left out, and so are those the
// converter did not find in the title's samples when soundFound lists what
// it found (a disc may name a stream it does not hold); the chosen track
// missing, the first one left is marked default.
MkvTracks PlanMkvTracks(const DiscTitle& title, int audio, int subtitles, const std::vector<int>& flaggedStreams = {},
                        const std::vector<int>& soundFound = {});

// Whether any subtitle track of the plan is added after the encode.
bool HasFlaggedOnlyTracks(const MkvTracks& tracks);

// The frame the file's subtitles are drawn on, as the converter takes it
// ("720x576"): the disc's subpicture frame, 720 pixels wide and as high as
// the title set's frame; for a cropped picture the part a crop keeps
// (keptWidth x keptHeight), whose corner the captions are then counted
// from (CaptionFrame::Kept in CaptionPlacement.h).
std::wstring SubtitleFrameText(const DiscTitle& title, int keptWidth = 0, int keptHeight = 0);

// The converter's options before its input that its subtitle decoder takes:
// the title's palette (" -palette rrggbb,..."), so that the subtitles,
// encoded again, keep the disc's colour numbers. Empty for a plan without
// subtitle tracks or a title without a palette.
std::wstring MkvInputOptions(const DiscTitle& title, const MkvTracks& tracks);

// The converter's arguments of the encode that follow the picture's map:
// the maps of the sound and subtitle tracks made there (not the
// flagged-only ones) from the program stream, input 0, by their ids; their
// codecs (sound copied, LPCM into FLAC; the subtitles encoded again, which
// keeps their pictures and puts the palette and the frame into the file);
// each track's language, name and flags; and the file's title tag. The
// subtitles are drawn on subtitleFrame (SubtitleFrameText). With a blank
// on each side.
std::wstring MkvStreamArguments(const DiscTitle& title, const MkvTracks& tracks, const std::wstring& fileTitle,
                                const std::wstring& subtitleFrame);

// The file's title tag: the disc's label and the title's number
// ("MYFILM Title 01"), "Title 01" without a label.
std::wstring MkvFileTitle(const std::wstring& discLabel, int titleNumber);

// The converter's command that adds the flagged-only tracks to an encoded
// file: it reads the file twice, the second time decoding only the
// captions flagged forced of the subtitle tracks they are made of, and
// writes everything of the first, copied, and the new tracks after it into
// outputFile, with the plan's flags for every subtitle track. Empty when
// the plan has no flagged-only track.
std::wstring ForcedTracksCommand(const std::wstring& appFolder, const DiscTitle& title, const MkvTracks& tracks,
                                 const std::wstring& subtitleFrame, const std::wstring& encodedFile,
                                 const std::wstring& outputFile);
