/*
 * Turns a disc listing that has already been read into one string, either lines for a person or a
 * JSON object for a script. Both forms walk listing.items in order and branch on the kind of item,
 * handing a title to a helper that adds its tracks. The two title helpers pass the stored choice
 * through ValidChoice and share ChosenSubtitlesText, so both forms name the same chosen tracks. No
 * state is kept between calls.
 */
#include "Listing.h"

#include <algorithm>
#include <cwchar>

#include "TitleChoices.h"

namespace {

std::wstring Number(int value) { return std::to_wstring(value); }

// A string as JSON writes it, quotes included.
std::wstring Json(const std::wstring& text) {
    std::wstring quoted = L"\"";
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            quoted += L'\\';
            quoted += c;
        } else if (c < 0x20) {
            wchar_t escape[8];
            std::swprintf(escape, 8, L"\\u%04x", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + L"\"";
}

// Setting bit 0x20 makes an ASCII capital small and leaves a small letter alone: E (0x45) becomes
// e (0x65).
std::wstring Code(const LanguageCode& language) {
    std::wstring code;
    for (const char* c = language.text; *c; ++c) code += static_cast<wchar_t>(*c | 0x20);
    return code;
}

// The Subtitles list's item the choice stands for: "None",
// "Forced captions only (English)" or the track's language.
std::wstring ChosenSubtitlesText(const DiscTitle& title, const TitleChoice& choice) {
    // The items are built for the chosen sound track, so choice.audio and choice.subtitles must
    // come from the same validated choice. One index serves both choices and texts.
    const SubtitleItems items = SubtitleItemsFor(title, choice.audio);
    for (size_t i = 0; i < items.choices.size(); ++i) {
        if (items.choices[i] == choice.subtitles) return items.texts[i];
    }
    return L"None";
}

// The chosen subtitles get a line of their own instead of a mark on a track, because the choice
// can also be none or forced captions only, which no single track line stands for.
void TitleText(const TitleItem& item, std::wstring& text) {
    const DiscTitle& title = item.title;
    const TitleChoice choice = ValidChoice(title, item.choice);
    for (size_t i = 0; i < title.audio.size(); ++i) {
        text += L"  Audio " + Number(static_cast<int>(i) + 1) + L": " + AudioItemText(title.audio[i]);
        text += static_cast<int>(i) == choice.audio ? L" (chosen)\r\n" : L"\r\n";
    }
    text += L"  Subtitles: " + ChosenSubtitlesText(title, choice) + L" (chosen)\r\n";
    for (size_t i = 0; i < title.subpictures.size(); ++i) {
        text += L"  Subtitles " + Number(static_cast<int>(i) + 1) + L": " +
                LanguageName(title.subpictures[i].language) + L"\r\n";
    }
    text += L"  Angles: " + Number(std::max(title.angles, 1)) + L"\r\n";
}

std::wstring TitleJson(const TitleItem& item) {
    const DiscTitle& title = item.title;
    const TitleChoice choice = ValidChoice(title, item.choice);
    wchar_t seconds[32];
    // swprintf takes the decimal mark from the C locale: 5400.5 gives 5400.500, but a locale with
    // a decimal comma would break the JSON.
    std::swprintf(seconds, 32, L"%.3f", title.seconds);
    std::wstring json = L"{\"kind\": \"title\", \"text\": " + Json(TitleItemText(title, item.mainFilm)) +
                        L", \"number\": " + Number(title.number) + L", \"seconds\": " + seconds + L", \"chapters\": " +
                        Number(title.chapters) + L", \"angles\": " + Number(std::max(title.angles, 1)) +
                        L", \"mainFilm\": " + (item.mainFilm ? L"true" : L"false") + L", \"audio\": [";
    for (size_t i = 0; i < title.audio.size(); ++i) {
        if (i > 0) json += L", ";
        json += L"{\"number\": " + Number(static_cast<int>(i) + 1) + L", \"text\": " +
                Json(AudioItemText(title.audio[i])) + L", \"language\": " + Json(Code(title.audio[i].language)) +
                L", \"chosen\": " + (static_cast<int>(i) == choice.audio ? L"true" : L"false") + L"}";
    }
    json += L"], \"subtitles\": [";
    for (size_t i = 0; i < title.subpictures.size(); ++i) {
        if (i > 0) json += L", ";
        json += L"{\"number\": " + Number(static_cast<int>(i) + 1) + L", \"text\": " +
                Json(LanguageName(title.subpictures[i].language)) + L", \"language\": " +
                Json(Code(title.subpictures[i].language)) + L"}";
    }
    return json + L"], \"chosenSubtitles\": " + Json(ChosenSubtitlesText(title, choice)) + L"}";
}

}  // namespace

std::wstring ListingText(const DiscListing& listing) {
    std::wstring text = L"Label: " + listing.disc.label + L"\r\n";
    for (const ListItem& item : listing.items) {
        text += ItemText(item) + L"\r\n";
        if (const TitleItem* title = TitleItemOf(item)) TitleText(*title, text);
    }
    return text;
}

std::wstring ListingJson(const DiscListing& listing) {
    std::wstring json = L"{\"label\": " + Json(listing.disc.label) + L", \"source\": " + Json(listing.disc.place.root) +
                        L", \"items\": [";
    bool first = true;
    for (const ListItem& item : listing.items) {
        // The comma goes before every item but the first, so a disc without items still gives a
        // valid empty array.
        json += first ? L"\r\n  " : L",\r\n  ";
        first = false;
        if (const ClipItem* clip = ClipOf(item)) {
            json += L"{\"kind\": \"clip\", \"text\": " + Json(ItemText(item)) + L", \"path\": " + Json(clip->path) +
                    L", \"bytes\": " + std::to_wstring(clip->bytes) + L"}";
        } else if (const TitleItem* title = TitleItemOf(item)) {
            json += TitleJson(*title);
        } else {
            // An item that is neither clip nor title has to be the all-titles one, since the
            // pointer is used without a test. A new kind of item needs its own branch above.
            json += L"{\"kind\": \"all\", \"text\": " + Json(ItemText(item)) + L", \"titles\": [";
            const AllTitlesItem& all = *AllTitlesOf(item);
            for (size_t i = 0; i < all.titles.size(); ++i) json += (i > 0 ? L", " : L"") + Number(all.titles[i].number);
            json += L"]}";
        }
    }
    return json + L"\r\n]}\r\n";
}
