// What Korvane remembers from one run to the next: the last quality chosen
// for the constant-quality rows, and the last sound and subtitle languages
// the user chose on purpose (not the ones chosen for the user). The drive,
// the format and the output folder start as they always do and are not
// kept. They live in a small text file in the user's application data
// folder; a file that cannot be read or makes no sense is ignored and
// written anew, and a file that cannot be written is no fault: Korvane
// then remembers nothing.
#pragma once

#include <string>

#include "Quality.h"
#include "TitleChoices.h"

struct Settings {
    Quality quality = kDefaultQuality;
    std::string soundLanguage;  // ISO 639-1, lower case; empty: never chosen
    // How the user last chose subtitles, when they did.
    bool subtitlesChosen = false;
    ChoicePreferences::Subtitles subtitles = ChoicePreferences::Subtitles::ForcedCaptions;
    std::string subtitleLanguage;  // for ChoicePreferences::Subtitles::Language

    bool operator==(const Settings& other) const;
};

// How a title's choice is made with these settings: the sound in the
// language chosen last, else in displayLanguage; the subtitles as chosen
// last, else the forced captions.
ChoicePreferences PreferencesOf(const Settings& settings, const std::string& displayLanguage);

// The settings file's text: a comment line, then one "key=value" line a
// setting that has been chosen.
std::string SettingsText(const Settings& settings);

// The settings a file's text holds; false when it is damaged (a line that
// is no setting, a value that is none of a setting's, the same key twice,
// or more text than any settings file has), settings then left as they are.
bool ReadSettingsText(const std::string& text, Settings& settings);

// The settings file: <application data>\Korvane\settings.txt, the folder
// the APPDATA environment variable names; empty when it names none.
std::wstring SettingsFilePath();

// The settings of the file at path: the defaults when it is missing, and
// when it is damaged, which is then written anew with them.
Settings LoadSettings(const std::wstring& path);

// Writes the settings into the file at path, making its folder when it is
// missing, through a file beside it that then takes its name (so a crash
// leaves the old file or the new one, never half of one). False when the
// system refused; nothing else comes of that.
bool SaveSettings(const std::wstring& path, const Settings& settings);
