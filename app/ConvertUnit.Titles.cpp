// The disc's titles in the clip list: listing them after the clips, and a
// title as the source of a preview or a conversion.
#include <cwchar>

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
    FItemTitles.assign(static_cast<size_t>(FClipPaths->Count()), std::nullopt);
    for (const DiscTitle& title : ListableTitles(ReadDiscTitles(FDriveRoot))) {
        wchar_t firstVob[32];
        std::swprintf(firstVob, 32, L"\\VIDEO_TS\\VTS_%02d_1.VOB", title.titleSet);
        FClipPaths->Add(FDriveRoot + firstVob);
        VideoComboBox.Items.Add(TitleItemText(title));
        FItemTitles.push_back(title);
    }
}

const DiscTitle* TConvertForm::TitleOfItem(int item) const {
    if (item < 0 || static_cast<size_t>(item) >= FItemTitles.size() || !FItemTitles[item]) return nullptr;
    return &*FItemTitles[item];
}

bool TConvertForm::ItemReadable(int item) const {
    if (const DiscTitle* title = TitleOfItem(item)) return TitleReader(FDriveRoot, *title).IsOpen();
    return FileExists(FClipPaths->Get(item));
}

std::wstring TConvertForm::OutputNameSource(int item) {
    const DiscTitle* title = TitleOfItem(item);
    if (!title) return FClipPaths->Get(item);
    // The name has no extension for the format's suffix to replace: a final
    // dot stands for it, so that a dot in the label stays.
    return TitleOutputBaseName(GetVolumeLabel(FDriveRoot + L"\\"), title->number) + L".";
}

void TConvertForm::DescribeTitleSource(JobDescription& job) {
    FTitleFeed.reset();
    if (!FSourceTitle) return;
    DescribeTitleJob(job, FDriveRoot, *FSourceTitle, ChosenAudioStreamId(*FSourceTitle));
    FTitleFeed = job.sourceFeed;
}

std::wstring TConvertForm::PreviewCommand(int item) const {
    const std::wstring player = QuoteArgument(FAppFolder + L"ffplay.exe");
    const DiscTitle* title = TitleOfItem(item);
    if (!title) return player + L" " + QuoteArgument(FClipPaths->Get(item));
    wchar_t options[64];
    std::swprintf(options, 64, L" -title %d", title->number);
    std::wstring command = player + options;
    const int audio = ChosenAudioStreamId(*title);
    if (audio >= 0) {
        std::swprintf(options, 64, L" -ast 0x%X", static_cast<unsigned>(audio));
        command += options;
    }
    return command + L" " + QuoteArgument(FDriveRoot + L"\\");
}

bool TConvertForm::ShowTitleFeedFailure() {
    const std::wstring failure = FTitleFeed ? FTitleFeed->Failure() : std::wstring();
    if (failure.empty()) return false;
    ShowMessageBox(Handle(), failure, L"ERROR", MB_OK | MB_ICONERROR);
    return true;
}
