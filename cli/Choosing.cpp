/*
 * Matches convert's options against a listed disc and fills a ConvertRequest. ChooseFromOptions
 * settles format and quality, lets FindItem pick the list item, copies it into the request and
 * refuses options that do not go with a clip or with all titles. For a single title ChooseInTitle
 * starts from the preferred choice and lays the given numbers over it. The code relies on
 * ParseArguments having checked the options' form, since a 0 from SmallNumber is read here as "no
 * number given".
 */
#include "Choosing.h"

#include <windows.h>

#include "Files.h"
#include "OutputFormats.h"
#include "Text.h"
#include "TitleChoices.h"

namespace {

bool Same(const std::wstring& a, const wchar_t* b) { return ::lstrcmpiW(a.c_str(), b) == 0; }

// Setting bit 0x20 turns a capital into its small letter, 'E' (0x45) into 'e' (0x65), and leaves
// small ones alone. That holds for plain Latin letters only, so callers test IsLanguageCode first.
std::string Narrow(const std::wstring& code) {
    std::string narrow;
    for (wchar_t c : code) narrow += static_cast<char>(c | 0x20);
    return narrow;
}

// The preferences the language options give (the user's language and the
// forced captions by default).
ChoicePreferences PreferencesOf(const CliArguments& arguments) {
    ChoicePreferences preferences;
    // A track number is not a language, so "--audio 2" also gets the user's language here;
    // ChooseInTitle puts the numbered track in its place afterwards. In the same way a numbered
    // --subtitles keeps the default captions for the moment.
    preferences.audioLanguage = IsLanguageCode(arguments.audio) ? Narrow(arguments.audio) : UserDisplayLanguage();
    if (Same(arguments.subtitles, L"none")) {
        preferences.subtitles = ChoicePreferences::Subtitles::None;
    } else if (IsLanguageCode(arguments.subtitles)) {
        preferences.subtitles = ChoicePreferences::Subtitles::Language;
        preferences.subtitleLanguage = Narrow(arguments.subtitles);
    }
    return preferences;
}

// The pointer returned leads into listing.items and is good only as long as the listing is
// unchanged. Null comes with a reason in error.
const ListItem* FindItem(const CliArguments& arguments, const DiscListing& listing, std::wstring& error) {
    const ListItem* chosen = nullptr;
    size_t titles = 0;
    for (const ListItem& item : listing.items) titles += TitleOf(item) != nullptr;
    if (!arguments.clip.empty()) {
        for (const ListItem& item : listing.items) {
            // Only the file's name counts, without folder or case: "vts_01_1.vob" finds
            // VTS_01_1.VOB.
            const ClipItem* clip = ClipOf(item);
            if (clip && Same(FileNameOf(clip->path), arguments.clip.c_str())) return &item;
        }
        error = Fill("The disc has no clip \"%1\".", {arguments.clip});
        return nullptr;
    }
    if (arguments.title.empty()) {
        // With neither a title nor a clip asked for, the item the listing has already chosen is
        // taken; a negative index means there is none.
        if (listing.chosen >= 0) return &listing.items[static_cast<size_t>(listing.chosen)];
        error = L"The disc has no titles and no clips.";
        return nullptr;
    }
    // 0 means one of the words main and all, as ParseArguments lets nothing else through.
    const int number = SmallNumber(arguments.title);
    for (const ListItem& item : listing.items) {
        const TitleItem* title = TitleItemOf(item);
        if (number > 0 && title && title->title.number == number) return &item;
        if (number == 0 && Same(arguments.title, L"main") && title && title->mainFilm) return &item;
        // A disc of one title has no run: all its titles are that one.
        if (number == 0 && Same(arguments.title, L"all") && (AllTitlesOf(item) || (title && titles == 1)))
            chosen = &item;
    }
    if (chosen) return chosen;
    // Only a missing number gets the hint to list the titles. For main and all, no match is
    // reported as a disc without titles.
    error = number > 0 ? Fill("The disc has no title %1 in its list; \"korvane-cli list\" shows its titles.",
                              {arguments.title})
                       : std::wstring(L"The disc has no titles.");
    return nullptr;
}

// The title's choice: the preferences' first, then the numbers, chapters and
// angle given, each held to what the title has.
bool ChooseInTitle(const CliArguments& arguments, TitleItem& item, std::wstring& error) {
    // Only item.choice is written, and only on the last step, so a refusal on the way leaves the
    // item's choice as it was.
    const DiscTitle& title = item.title;
    const std::wstring name = L"Title " + std::to_wstring(title.number);
    const ChoicePreferences preferences = PreferencesOf(arguments);
    // The choice can hold a track in another language, or none (audio below 0), so a language
    // asked for by name is compared with the track it got.
    TitleChoice choice = PreferredChoice(title, preferences);
    // A language asked for by name must be there (the user's own, taken by
    // default, need not).
    if (IsLanguageCode(arguments.audio) &&
        (choice.audio < 0 ||
         !(title.audio[static_cast<size_t>(choice.audio)].language == preferences.audioLanguage.c_str()))) {
        error = Fill("%1 has no sound track in \"%2\".", {name, arguments.audio});
        return false;
    }
    // Options count from 1 and the tracks from 0: with two tracks "--audio 2" sets index 1, and
    // "--audio 3" is refused.
    if (const int audio = SmallNumber(arguments.audio); audio > 0) {
        if (audio > static_cast<int>(title.audio.size())) {
            error = Fill("%1 has no sound track %2.", {name, arguments.audio});
            return false;
        }
        // The default captions follow the sound track, as the window's do.
        if (arguments.subtitles.empty()) {
            choice = ChoiceWithAudio(title, choice, audio - 1);
        } else {
            // Captions were asked for explicitly, so a change of sound track must not choose them
            // anew.
            choice.audio = audio - 1;
        }
    }
    if (IsLanguageCode(arguments.subtitles) && SubtitleStreamInLanguage(title, preferences.subtitleLanguage) < 0) {
        error = Fill("%1 has no subtitle track in \"%2\".", {name, arguments.subtitles});
        return false;
    }
    if (const int subtitles = SmallNumber(arguments.subtitles); subtitles > 0) {
        if (subtitles > static_cast<int>(title.subpictures.size())) {
            error = Fill("%1 has no subtitle track %2.", {name, arguments.subtitles});
            return false;
        }
        choice.subtitles = subtitles - 1;
    }
    // A title that reports no chapters counts as having one, so "--chapters 1" is accepted there.
    const int chapters = std::max(title.chapters, 1);
    if (!arguments.chapters.empty()) {
        const size_t dash = arguments.chapters.find(L'-');
        choice.firstChapter = SmallNumber(arguments.chapters.substr(0, dash));
        choice.lastChapter =
            dash == std::wstring::npos ? choice.firstChapter : SmallNumber(arguments.chapters.substr(dash + 1));
        // The upper end is enough to test, since the range is known to start at 1 or later and not
        // to run backwards. On a title of four chapters "3-5" is refused.
        if (choice.lastChapter > chapters) {
            error = Fill("%1 has chapters 1 to %2.", {name, std::to_wstring(chapters)});
            return false;
        }
    }
    if (const int angle = SmallNumber(arguments.angle); angle > 0) {
        // Angle 1 is accepted even where the title reports no angles.
        if (angle > std::max(title.angles, 1)) {
            error = Fill("%1 has no angle %2.", {name, arguments.angle});
            return false;
        }
        choice.angle = angle;
    }
    item.choice = ValidChoice(title, choice);
    return true;
}

}  // namespace

