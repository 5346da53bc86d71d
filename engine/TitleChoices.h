// What a user may take from a title, and how the choice turns into what is
// fed and what the converter and the player are told: the texts of the
// window's choice lists, the choice made for the user, the part of the
// title its chapters cover, the captions burned into the picture and the
// chapter marks.
#pragma once

#include <string>
#include <vector>

#include "DiscTitles.h"

// What the user chose to take from a title.
struct TitleChoice {
    static constexpr int kNoSubtitles = -1;
    static constexpr int kForcedCaptions = -2;

    int audio = -1;                // index in the title's audio streams; -1 for none
    int subtitles = kNoSubtitles;  // kNoSubtitles, kForcedCaptions, or an index in its subpictures
    int firstChapter = 1;          // the chapters fed, first to last, 1-based
    int lastChapter = 0;           // 0 until the title is known: its last chapter
    int angle = 1;                 // 1-based
};

// How a title's choice is made when nobody chose for it (the titles of a
// run, a title listed): the sound track in a language, and the captions.
struct ChoicePreferences {
    enum class Subtitles {
        ForcedCaptions,  // the forced captions of the sound's language, where there are any
        None,
        Language,  // all captions of the first subtitle track in subtitleLanguage, where there is one
    };
    std::string audioLanguage;  // ISO 639-1; the first track when no track has it
    Subtitles subtitles = Subtitles::ForcedCaptions;
    std::string subtitleLanguage;
};

// The English name of a language code ("en": "English"); the code itself
// when Windows does not know it, "Unknown language" when there is none.
std::wstring LanguageName(const LanguageCode& language);

// An item of the Audio list: "English (AC-3, 2.0)", "French (AC-3, 5.1)".
std::wstring AudioItemText(const AudioStream& stream);

// The index of the subpicture stream that carries the forced captions for
// the sound track at that index: of the streams in the track's language the
// first the disc marks as forced captions, else the first; -1 when the
// track names no language or no stream has it.
int ForcedCaptionsStream(const DiscTitle& title, int audio);
// The same for a language: the index of the stream that carries its forced
// captions; -1 for no language or one no stream has.
int LanguagesForcedCaptions(const DiscTitle& title, const LanguageCode& language);

// Whether the choice burns only the captions that the disc flags forced:
// forced captions chosen from a stream that also holds others. A stream
// the disc marks as forced captions is burned whole.
bool BurnsFlaggedCaptionsOnly(const DiscTitle& title, const TitleChoice& choice);

// The Subtitles list: "None", then "Forced captions only (English)" when
// the chosen sound track has a stream of its language, then one item per
// subpicture stream by its language. The choice each item stands for
// (TitleChoice::subtitles) is in the same place of choices.
struct SubtitleItems {
    std::vector<std::wstring> texts;
    std::vector<int> choices;
};
SubtitleItems SubtitleItemsFor(const DiscTitle& title, int audio);

// What a title gives when the user has chosen nothing: the sound track in
// the user's language (else the first), its forced captions burned in
// when a subpicture stream of its language exists, all chapters, the
// first angle.
TitleChoice DefaultChoice(const DiscTitle& title, const std::string& userLanguage);
// The same with the sound's language and the captions as preferred.
TitleChoice PreferredChoice(const DiscTitle& title, const ChoicePreferences& preferences);

// The index of the first subpicture stream in a language; -1 when none.
int SubtitleStreamInLanguage(const DiscTitle& title, const std::string& language);

// The choice with the sound track at index audio: subtitles that were the
// default of the track before (its forced captions where it has them, else
// none) become the default of the new one; others the user chose stay.
TitleChoice ChoiceWithAudio(const DiscTitle& title, TitleChoice choice, int audio);

// The choice held within what the title offers: a chapter range inside
// the title with the first not after the last, an angle the title has,
// forced captions only where the sound track's language has a stream.
TitleChoice ValidChoice(const DiscTitle& title, TitleChoice choice);

// Whether the choice covers the title's chapters from first to last.
bool WholeTitle(const DiscTitle& title, const TitleChoice& choice);

// The part of the title the choice's chapters cover: only their cells, in
// play order, its time theirs, played in the choice's angle (its bytes
// that angle's).
DiscTitle ChosenPart(const DiscTitle& title, const TitleChoice& choice);

// The program stream ids the choice takes (StreamIds.h): its sound track,
// and the subpicture stream whose captions are burned in; -1 for none.
int ChosenAudioStreamId(const DiscTitle& title, const TitleChoice& choice);
int ChosenSubtitleStreamId(const DiscTitle& title, const TitleChoice& choice);

// The chapter marks of the chosen part as the converter's metadata file
// reads them: one [CHAPTER] per chapter, in milliseconds from 0, named
// "Chapter N" with the disc's numbers.
std::string ChapterMetadata(const DiscTitle& title, const TitleChoice& choice);

// The output file's name before its suffix: the title's name, and a
// chapter range that is not the whole title ("MYFILM Title 01 chapters
// 3-5", "MYFILM Title 01 chapter 4").
std::wstring ChoiceOutputBaseName(const std::wstring& discLabel, const DiscTitle& title, const TitleChoice& choice);
