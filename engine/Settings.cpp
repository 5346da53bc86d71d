/*
 * Turns the remembered choices into a small "key=value" text and back, and keeps that text in one
 * file. Loading runs from LoadSettings through ReadSettingsText to ReadSetting, which fills a
 * scratch object line by line, so a text counts as a whole or not at all. Saving builds the text
 * with SettingsText and puts it in place by a rename. PreferencesOf fills the gaps: the display
 * language stands in for a sound language never chosen. Nothing is held between calls; the caller
 * passes the path and the settings each time.
 */
#include "Settings.h"

#include <windows.h>

#include "Handle.h"
#include "Text.h"

namespace {

// No settings file of Korvane's comes near this.
constexpr DWORD kMostSettingsBytes = 4096;

// The semicolon makes ReadSettingsText skip this line. Without it the line would have no equals
// sign, and the whole file would count as damaged.
const char kHeading[] = "; Korvane's settings: the last quality and languages chosen\r\n";

// Two or three lower-case letters, as the discs give languages.
bool IsLanguageCode(const std::string& code) {
    if (code.size() < 2 || code.size() > 3) return false;
    for (char c : code) {
        if (c < 'a' || c > 'z') return false;
    }
    return true;
}

// Changes A to Z only, whatever the locale, and leaves the bytes of other UTF-8 letters alone:
// "EN" becomes "en".
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

// May have changed settings before it returns false (a bad subtitles value still clears the
// language), so the caller must pass an object it can throw away. An unknown key is a failure, not
// something to skip.
bool ReadSetting(const std::string& key, const std::string& value, Settings& settings) {
    if (key == "quality") {
        Quality quality;
        if (!QualityOfName(FromUtf8(value), quality)) return false;
        settings.quality = quality;
        return true;
    }
    const std::string code = Lower(value);
    if (key == "sound") {
        if (!IsLanguageCode(code)) return false;
        settings.soundLanguage = code;
        return true;
    }
    if (key == "subtitles") {
        // "none" and "forced" must leave no language behind, since operator== compares it in every
        // case.
        settings.subtitleLanguage.clear();
        settings.subtitlesChosen = true;
        // Both words are longer than three letters, so no language code can be taken for one of
        // them.
        if (code == "none") {
            settings.subtitles = ChoicePreferences::Subtitles::None;
        } else if (code == "forced") {
            settings.subtitles = ChoicePreferences::Subtitles::ForcedCaptions;
        } else if (IsLanguageCode(code)) {
            settings.subtitles = ChoicePreferences::Subtitles::Language;
            settings.subtitleLanguage = code;
        } else {
            return false;
        }
        return true;
    }
    return false;
}

// The folder comes without its last slash. A bare file name gives an empty text, for which
// SaveSettings makes no folder.
std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

bool Settings::operator==(const Settings& other) const {
    // Before a choice was made, subtitles holds a mere default that SettingsText does not write,
    // so a difference there does not count.
    return quality == other.quality && soundLanguage == other.soundLanguage &&
           subtitlesChosen == other.subtitlesChosen && (!subtitlesChosen || subtitles == other.subtitles) &&
           subtitleLanguage == other.subtitleLanguage;
}

ChoicePreferences PreferencesOf(const Settings& settings, const std::string& displayLanguage) {
    ChoicePreferences preferences;
    preferences.audioLanguage = settings.soundLanguage.empty() ? displayLanguage : settings.soundLanguage;
    if (settings.subtitlesChosen) {
        preferences.subtitles = settings.subtitles;
        preferences.subtitleLanguage = settings.subtitleLanguage;
    }
    return preferences;
}

std::string SettingsText(const Settings& settings) {
    std::string text = kHeading;
    text += "quality=" + ToUtf8(QualityName(settings.quality)) + "\r\n";
    if (!settings.soundLanguage.empty()) text += "sound=" + settings.soundLanguage + "\r\n";
    // Left out when never chosen, so that the next load sees it as never chosen too.
    if (settings.subtitlesChosen) {
        switch (settings.subtitles) {
        case ChoicePreferences::Subtitles::None: text += "subtitles=none\r\n"; break;
        case ChoicePreferences::Subtitles::ForcedCaptions: text += "subtitles=forced\r\n"; break;
        case ChoicePreferences::Subtitles::Language: text += "subtitles=" + settings.subtitleLanguage + "\r\n"; break;
        }
    }
    return text;
}

bool ReadSettingsText(const std::string& text, Settings& settings) {
    if (text.size() > kMostSettingsBytes) return false;
    // The values gather here and reach the caller's object only after the last line has passed.
    Settings read;
    std::string seen;  // the keys read, each followed by a blank
    // A UTF-8 byte order mark is stepped over; otherwise the heading would not begin with its
    // semicolon.
    size_t from = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        // A last line without a line break is read too: from then becomes size + 1, which ends the
        // loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return false;
        const std::string key = line.substr(0, equals);
        if (seen.find(key + " ") != std::string::npos) return false;
        if (!ReadSetting(key, line.substr(equals + 1), read)) return false;
        seen += key + " ";
    }
    settings = read;
    return true;
}

std::wstring SettingsFilePath() {
    // Windows names the folder in every user's environment.
    wchar_t folder[MAX_PATH] = L"";
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", folder, MAX_PATH);
    // On success the length excludes the closing null; for a buffer too small it is the size
    // needed. A value of MAX_PATH or more therefore means that folder was not filled.
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    std::wstring path = folder;
    if (path.back() != L'\\') path += L'\\';
    return path + L"Korvane\\settings.txt";
}

Settings LoadSettings(const std::wstring& path) {
    Settings settings;
    if (path.empty()) return settings;
    OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    // A file that cannot be opened gives the defaults and is not written anew.
    if (!file) return settings;
    // One byte more than allowed is asked for: a longer file then yields 4097 bytes and fails the
    // size check, where 4096 would pass as a whole file.
    std::string text(kMostSettingsBytes + 1, '\0');
    DWORD read = 0;
    const bool readWhole = ::ReadFile(file.Get(), &text[0], kMostSettingsBytes + 1, &read, nullptr) != 0;
    // Must be closed before SaveSettings below, whose rename cannot replace a file held open
    // without delete sharing.
    file.Reset();
    text.resize(read);
    if (!readWhole || text.find('\0') != std::string::npos || !ReadSettingsText(text, settings)) {
        settings = Settings();
        SaveSettings(path, settings);
    }
    return settings;
}

bool SaveSettings(const std::wstring& path, const Settings& settings) {
    if (path.empty()) return false;
    const std::wstring folder = FolderOf(path);
    // The result is not looked at: the folder mostly exists already, and if it could not be made,
    // opening the new file fails. Only the last folder of the path is made.
    if (!folder.empty()) ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring fresh = path + L".new";
    const std::string text = SettingsText(settings);
    {
        OwnedHandle file(::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                       nullptr));
        DWORD written = 0;
        if (!file || !::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written != text.size() || !::FlushFileBuffers(file.Get())) {
            // The handle shares nothing, so the delete would fail while it is open.
            file.Reset();
            ::DeleteFileW(fresh.c_str());
            return false;
        }
    }
    if (::MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    ::DeleteFileW(fresh.c_str());
    return false;
}
