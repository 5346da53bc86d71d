/*
 * Works out which sound, subtitles, chapters and angle of a title are converted, and turns that
 * choice into list texts, stream ids, chapter marks and a file name. Sound and subtitles are
 * indexes into the title's stream lists, with values of their own for no subtitles and forced
 * captions. Forced captions hang on the sound: their stream is looked up anew from the sound
 * track's language, so another sound can change or remove them. Chapters pass through ValidChoice
 * before use, while the stream id functions check their index themselves.
 */
#include "TitleChoices.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "NavigationReader.h"
#include "StreamIds.h"

namespace {

// An unknown language matches nothing, not even another unknown one. Setting bit 0x20 evens out
// the case of letters: 'E' (0x45) and 'e' (0x65) both give 0x65.
bool SameLanguage(const LanguageCode& a, const LanguageCode& b) {
    if (!a.text[0] || !b.text[0]) return false;
    for (size_t i = 0; i < sizeof a.text; ++i) {
        if ((a.text[i] | 0x20) != (b.text[i] | 0x20)) return false;
        if (!a.text[i]) break;
    }
    return true;
}

const wchar_t* CodingName(AudioCoding coding) {
    switch (coding) {
    case AudioCoding::Ac3: return L"AC-3";
    case AudioCoding::Mpeg1: return L"MPEG-1";
    case AudioCoding::Mpeg2: return L"MPEG-2";
    case AudioCoding::Lpcm: return L"LPCM";
    case AudioCoding::Dts: return L"DTS";
    case AudioCoding::Unknown: break;
    }
    return L"unknown coding";
}

// "2.0" for stereo; six channels and more carry one for low frequencies.
std::wstring ChannelsText(int channels) {
    // Six channels give "5.1", two give "2.0", and a count of zero or less gives "?".
    if (channels <= 0) return L"?";
    return channels >= 6 ? std::to_wstring(channels - 1) + L".1" : std::to_wstring(channels) + L".0";
}

}  // namespace

std::wstring LanguageName(const LanguageCode& language) {
    if (!language.text[0]) return L"Unknown language";
    std::wstring code;
    for (const char* c = language.text; *c; ++c) code += static_cast<wchar_t>(*c | 0x20);
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = L"";
    // The result counts the closing null, so 1 is an empty name and 0 a failure; in both cases the
    // lower-case code is shown instead.
    if (::GetLocaleInfoEx(code.c_str(), LOCALE_SENGLISHLANGUAGENAME, name, LOCALE_NAME_MAX_LENGTH) > 1) {
        // Some systems add a region or script in brackets; the list needs the language.
        std::wstring text = name;
        const size_t bracket = text.find(L" (");
        return bracket == std::wstring::npos ? text : text.substr(0, bracket);
    }
    return code;
}

std::wstring AudioItemText(const AudioStream& stream) {
    return LanguageName(stream.language) + L" (" + CodingName(stream.coding) + L", " + ChannelsText(stream.channels) +
           L")";
}

// A stream marked as forced captions wins over earlier ones of the same language; without one the
// language's first stream is taken, and -1 means none. For English, German, English (marked),
// English gives 2; were the last not marked, it would give 0.
int LanguagesForcedCaptions(const DiscTitle& title, const LanguageCode& language) {
    int first = -1;
    for (size_t i = 0; i < title.subpictures.size(); ++i) {
        if (!SameLanguage(title.subpictures[i].language, language)) continue;
        if (title.subpictures[i].forcedCaptions) return static_cast<int>(i);
        if (first < 0) first = static_cast<int>(i);
    }
    return first;
}

int ForcedCaptionsStream(const DiscTitle& title, int audio) {
    if (audio < 0 || static_cast<size_t>(audio) >= title.audio.size()) return -1;
    return LanguagesForcedCaptions(title, title.audio[static_cast<size_t>(audio)].language);
}

// True when the lookup had to fall back on a stream of the language that is not itself marked as
// forced captions.
bool BurnsFlaggedCaptionsOnly(const DiscTitle& title, const TitleChoice& choice) {
    if (choice.subtitles != TitleChoice::kForcedCaptions) return false;
    const int stream = ForcedCaptionsStream(title, choice.audio);
    return stream >= 0 && !title.subpictures[static_cast<size_t>(stream)].forcedCaptions;
}

