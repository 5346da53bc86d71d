// The disc's titles in the clip list: listing them after the clips, and a
// title as the source of a preview or a conversion.
#include <cwchar>
#include <utility>

#include "ConvertRoutines.h"
#include "ConvertUnit.h"
#include "Launcher.h"
#include "TitleJob.h"
#include "TitleReader.h"

namespace {

// The program stream id of the audio track chosen for the user; -1 when
// the title has none.
int ChosenAudioStreamId(const DiscTitle& title) {
    const int chosen = ChooseAudioStream(title.audio, UserDisplayLanguage());
    return chosen < 0 ? -1 : title.audio[static_cast<size_t>(chosen)].streamId;
}

}  // namespace

void TConvertForm::ListDiscTitles() {
    // The clips are listed by now; the titles follow them. A disc whose IFO
    // files cannot be read gives none.
    FTitles.clear();
    for (DiscTitle& title : ReadDiscTitles(FDriveRoot)) {
        if (title.seconds < kMinimumTitleSeconds) continue;
        // The title's own entry in the paths: where it starts.
        wchar_t firstVob[32];
        std::swprintf(firstVob, 32, L"\\VIDEO_TS\\VTS_%02d_1.VOB", title.titleSet);
        FClipPaths->Add(FDriveRoot + firstVob);
        VideoComboBox.Items.Add(TitleItemText(title));
        FTitles.push_back(std::move(title));
    }
}

int TConvertForm::TitleIndexOfItem(int item) const {
    const int firstTitle = FClipPaths->Count() - static_cast<int>(FTitles.size());
    return item >= firstTitle && item < FClipPaths->Count() ? item - firstTitle : -1;
}

const DiscTitle* TConvertForm::TitleOfItem(int item) const {
    const int title = TitleIndexOfItem(item);
    return title < 0 ? nullptr : &FTitles[static_cast<size_t>(title)];
}

bool TConvertForm::ItemReadable(int item) const {
    if (const DiscTitle* title = TitleOfItem(item)) return TitleReader(FDriveRoot, *title).IsOpen();
    return FileExists(FClipPaths->Get(item));
}

const DiscTitle* TConvertForm::SourceTitle() const {
    if (FSourceTitle < 0 || static_cast<size_t>(FSourceTitle) >= FTitles.size()) return nullptr;
    return &FTitles[static_cast<size_t>(FSourceTitle)];
}

std::wstring TConvertForm::TitleNamingSource(const DiscTitle& title) {
    // The name has no extension for the format's suffix to replace: a final
    // dot stands for it, so that a dot in the label stays.
    return TitleOutputBaseName(GetVolumeLabel(FDriveRoot + L"\\"), title.number) + L".";
}

std::wstring TConvertForm::OutputNameSource(int item) {
    const DiscTitle* title = TitleOfItem(item);
    return title ? TitleNamingSource(*title) : FClipPaths->Get(item);
}

void TConvertForm::DescribeTitleSource(JobDescription& job) {
    const DiscTitle* title = SourceTitle();
    if (!title) return;
    DescribeTitleJob(job, FDriveRoot, *title, ChosenAudioStreamId(*title));
    job.sourceName = SourceName();
    job.namingSource = TitleNamingSource(*title);
}

std::wstring TConvertForm::PreviewCommand(int item) const {
    // A clip: its path alone. A title: its number, the chosen track and the
    // disc's root.
    std::wstring source = FClipPaths->Get(item);
    wchar_t options[64] = L"";
    if (const DiscTitle* title = TitleOfItem(item)) {
        const int audio = ChosenAudioStreamId(*title);
        std::swprintf(options, 64, audio < 0 ? L" -title %d" : L" -title %d -ast 0x%X", title->number,
                      static_cast<unsigned>(audio));
        source = FDriveRoot + L"\\";
    }
    return QuoteArgument(FAppFolder + L"ffplay.exe") + options + L" " + QuoteArgument(source);
}

std::wstring TConvertForm::SourceName() const {
    const DiscTitle* title = SourceTitle();
    return title ? FDriveRoot + L" Title " + std::to_wstring(title->number) : FSourceFile;
}
