// The disc's titles in the clip list: listing them after the clips, and a
// title as the source of a preview or a conversion.
#include <cwchar>
#include <utility>

#include "ConvertRoutines.h"
#include "ConvertUnit.h"
#include "Files.h"
#include "Launcher.h"
#include "TitleJob.h"

namespace {

// The program stream id of the audio track a title's choice takes; -1 when
// it takes none.
int ChosenAudioStreamId(const ClipItem& item) {
    const int chosen = item.choice.audio;
    return chosen < 0 || static_cast<size_t>(chosen) >= item.title.audio.size()
               ? -1
               : item.title.audio[static_cast<size_t>(chosen)].streamId;
}

// What a title offers to take from it when the user has chosen nothing.
TitleChoice DefaultChoice(const DiscTitle& title, const std::string& language) {
    TitleChoice choice;
    choice.audio = ChooseAudioStream(title.audio, language);
    choice.firstChapter = 1;
    choice.lastChapter = title.chapters > 0 ? title.chapters : 1;
    return choice;
}

}  // namespace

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
        VideoComboBox.Items.Add(FileNameOf(listing.clips[i]) + L" (" + FormatFileSize(listing.clipBytes[i]) + L")");
        FItems.emplace_back();
        FItems.back().path = std::move(listing.clips[i]);
        FItems.back().bytes = listing.clipBytes[i];
    }
    // The titles follow the clips; the main film is chosen for the user.
    int chosen = VideoComboBox.Items.Count() > 0 ? 0 : -1;
    const std::string language = UserDisplayLanguage();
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
    VideoComboBox.SetItemIndex(chosen);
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

std::wstring TConvertForm::TitleNamingSource(const DiscTitle& title) {
    // The name has no extension for the format's suffix to replace: a final
    // dot stands for it, so that a dot in the label stays.
    return TitleOutputBaseName(FDiscLabel, title.number) + L".";
}

std::wstring TConvertForm::OutputNameSource(int item) {
    const DiscTitle* title = TitleOfItem(item);
    return title ? TitleNamingSource(*title) : ItemSourcePath(item);
}

void TConvertForm::DescribeTitleSource(JobDescription& job) {
    const DiscTitle* title = SourceTitle();
    if (!title) return;
    DescribeTitleJob(job, FDriveRoot, *title, ChosenAudioStreamId(FItems[static_cast<size_t>(FSourceItem)]));
    job.sourceName = SourceName();
    job.namingSource = TitleNamingSource(*title);
}

std::wstring TConvertForm::PreviewCommand(int item) const {
    // A clip: its path alone. A title: its number, the chosen track and the
    // disc's root.
    std::wstring source = ItemSourcePath(item);
    wchar_t options[64] = L"";
    if (const DiscTitle* title = TitleOfItem(item)) {
        const int audio = ChosenAudioStreamId(FItems[static_cast<size_t>(item)]);
        std::swprintf(options, 64, audio < 0 ? L" -title %d" : L" -title %d -ast 0x%X", title->number,
                      static_cast<unsigned>(audio));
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
