// The settings file: what it keeps, its round trip through the disk, and a
// damaged or unwritable one, which never stops anything.
#include <gtest/gtest.h>

#include "Settings.h"
#include "TestSupport.h"

namespace {

std::string ReadAll(const std::wstring& path) {
    OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    std::string text(65536, '\0');
    DWORD read = 0;
    if (!file || !::ReadFile(file.Get(), &text[0], static_cast<DWORD>(text.size()), &read, nullptr)) return "-";
    text.resize(read);
    return text;
}

Settings Chosen() {
    Settings settings;
    settings.quality = Quality::Small;
    settings.soundLanguage = "de";
    settings.subtitlesChosen = true;
    settings.subtitles = ChoicePreferences::Subtitles::Language;
    settings.subtitleLanguage = "en";
    return settings;
}

}  // namespace

TEST(Settings, TheFileKeepsWhatWasChosenAndNothingElse) {
    EXPECT_EQ(SettingsText(Settings()), "; Korvane's settings: the last quality and languages chosen\r\n"
                                        "quality=standard\r\n");
    EXPECT_EQ(SettingsText(Chosen()), "; Korvane's settings: the last quality and languages chosen\r\n"
                                      "quality=small\r\nsound=de\r\nsubtitles=en\r\n");
    // Each way of choosing subtitles reads back as it was written.
    for (int preference = -1; preference < 2; ++preference) {
        Settings settings = Chosen();
        settings.subtitlesChosen = preference >= 0;
        settings.subtitles =
            preference == 0 ? ChoicePreferences::Subtitles::None : ChoicePreferences::Subtitles::ForcedCaptions;
        settings.subtitleLanguage.clear();
        Settings read;
        ASSERT_TRUE(ReadSettingsText(SettingsText(settings), read));
        EXPECT_TRUE(read == settings) << preference;
    }
    // What the settings make of a title's choice: the languages chosen,
    // else Windows' and the forced captions.
    const ChoicePreferences chosen = PreferencesOf(Chosen(), "fr");
    EXPECT_EQ(chosen.audioLanguage, "de");
    EXPECT_EQ(chosen.subtitles, ChoicePreferences::Subtitles::Language);
    EXPECT_EQ(chosen.subtitleLanguage, "en");
    const ChoicePreferences none = PreferencesOf(Settings(), "fr");
    EXPECT_EQ(none.audioLanguage, "fr");
    EXPECT_EQ(none.subtitles, ChoicePreferences::Subtitles::ForcedCaptions);
    // Written by hand: any case, LF line ends, a byte order mark, comments.
    Settings read;
    ASSERT_TRUE(ReadSettingsText("\xEF\xBB\xBFquality=HIGH\n; a note\n\nsound=FR\nsubtitles=None\n", read));
    EXPECT_EQ(read.quality, Quality::High);
    EXPECT_EQ(read.soundLanguage, "fr");
    EXPECT_TRUE(read.subtitlesChosen);
    EXPECT_EQ(read.subtitles, ChoicePreferences::Subtitles::None);
}

TEST(Settings, RoundTripThroughTheFileAndItsFolder) {
    TempFolder temp;
    // The folder is made when it is missing.
    const std::wstring path = temp.Path() + L"Korvane\\settings.txt";
    EXPECT_TRUE(LoadSettings(path) == Settings()) << "no file yet";
    ASSERT_TRUE(SaveSettings(path, Chosen()));
    EXPECT_TRUE(LoadSettings(path) == Chosen());
    EXPECT_EQ(ReadAll(path + L".new"), "-") << "the file written beside it took the name";
    Settings again = Chosen();
    again.quality = Quality::High;
    ASSERT_TRUE(SaveSettings(path, again));
    EXPECT_TRUE(LoadSettings(path) == again);

    // Where nothing can be written, saving fails and reading gives the
    // defaults: nothing more comes of it.
    const std::wstring blocked = temp.Path() + L"file\\settings.txt";
    ASSERT_TRUE(WriteBytes(temp.Path() + L"file", "x"));
    EXPECT_FALSE(SaveSettings(blocked, Chosen()));
    EXPECT_TRUE(LoadSettings(blocked) == Settings());
    EXPECT_FALSE(SaveSettings(L"", Chosen()));

    const std::wstring own = SettingsFilePath();
    EXPECT_EQ(own.substr(own.size() > 21 ? own.size() - 21 : 0), L"\\Korvane\\settings.txt") << own;
}

TEST(Settings, ADamagedFileIsIgnoredAndWrittenAnew) {
    const std::string damaged[] = {
        "quality=best\r\n",                              // no such quality
        "quality=small\r\nquality=high\r\n",             // twice
        "volume=11\r\n",                                 // no such setting
        "sound=german\r\n",                              // no language code
        "subtitles=e1\r\n",
        "quality small\r\n",                             // no setting at all
        std::string("quality=small\0\0\0\0", 18),         // a crash's zeros
        "\x89PNG\r\n\x1A\n",                             // another program's file
        std::string(5000, ';'),                          // far too long for one of ours
    };
    TempFolder temp;
    const std::wstring path = temp.Path() + L"settings.txt";
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text.substr(0, 20));
        ASSERT_TRUE(WriteBytes(path, text));
        Settings settings;
        EXPECT_FALSE(ReadSettingsText(text, settings));
        EXPECT_TRUE(LoadSettings(path) == Settings());
        EXPECT_EQ(ReadAll(path), SettingsText(Settings()));
    }
}
