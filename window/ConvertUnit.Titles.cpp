// The disc's titles in the clip list: listing them after the clips, and a
// title as the source of a preview or a conversion.
#include <cwchar>
#include <utility>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "ConvertUnit.h"
#include "Files.h"
#include "Launcher.h"
#include "TitleChoices.h"
#include "TitleJob.h"

void TConvertForm::ShowListing(const DriveItem& drive, DiscListing&& listing) {
    VideoComboBox.Items.Clear();
    FItems.clear();
    VideoComboBox.SetItemIndex(-1);
    FReadDrive = drive;
    FDriveRoot = drive.root;
    FDiscLabel = listing.label;
    FDiscIdentity = listing.identity;
    // Each item made in its place in the list.
    for (size_t i = 0; i < listing.clips.size(); ++i) {
        VideoComboBox.Items.Add(FileNameOf(listing.clips[i]) + L" (" + FileSizeText(listing.clipBytes[i]) + L")");
        FItems.emplace_back();
        FItems.back().path = std::move(listing.clips[i]);
        FItems.back().bytes = listing.clipBytes[i];
    }
    // The titles follow the clips; the main film is chosen for the user.
    int chosen = VideoComboBox.Items.Count() > 0 ? 0 : -1;
    const std::string language = UserDisplayLanguage();
    const size_t firstTitle = FItems.size();
    const std::vector<size_t> run = TitlesOfRun(listing.titles);
    for (size_t i = 0; i < listing.titles.size(); ++i) {
        DiscTitle& title = listing.titles[i];
        const bool mainFilm = static_cast<int>(i) == listing.mainFilm;
        if (mainFilm) chosen = VideoComboBox.Items.Count();
        VideoComboBox.Items.Add(TitleItemText(title, mainFilm));
        FItems.emplace_back();
        ClipItem& item = FItems.back();
        item.kind = ClipItemKind::Title;
        item.choice = DefaultChoice(title, language);
        item.title = std::move(title);
    }
    // The last item converts every title worth it, one after another, each
    // with its own defaults.
    if (run.size() >= 2) {
        VideoComboBox.Items.Add(L"All titles (" + std::to_wstring(run.size()) + L")");
        FItems.emplace_back();
        FItems.back().kind = ClipItemKind::AllTitles;
        for (size_t index : run) FItems.back().titles.push_back(firstTitle + index);
    }
    VideoComboBox.SetItemIndex(chosen);
    ShowChoices();
    if (!FJob.Busy()) PreviewButton.SetEnabled(PreviewAllowed());
}

const ClipItem* TConvertForm::ItemAt(int item) const {
    return item < 0 || static_cast<size_t>(item) >= FItems.size() ? nullptr : &FItems[static_cast<size_t>(item)];
}

const DiscTitle* TConvertForm::TitleOfItem(int item) const {
    const ClipItem* listed = ItemAt(item);
    return listed && listed->IsTitle() ? &listed->title : nullptr;
}

std::wstring TConvertForm::ItemSourcePath(int item) const {
    const ClipItem* listed = ItemAt(item);
    if (!listed) return std::wstring();
    if (!listed->IsTitle()) return listed->path;
    // A title's own entry in the paths: where it starts; for an image the
    // image itself.
    if (FReadDrive.kind == DriveKind::Image) return FDriveRoot;
    wchar_t firstVob[32];
    std::swprintf(firstVob, 32, L"\\VTS_%02d_1.VOB", listed->title.titleSet);
    return VideoFolderOf(FReadDrive) + firstVob;
}

const DiscTitle* TConvertForm::SourceTitle() const { return TitleOfItem(FSourceItem); }

TitleChoice TConvertForm::ChoiceOf(const ClipItem& item) const {
    // A run of all titles takes each title's own defaults.
    return FRun ? DefaultChoice(item.title, UserDisplayLanguage()) : item.choice;
}

std::wstring TConvertForm::TitleNamingSource(const ClipItem& item) {
    // The name has no extension for the format's suffix to replace: a final
    // dot stands for it, so that a dot in the label stays.
    return ChoiceOutputBaseName(FDiscLabel, item.title, ChoiceOf(item)) + L".";
}

std::wstring TConvertForm::OutputNameSource(int item) {
    return TitleOfItem(item) ? TitleNamingSource(FItems[static_cast<size_t>(item)]) : ItemSourcePath(item);
}

void TConvertForm::DescribeTitleSource(JobDescription& job) {
    if (!SourceTitle()) return;
    const ClipItem& item = FItems[static_cast<size_t>(FSourceItem)];
    DescribeTitleJob(job, FDriveRoot, item.title, ChoiceOf(item));
    job.sourceName = SourceName();
    job.namingSource = TitleNamingSource(item);
}

std::wstring TConvertForm::PreviewCommand(int item) const {
    // A clip: its path alone. A title: its number, the chosen sound track,
    // the captions burned in (forced ones alone, or all of a stream), the
    // first chosen chapter and the angle where they are not the first, and
    // the disc's root.
    std::wstring source = ItemSourcePath(item);
    std::wstring options;
    if (const DiscTitle* title = TitleOfItem(item)) {
        const TitleChoice choice = ValidChoice(*title, FItems[static_cast<size_t>(item)].choice);
        wchar_t option[48];
        std::swprintf(option, 48, L" -title %d", title->number);
        options += option;
        if (const int audio = ChosenAudioStreamId(*title, choice); audio >= 0) {
            std::swprintf(option, 48, L" -ast 0x%X", static_cast<unsigned>(audio));
            options += option;
        }
        if (const int captions = ChosenSubtitleStreamId(*title, choice); captions >= 0) {
            std::swprintf(option, 48, L" -sst 0x%X", static_cast<unsigned>(captions));
            options += option;
            if (choice.subtitles == TitleChoice::kForcedCaptions) options += L" -forced";
        }
        if (choice.firstChapter > 1) options += L" -chapter " + std::to_wstring(choice.firstChapter);
        if (choice.angle > 1) options += L" -angle " + std::to_wstring(choice.angle);
        // A drive or a folder by its root with a backslash, an image by its path.
        source = FReadDrive.kind == DriveKind::Image ? FDriveRoot : FDriveRoot + L"\\";
    }
    return QuoteArgument(FAppFolder + L"ffplay.exe") + options + L" " + QuoteArgument(source);
}

std::wstring TConvertForm::ItemName(int item) const {
    const DiscTitle* title = TitleOfItem(item);
    return title ? FDriveRoot + L" Title " + std::to_wstring(title->number) : ItemSourcePath(item);
}

std::wstring TConvertForm::SourceName() const { return SourceTitle() ? ItemName(FSourceItem) : FSourceFile; }