// The two lists run in step: a row's text and its choice share one index. The forced captions row
// is there only for some sound tracks, so stream 0 is in row 1 or row 2; take a row's meaning from
// choices, never from its number.
SubtitleItems SubtitleItemsFor(const DiscTitle& title, int audio) {
    SubtitleItems items;
    items.texts.push_back(L"None");
    items.choices.push_back(TitleChoice::kNoSubtitles);
    const int forced = ForcedCaptionsStream(title, audio);
    if (forced >= 0) {
        items.texts.push_back(L"Forced captions only (" +
                              LanguageName(title.subpictures[static_cast<size_t>(forced)].language) + L")");
        items.choices.push_back(TitleChoice::kForcedCaptions);
    }
    for (size_t i = 0; i < title.subpictures.size(); ++i) {
        items.texts.push_back(LanguageName(title.subpictures[i].language));
        items.choices.push_back(static_cast<int>(i));
    }
    return items;
}

namespace {

// What a sound track burns by default: its forced captions, where it has them.
int DefaultSubtitles(const DiscTitle& title, int audio) {
    return ForcedCaptionsStream(title, audio) >= 0 ? TitleChoice::kForcedCaptions : TitleChoice::kNoSubtitles;
}

}  // namespace

TitleChoice DefaultChoice(const DiscTitle& title, const std::string& userLanguage) {
    ChoicePreferences preferences;
    preferences.audioLanguage = userLanguage;
    return PreferredChoice(title, preferences);
}

// Takes the language's first stream whether or not it is marked as forced captions, unlike
// LanguagesForcedCaptions.
int SubtitleStreamInLanguage(const DiscTitle& title, const std::string& language) {
    const LanguageCode code(language.c_str());
    for (size_t i = 0; i < title.subpictures.size(); ++i) {
        if (SameLanguage(title.subpictures[i].language, code)) return static_cast<int>(i);
    }
    return -1;
}

TitleChoice PreferredChoice(const DiscTitle& title, const ChoicePreferences& preferences) {
    TitleChoice choice;
    // The sound comes first, because the default subtitles below are looked up by its language.
    choice.audio = ChooseAudioStream(title.audio, preferences.audioLanguage);
    switch (preferences.subtitles) {
    case ChoicePreferences::Subtitles::ForcedCaptions: choice.subtitles = DefaultSubtitles(title, choice.audio); break;
    case ChoicePreferences::Subtitles::None: choice.subtitles = TitleChoice::kNoSubtitles; break;
    case ChoicePreferences::Subtitles::Language: {
        const int stream = SubtitleStreamInLanguage(title, preferences.subtitleLanguage);
        // A title without the wanted language gets no subtitles rather than those of another
        // language.
        choice.subtitles = stream >= 0 ? stream : TitleChoice::kNoSubtitles;
        break;
    }
    }
    choice.firstChapter = 1;
    choice.lastChapter = std::max(title.chapters, 1);
    choice.angle = 1;
    return choice;
}

TitleChoice ChoiceWithAudio(const DiscTitle& title, TitleChoice choice, int audio) {
    // Must be asked before the sound changes, as the default belongs to the old track. Subtitles
    // that equal it follow the new sound: forced captions become none if the new track has no
    // captions. A stream picked by its index stays.
    const bool subtitlesByDefault = choice.subtitles == DefaultSubtitles(title, choice.audio);
    choice.audio = audio;
    if (subtitlesByDefault) choice.subtitles = DefaultSubtitles(title, audio);
    return ValidChoice(title, choice);
}

TitleChoice ValidChoice(const DiscTitle& title, TitleChoice choice) {
    const int chapters = std::max(title.chapters, 1);
    // -1 stands for no sound and is kept. Any other index outside the list becomes the first
    // track, or -1 when there is none.
    if (choice.audio < -1 || choice.audio >= static_cast<int>(title.audio.size()))
        choice.audio = title.audio.empty() ? -1 : 0;
    // Uses the sound corrected above; forced captions count as offered only if that track's
    // language has a subtitle stream.
    const bool subtitlesOffered =
        choice.subtitles == TitleChoice::kNoSubtitles ||
        (choice.subtitles == TitleChoice::kForcedCaptions && ForcedCaptionsStream(title, choice.audio) >= 0) ||
        (choice.subtitles >= 0 && static_cast<size_t>(choice.subtitles) < title.subpictures.size());
    if (!subtitlesOffered) choice.subtitles = TitleChoice::kNoSubtitles;
    choice.firstChapter = std::clamp(choice.firstChapter, 1, chapters);
    // A last chapter of 0 means up to the end. The first chapter, already brought into range, is
    // the lower limit, so the range is never empty: of 10 chapters, 4 to 2 becomes 4 to 4, and 4
    // to 0 becomes 4 to 10.
    choice.lastChapter =
        std::clamp(choice.lastChapter == 0 ? chapters : choice.lastChapter, choice.firstChapter, chapters);
    choice.angle = std::clamp(choice.angle, 1, std::max(title.angles, 1));
    return choice;
}