bool ChooseFromOptions(const CliArguments& arguments, const DiscListing& listing, ConvertRequest& request,
                       std::wstring& error) {
    // Row 0 is the default format; a negative index means the name was not found.
    request.formatIndex = arguments.format.empty() ? 0 : FindFormat(arguments.format);
    if (request.formatIndex < 0) {
        std::wstring names;
        // The names come from the table itself, so a new row shows up in the message without a
        // change here.
        for (const OutputFormat& row : kOutputFormats) names += (names.empty() ? L"" : L", ") + std::wstring(row.name);
        error = Fill("Unknown format \"%1\". The formats: %2.", {arguments.format, names});
        return false;
    }
    // The result can be ignored because ParseArguments has refused unknown names. Without the
    // option the request keeps the quality it came with.
    if (!arguments.quality.empty()) QualityOfName(arguments.quality, request.quality);
    const ListItem* found = FindItem(arguments, listing, error);
    if (!found) return false;
    request.disc = listing.disc;
    // A copy, since the listing is const and ChooseInTitle writes the choice into the item.
    request.item = *found;
    // All titles together never reach ChooseInTitle, so for them the languages travel as
    // preferences and not as track numbers.
    request.runPreferences = PreferencesOf(arguments);
    // True for what makes sense in one title only: "--audio 2" counts, "--audio en" does not, and
    // chapters and angle always do. All titles together therefore still accept languages.
    const bool numbers = SmallNumber(arguments.audio) > 0 || SmallNumber(arguments.subtitles) > 0 ||
                         !arguments.chapters.empty() || !arguments.angle.empty();
    // A clip refuses languages too, and even "--subtitles none".
    if (ClipOf(request.item) && (numbers || !arguments.audio.empty() || !arguments.subtitles.empty())) {
        error =
            L"The options --audio, --subtitles, --chapters and --angle are for a title: a clip is converted as "
            L"it is.";
        return false;
    }
    if (AllTitlesOf(request.item) && numbers) {
        error =
            L"With --title all each title takes its own tracks, chapters and angle: --audio and --subtitles "
            L"take a language there, and --chapters and --angle need one title.";
        return false;
    }
    TitleItem* title = std::get_if<TitleItem>(&request.item);
    return !title || ChooseInTitle(arguments, *title, error);
}
