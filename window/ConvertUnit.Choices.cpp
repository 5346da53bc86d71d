// The lists of what to take from a title: sound track, subtitles, chapter
// range and angle, in the clip box below the clip list and Preview. Their
// layout is here alone.
#include <algorithm>

#include "ConvertUnit.h"
#include "TitleChoices.h"

// Three rows of kRow (36) in BuildChoiceLists: 3 * 36 = 108. A row added there, or another row
// height, changes this too.
const int TConvertForm::kChoiceListsHeight = 108;

namespace {

// The Subtitles list for the choice's sound track, its item selected, and
// the choice each item stands for.
void FillSubtitles(TComboBox& list, std::vector<int>& choices, const DiscTitle& title, const TitleChoice& choice) {
    list.Items.Clear();
    const SubtitleItems items = SubtitleItemsFor(title, choice.audio);
    // Kept parallel to the list's items: ChoiceComboBoxChange turns an item index back into a
    // choice through this vector, so both must be refilled together.
    choices = items.choices;
    for (size_t i = 0; i < items.texts.size(); ++i) {
        list.Items.Add(items.texts[i]);
        // A choice's value is not its place in the list, so the item is found by comparing values.
        if (items.choices[i] == choice.subtitles) list.SetItemIndex(static_cast<int>(i));
    }
}

}  // namespace

void TConvertForm::BuildChoiceLists() {
    // Three rows below the clip list; each list follows its label in tab
    // order, so that the label names it and its access key reaches it.
    constexpr int kLabelLeft = 21, kListLeft = 112, kRight = 452, kRow = 36, kFirstRow = 80, kLabelDrop = 4;
    int top = kFirstRow;
    AudioLabel.Create(VideoGroupBox, kLabelLeft, top + kLabelDrop, kListLeft - kLabelLeft - 4, 18, L"&Audio:");
    AudioComboBox.Create(VideoGroupBox, kListLeft, top, kRight - kListLeft, 25, 17);
    top += kRow;
    SubtitlesLabel.Create(VideoGroupBox, kLabelLeft, top + kLabelDrop, kListLeft - kLabelLeft - 4, 18,
                          L"&Subtitles:");
    SubtitlesComboBox.Create(VideoGroupBox, kListLeft, top, kRight - kListLeft, 25, 17);
    top += kRow;
    constexpr int kNumberWidth = 70;
    ChaptersLabel.Create(VideoGroupBox, kLabelLeft, top + kLabelDrop, kListLeft - kLabelLeft - 4, 18, L"&Chapters:");
    FirstChapterComboBox.Create(VideoGroupBox, kListLeft, top, kNumberWidth, 25, 17);
    // The third row holds two pairs side by side. From the left: first chapter 112 to 182, "to"
    // from 192, last chapter 220 to 290.
    const int toLeft = kListLeft + kNumberWidth + 10;
    ChapterToLabel.Create(VideoGroupBox, toLeft, top + kLabelDrop, 22, 18, L"&to");
    LastChapterComboBox.Create(VideoGroupBox, toLeft + 28, top, kNumberWidth, 25, 17);
    // The angle list is set from the right edge, 452 - 70 = 382, in line with the ends of the wide
    // lists above; its label starts at 320, clear of the chapter lists.
    const int angleListLeft = kRight - kNumberWidth;
    AngleLabel.Create(VideoGroupBox, angleListLeft - 62, top + kLabelDrop, 58, 18, L"A&ngle:");
    AngleComboBox.Create(VideoGroupBox, angleListLeft, top, kNumberWidth, 25, 17);
    EnableChoiceLists(false);
}

// Keeps the user's pick as a language, not a track number, since numbers mean something only
// within one title. Changes of chapter or angle belong to the title alone and return without
// saving.
void TConvertForm::RememberChoice(TObject* sender, const DiscTitle& title, const TitleChoice& choice) {
    if (sender == &AudioComboBox) {
        if (choice.audio < 0 || static_cast<size_t>(choice.audio) >= title.audio.size()) return;
        const std::string language = title.audio[static_cast<size_t>(choice.audio)].language.text;
        // A track without a language says nothing about a preference, so the earlier one stays and
        // nothing is written.
        if (language.empty()) return;
        FSettings.soundLanguage = language;
    } else if (sender == &SubtitlesComboBox) {
        std::string language;
        // Only a real subtitle track has an index into subpictures. For no subtitles or forced
        // captions the language stays empty and is stored so, replacing an earlier one.
        if (choice.subtitles >= 0 && static_cast<size_t>(choice.subtitles) < title.subpictures.size()) {
            language = title.subpictures[static_cast<size_t>(choice.subtitles)].language.text;
            if (language.empty()) return;
        }
        FSettings.subtitlesChosen = true;
        FSettings.subtitles = choice.subtitles == TitleChoice::kNoSubtitles   ? ChoicePreferences::Subtitles::None
                              : choice.subtitles == TitleChoice::kForcedCaptions ? ChoicePreferences::Subtitles::ForcedCaptions
                                                                              : ChoicePreferences::Subtitles::Language;
        FSettings.subtitleLanguage = language;
    } else {
        return;
    }
    SaveSettings(FSettingsFile, FSettings);
}

void TConvertForm::EnableChoiceLists(bool enabled) {
    const ListItem* item = ItemAt(VideoComboBox.ItemIndex());
    const DiscTitle* listed = item ? TitleOf(*item) : nullptr;
    // Both conditions are needed: the caller's permission and a selected item that has a title. It
    // also guards the use of listed below, which may be null.
    const bool title = enabled && listed;
    for (TControl* control : std::initializer_list<TControl*>{&AudioLabel, &AudioComboBox, &SubtitlesLabel,
                                                              &SubtitlesComboBox, &ChaptersLabel, &FirstChapterComboBox,
                                                              &ChapterToLabel, &LastChapterComboBox})
        control->SetEnabled(title);
    // A title with one angle leaves nothing to choose, so its list stays disabled though it shows
    // "1".
    const bool angles = title && listed->angles > 1;
    AngleLabel.SetEnabled(angles);
    AngleComboBox.SetEnabled(angles);
}