// Only the chapters count here; another sound, subtitle or angle still leaves the title whole.
bool WholeTitle(const DiscTitle& title, const TitleChoice& choice) {
    const TitleChoice valid = ValidChoice(title, choice);
    return valid.firstChapter == 1 && valid.lastChapter == std::max(title.chapters, 1);
}

DiscTitle ChosenPart(const DiscTitle& title, const TitleChoice& choice) {
    const TitleChoice valid = ValidChoice(title, choice);
    // A whole title is copied as it is; only a real part goes through TitleChapters. The angle is
    // set in both cases.
    DiscTitle part = WholeTitle(title, choice) ? title : TitleChapters(title, valid.firstChapter, valid.lastChapter);
    part.angle = valid.angle;
    return part;
}

int ChosenAudioStreamId(const DiscTitle& title, const TitleChoice& choice) {
    const int chosen = choice.audio;
    return chosen < 0 || static_cast<size_t>(chosen) >= title.audio.size()
               ? -1
               : title.audio[static_cast<size_t>(chosen)].streamId;
}

int ChosenSubtitleStreamId(const DiscTitle& title, const TitleChoice& choice) {
    // Forced captions are first resolved to a real stream; a negative index or one past the list
    // then gives -1.
    const int stream =
        choice.subtitles == TitleChoice::kForcedCaptions ? ForcedCaptionsStream(title, choice.audio) : choice.subtitles;
    return stream < 0 || static_cast<size_t>(stream) >= title.subpictures.size()
               ? -1
               : title.subpictures[static_cast<size_t>(stream)].streamId;
}

// Writes FFmpeg's metadata text, with times in milliseconds from the start of the chosen part, not
// of the title. Cells of 2.5 and 1.5 seconds in one chapter, then a chapter of 3 seconds, give 0
// to 4000 and 4000 to 7000.
std::string ChapterMetadata(const DiscTitle& title, const TitleChoice& choice) {
    const DiscTitle part = ChosenPart(title, choice);
    std::string text = ";FFMETADATA1\n";
    double start = 0;
    // The inner loop moves i on, by at least one cell since the first always matches its own
    // chapter, so the outer loop ends.
    for (size_t i = 0; i < part.cells.size();) {
        // A chapter's cells follow one another.
        const int chapter = part.cells[i].chapter;
        double seconds = 0;
        for (; i < part.cells.size() && part.cells[i].chapter == chapter; ++i) seconds += part.cells[i].seconds;
        text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(static_cast<long long>(start * 1000 + 0.5)) +
                "\nEND=" + std::to_string(static_cast<long long>((start + seconds) * 1000 + 0.5)) +
                "\ntitle=Chapter " + std::to_string(chapter) + "\n";
        // The sum stays unrounded, so rounding errors do not add up, and each chapter starts at
        // the very millisecond the one before ended.
        start += seconds;
    }
    return text;
}

// A part carries its chapters in the name, so it differs from the whole title's: chapter 2 alone
// adds " chapter 2", and 2 to 5 adds " chapters 2-5". Sound, subtitles and angle do not show in
// it.
std::wstring ChoiceOutputBaseName(const std::wstring& discLabel, const DiscTitle& title, const TitleChoice& choice) {
    const std::wstring name = TitleOutputBaseName(discLabel, title.number);
    if (WholeTitle(title, choice)) return name;
    const TitleChoice valid = ValidChoice(title, choice);
    if (valid.firstChapter == valid.lastChapter) return name + L" chapter " + std::to_wstring(valid.firstChapter);
    return name + L" chapters " + std::to_wstring(valid.firstChapter) + L"-" + std::to_wstring(valid.lastChapter);
}
