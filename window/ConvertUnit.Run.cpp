// The run of all titles: room for all its files checked up front, the
// titles' jobs one after another into one folder, and the end of each. The
// run itself (order, results, progress, texts) is TitleRun's; the window
// starts its jobs and shows what it says.
#include <cmath>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "ConvertUnit.h"
#include "Files.h"
#include "OutputFiles.h"

namespace {

FreeSpaceQuery FreeSpaceOfFolders() {
    return SystemSeams.FreeSpace ? SystemSeams.FreeSpace : FreeSpaceQuery(output::FreeBytesInFolder);
}

}  // namespace

bool TConvertForm::PreviewAllowed() const {
    const ClipItem* item = ItemAt(VideoComboBox.ItemIndex());
    return !item || item->kind != ClipItemKind::AllTitles;
}

void TConvertForm::StartRun(const ClipItem& all) {
    const int format = FormatRadioGroup.ItemIndex();
    if (format < 0 || format >= kOutputFormatCount) {
        ShowMessage(L"Please select output video format.");
        return;
    }
    FOutputFolder = NormalizeOutputFolder(FOutputFolder);
    std::vector<RunTitle> titles;
    for (size_t index : all.titles) {
        const DiscTitle* title = TitleOfItem(static_cast<int>(index));
        if (!title) continue;
        // The length rounded up, as the title's job takes it.
        const double whole = title->seconds > 0 && title->seconds < 4e9 ? std::ceil(title->seconds) : 1;
        RunTitle entry;
        entry.item = index;
        entry.number = title->number;
        entry.seconds = title->seconds;
        entry.neededBytes =
            EstimatedOutputBytes(format, TitleSourceBitrate(*title), static_cast<unsigned>(whole));
        titles.push_back(entry);
    }
    if (titles.empty()) return;
    auto run = std::make_unique<TitleRun>(std::move(titles), FDriveRoot);
    // Room for every file of the run, or nothing starts.
    uint64_t freeBytes = 0;
    if (FreeSpaceOfFolders()(FOutputFolder, freeBytes) && run->NeededBytes() > freeBytes) {
        ShowMessageBox(Handle(), RunNotEnoughSpaceText(FOutputFolder, freeBytes, run->NeededBytes(), run->Count()),
                       L"ERROR", MB_OK | MB_ICONERROR);
        return;
    }
    FRun = std::move(run);
    // Windows is held, and the system kept awake, from the first title's
    // start to the run's end.
    FRunHold = std::make_unique<JobRunHold>(Handle(), RunShutdownReason(FRun->Count(), FDriveRoot),
                                            SystemSeams.Session);
    FRun->Start(::GetTickCount64());
    StartRunTitle();
}

void TConvertForm::StartRunTitle() {
    const RunTitle& current = FRun->Current();
    FSourceItem = static_cast<int>(current.item);
    FSourceFile = ItemSourcePath(FSourceItem);
    FOutputFile = FirstFreeOutputPath(FOutputFolder, TitleNamingSource(FItems[current.item]),
                                      kOutputFormats[FormatRadioGroup.ItemIndex()].suffix);
    if (FOutputFile.empty()) {
        JobOver(JobVerdict{JobOutcome::kFailed, JobPass::kIdle, L"no free name",
                           L"Every name for its file is taken in the folder \"" + FOutputFolder + L"\"."});
        return;
    }
    ProgressGroupBox.SetCaption(FRun->Caption(job::ProgressCaption(FOutputFile, job::ProgressEstimate()),
                                              job::ProgressEstimate()));
    StartEncoder();
}

bool TConvertForm::RunTitleFinished(const JobVerdict& verdict) {
    if (!FRun || FRun->Over()) return false;
    // A copy: the next title's job writes over the job's own.
    const JobVerdict ended = verdict;
    std::wstring blocker;
    if (ended.outcome != JobOutcome::kCancelled && FRun->Remaining() > 0) {
        // A missing tool, a vanished folder or a full disk ends the run here.
        const bool toolsThere = FileExists(FAppFolder + L"ffmpeg.exe") && FileExists(FAppFolder + L"ffplay.exe");
        blocker = RunBlocker(toolsThere, FOutputFolder, FreeSpaceOfFolders(), FRun->NextNeededBytes());
    }
    if (!FRun->Finish(ended, blocker)) return false;
    StartRunTitle();
    return true;
}