// Rebuilds all five lists from the selected clip list item. It only displays: the choice is worked
// on as a copy, and the stored one changes in ChoiceComboBoxChange.
void TConvertForm::ShowChoices() {
    for (TComboBox* list : {&AudioComboBox, &SubtitlesComboBox, &FirstChapterComboBox, &LastChapterComboBox,
                            &AngleComboBox})
        list->Items.Clear();
    // Cleared with the Subtitles list, so that no old entry outlives the items it stood for when
    // the new selection has no title.
    FSubtitleChoices.clear();
    // A title shows its own choice; the run of all titles its first
    // title's defaults; a clip nothing.
    const ListItem* item = ItemAt(VideoComboBox.ItemIndex());
    const DiscTitle* title = nullptr;
    TitleChoice choice;
    if (const TitleItem* listed = item ? TitleItemOf(*item) : nullptr) {
        title = &listed->title;
        choice = listed->choice;
    } else if (const AllTitlesItem* all = item ? AllTitlesOf(*item) : nullptr; all && !all->titles.empty()) {
        title = &all->titles.front();
        choice = DefaultChoice(*title, UserDisplayLanguage());
    }
    if (title) {
        // Checked against the title before it is used, because the item indexes below are taken
        // straight from its fields.
        choice = ValidChoice(*title, choice);
        for (const AudioStream& stream : title->audio) AudioComboBox.Items.Add(AudioItemText(stream));
        AudioComboBox.SetItemIndex(choice.audio);
        FillSubtitles(SubtitlesComboBox, FSubtitleChoices, *title, choice);
        // A title that reports 0 chapters still gets the item "1", so the lists are not empty; the
        // angles below are treated alike.
        for (int chapter = 1; chapter <= std::max(title->chapters, 1); ++chapter) {
            FirstChapterComboBox.Items.Add(std::to_wstring(chapter));
            LastChapterComboBox.Items.Add(std::to_wstring(chapter));
        }
        // Chapters and angles count from 1, list items from 0: chapter 3 is item 2.
        FirstChapterComboBox.SetItemIndex(choice.firstChapter - 1);
        LastChapterComboBox.SetItemIndex(choice.lastChapter - 1);
        for (int angle = 1; angle <= std::max(title->angles, 1); ++angle) AngleComboBox.Items.Add(std::to_wstring(angle));
        AngleComboBox.SetItemIndex(choice.angle - 1);
    }
    // The lists follow the Convert button, so refilling them while it is disabled does not enable
    // them.
    EnableChoiceLists(ConvertButton.Enabled());
}

void TConvertForm::VideoComboBoxChange(TObject*) {
    ShowChoices();
    // During a conversion or a disc read Preview keeps its state; only the lists are refreshed.
    if (!FConversion.Busy() && !FDiscBusy) PreviewButton.SetEnabled(PreviewAllowed());
}

// Reads all the lists back into the selected title's stored choice, whichever list changed. The
// sender decides what yields when values conflict and which preference is remembered.
void TConvertForm::ChoiceComboBoxChange(TObject* sender) {
    const int index = VideoComboBox.ItemIndex();
    if (!ItemAt(index)) return;
    // Only a single title stores a choice of its own; for other items the lists have nothing to
    // write to. The pointer leads into FItems, so the assignment below changes the stored item.
    TitleItem* listed = std::get_if<TitleItem>(&FItems[static_cast<size_t>(index)]);
    if (!listed) return;
    TitleItem& item = *listed;
    // Another sound track brings its own default captions.
    TitleChoice choice = ChoiceWithAudio(item.title, item.choice, AudioComboBox.ItemIndex());
    // After a change of sound track the Subtitles list still shows the old track's items. Reading
    // it would overwrite the default that ChoiceWithAudio has just set, so -1 skips it.
    const int subtitles = sender == &AudioComboBox ? -1 : SubtitlesComboBox.ItemIndex();
    if (subtitles >= 0 && static_cast<size_t>(subtitles) < FSubtitleChoices.size())
        choice.subtitles = FSubtitleChoices[static_cast<size_t>(subtitles)];
    choice.firstChapter = FirstChapterComboBox.ItemIndex() + 1;
    choice.lastChapter = LastChapterComboBox.ItemIndex() + 1;
    choice.angle = AngleComboBox.ItemIndex() + 1;
    // A range that turned round follows the list just changed.
    if (choice.firstChapter > choice.lastChapter) {
        // With 2 to 5 shown, setting the last chapter to 1 gives 1 to 1, and setting the first to
        // 8 gives 8 to 8. The other list is moved as well, so the window shows what is stored.
        if (sender == &LastChapterComboBox) {
            choice.firstChapter = choice.lastChapter;
            FirstChapterComboBox.SetItemIndex(choice.firstChapter - 1);
        } else {
            choice.lastChapter = choice.firstChapter;
            LastChapterComboBox.SetItemIndex(choice.lastChapter - 1);
        }
    }
    // Validated before it is stored, and stored before RememberChoice, which then saves the value
    // actually in force rather than the raw selection.
    item.choice = ValidChoice(item.title, choice);
    RememberChoice(sender, item.title, item.choice);
    // Another sound track may offer forced captions in another language,
    // or none, and brings its default: the Subtitles list follows it.
    if (sender == &AudioComboBox) FillSubtitles(SubtitlesComboBox, FSubtitleChoices, item.title, item.choice);
}
