// The clip list's items as a Read found them, the request frozen from the
// selection when Preview or Convert is pressed, and Preview.
#include <utility>

#include "ConvertUnit.h"
#include "Launcher.h"

void TConvertForm::ShowListing(DiscListing&& listing) {
    VideoComboBox.Items.Clear();
    VideoComboBox.SetItemIndex(-1);
    FDisc = std::move(listing.disc);
    FItems = std::move(listing.items);
    // The languages chosen last on purpose choose for every title.
    if (!FSettings.soundLanguage.empty() || FSettings.subtitlesChosen) {
        const ChoicePreferences preferences = PreferencesOf(FSettings, UserDisplayLanguage());
        for (ListItem& item : FItems) {
            if (TitleItem* title = std::get_if<TitleItem>(&item)) title->choice = PreferredChoice(title->title, preferences);
        }
    }
    for (const ListItem& item : FItems) VideoComboBox.Items.Add(ItemText(item));
    VideoComboBox.SetItemIndex(listing.chosen);
    ShowChoices();
    if (!FConversion.Busy()) PreviewButton.SetEnabled(PreviewAllowed());
}

const ListItem* TConvertForm::ItemAt(int item) const {
    return item < 0 || static_cast<size_t>(item) >= FItems.size() ? nullptr : &FItems[static_cast<size_t>(item)];
}

const DiscTitle* TConvertForm::TitleOfItem(int item) const {
    const ListItem* listed = ItemAt(item);
    return listed ? TitleOf(*listed) : nullptr;
}

bool TConvertForm::FreezeRequest(int item, const std::wstring& outputFolder, ConvertRequest& request) const {
    const ListItem* listed = ItemAt(item);
    if (!listed) return false;
    request = ConvertRequest();
    request.disc = FDisc;
    request.item = *listed;
    request.formatIndex = FormatRadioGroup.ItemIndex();
    request.quality = QualityAt(QualityComboBox.ItemIndex());
    // A run of all titles takes each title's defaults for the user's language.
    request.runPreferences = PreferencesOf(FSettings, UserDisplayLanguage());
    request.outputFolder = outputFolder;
    request.appFolder = FAppFolder;
    return true;
}

std::wstring TConvertForm::PreviewCommand(int item) const {
    const ListItem* listed = ItemAt(item);
    return listed ? ::PreviewCommand(FAppFolder, FDisc, *listed) : std::wstring();
}

bool TConvertForm::PreviewAllowed() const {
    const ListItem* item = ItemAt(VideoComboBox.ItemIndex());
    return !item || !AllTitlesOf(*item);
}

void TConvertForm::PreviewButtonClick(TObject*) {
    if (FDiscBusy || !PreviewAllowed()) return;
    ConvertRequest request;
    SourceCheck check;
    if (!FreezeAndCheck(request, check)) return;

    struct CursorScope {
        CursorScope() { Screen.SetCursor(crHourGlass); }
        ~CursorScope() { Screen.SetCursor(crDefault); }
    } hourglass;

    // The player runs on its own; its handles are of no further use.
    LaunchOptions options;
    options.startupFeedback = true;
    StartChild(::PreviewCommand(request.appFolder, request.disc, request.item), options);
}
