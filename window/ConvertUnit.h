// The main window: its controls, its state and its behaviour. The class is
// split over one source file per subsystem:
//   ConvertUnit.cpp             window, looks, closing, About, home page
//   ConvertUnit.Disc.cpp        drive list and disc clip list
//   ConvertUnit.Drives.cpp      the drive list following drives that come and go
//   ConvertUnit.Conversion.cpp  Convert request and what the job reports
//   ConvertUnit.Tools.cpp       tool check and preview
//   ConvertUnit.Titles.cpp      the disc's titles in the clip list
//   ConvertUnit.Choices.cpp     the lists of what to take from a title
//   ConvertUnit.Run.cpp         the run of all titles
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BackgroundWork.h"
#include "ClipItems.h"
#include "ConverterJob.h"
#include "DiscListing.h"
#include "DiscTitles.h"
#include "Forms.h"
#include "Handle.h"
#include "JobRoutines.h"
#include "Taskbar.h"
#include "TitleRun.h"
#include "WindowSession.h"

// The home page, shown without a scheme and opened with http.
extern const wchar_t kHomePage[];
extern const wchar_t kFfmpegHomePage[];

// Where the window meets the system in ways the tests stand in for. Each
// member starts as the real thing.
struct SystemSeamSet {
    UINT(WINAPI* GetDriveType)(LPCWSTR) = ::GetDriveTypeW;
    BOOL(WINAPI* GetVolumeInformation)(LPCWSTR, LPWSTR, DWORD, LPDWORD, LPDWORD, LPDWORD, LPWSTR, DWORD) =
        ::GetVolumeInformationW;
    // The output folder picker; answers true with the chosen folder.
    std::function<bool(const std::wstring& title, std::wstring& folder)> BrowseForFolder;
    // The Open dialog for a disc folder or image; answers true with the
    // chosen path. Empty for the system's dialog.
    std::function<bool(HWND owner, std::wstring& path)> ChooseDisc;
    // The program folder; empty for the folder of the running executable.
    std::wstring AppFolder;
    // Free space of the output folder; empty for the system's answer.
    FreeSpaceQuery FreeSpace;
    // The task bar button; empty for the shell's.
    std::function<std::unique_ptr<taskbar::TaskbarButton>()> MakeTaskbarButton;
    // The shutdown block and the system kept awake during a job.
    SessionCalls Session;
};
extern SystemSeamSet SystemSeams;

// The tool check's expected bytes at the four places of each tool file, as
// the delivered builds hold them.
extern const uint8_t (&kConverterFingerprint)[4];
extern const uint8_t (&kPlayerFingerprint)[4];

// The shell's folder picker rooted at the machine's drives, opening on the
// given folder. True when a folder with a file-system path was chosen.
bool BrowseForFolder(const std::wstring& title, std::wstring& folder);
int CALLBACK BrowseCallback(HWND wnd, UINT msg, LPARAM param, LPARAM data);

// The standard Open dialog for a disc copied to the hard disk: a
// VIDEO_TS.IFO or an .iso image. True with the chosen path.
bool ChooseDiscFolderOrImage(HWND owner, std::wstring& path);

// The main window. It shows and asks; the conversion itself is the job's,
// which the window starts, polls from its timer and hears back from.
class TConvertForm : public TForm, private JobListener {
public:
    TConvertForm();
    ~TConvertForm() override;

    // Controls, in the order of the window description.
    TImage LogoImage;
    TLabel AboutLabel;
    TGroupBox DVDGroupBox;
    TComboBox DVDComboBox;
    TButton OpenButton;
    TGroupBox VideoGroupBox;
    TComboBox VideoComboBox;
    TButton PreviewButton;
    // What to take from the chosen title, each list after its label.
    TStaticText AudioLabel;
    TComboBox AudioComboBox;
    TStaticText SubtitlesLabel;
    TComboBox SubtitlesComboBox;
    TStaticText ChaptersLabel;
    TComboBox FirstChapterComboBox;
    TStaticText ChapterToLabel;
    TComboBox LastChapterComboBox;
    TStaticText AngleLabel;
    TComboBox AngleComboBox;
    TRadioGroup FormatRadioGroup;
    TGroupBox ProgressGroupBox;
    TProgressBar ProgressBar;
    TLabel WWWLabel;
    TButton ConvertButton;
    TButton CloseButton;
    TTimer Timer;
    // Looks for the end of a drive lookup after a device change.
    TTimer DriveListTimer;

    // Event handlers.
    void FormCreate(TObject* sender);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void CloseButtonClick(TObject* sender);
    void FormDestroy(TObject* sender);
    void AboutLabelClick(TObject* sender);
    void WWWLabelClick(TObject* sender);
    void OpenButtonClick(TObject* sender);
    void PreviewButtonClick(TObject* sender);
    void ConvertButtonClick(TObject* sender);
    void TimerTimer(TObject* sender);
    void DriveListTimerTimer(TObject* sender);
    void VideoComboBoxChange(TObject* sender);
    void ChoiceComboBoxChange(TObject* sender);

    // Looks.
    void SetControlsEnabled(bool enabled);

    // Disc discovery.
    void ListOpticalDrives(TStrings& items);
    // Work that waits for the drive is under way on a thread of its own.
    bool DiscBusy() const { return FDiscBusy; }

    // Conversion: the output file for the chosen clip and format, and the
    // start of a job converting FSourceFile into FOutputFile (after the
    // working files earlier jobs left in its folder are cleared away).
    std::wstring MakeOutputFileName();
    void StartEncoder();
    // The conversion job; busy while its converter runs.
    ConverterJob& Job() { return FJob; }
    const ConverterJob& Job() const { return FJob; }
    // The question "Stop converting ...?" is on the screen.
    bool QuestionOpen() const { return FQuestionOpen; }
    // The run of all titles under way; null outside one.
    const TitleRun* Run() const { return FRun.get(); }

    // The clip list after a Read: the clips, then one item per title worth
    // listing; the main film chosen when there is one.
    void ShowListing(const DriveItem& drive, DiscListing&& listing);
    // The item at a list index; null outside the list.
    const ClipItem* ItemAt(int item) const;
    // The title of a list item; null for any other item.
    const DiscTitle* TitleOfItem(int item) const;
    // The path a list item's job reads: a clip's file, or a title's first
    // VOB file.
    std::wstring ItemSourcePath(int item) const;
    // How messages name a list item: the clip's path, or for a title the
    // disc's place and the title ("D: Title 2").
    std::wstring ItemName(int item) const;
    // How messages name the job's source: the clip's path, or for a title
    // the disc's place and the title ("D: Title 2").
    std::wstring SourceName() const;
    // The preview command line of a list item.
    std::wstring PreviewCommand(int item) const;

    // Companion tools.
    bool CheckTools();
    bool CheckToolFingerprint(const std::wstring& fileName, const uint8_t (&expected)[4]);

protected:
    // The run of all titles after the Convert request's checks, into
    // FOutputFolder: the check of room for all its files, and its start.
    void StartRun(const ClipItem& all);

    // Window state, open to derived windows only (the tests' look into it).
    // The drive list's items and the clip list's, item for item.
    std::vector<DriveItem> FDrives;
    std::vector<ClipItem> FItems;
    // Where the listed items come from, as the Read that listed them found
    // it: the drive, folder or image, its root, its label and what tells
    // its disc from another.
    DriveItem FReadDrive;
    std::wstring FDriveRoot;
    std::wstring FDiscLabel;
    DiscIdentity FDiscIdentity;
    std::wstring FAppFolder;
    std::wstring FLastFolder;
    std::wstring FOutputFolder;
    std::wstring FSourceFile;
    std::wstring FOutputFile;
    // The item in FItems being converted; -1 when none.
    int FSourceItem = -1;

    // A device came or went (WM_DEVICECHANGE's event): the drive list is
    // looked up again. False for events that leave the drives alone.
    bool DeviceChanged(WPARAM event);

private:
    std::vector<DriveItem> FindOpticalDrives();
    static DWORD WINAPI DriveSearch(void* form);
    // The drive list rebuilt from the drives found, keeping the folders and
    // images opened and the selection where its item is still there.
    void ShowDrives(std::vector<DriveItem> found);

    void BuildWindow();
    // The choice lists inside the clip box, below the clip list and
    // Preview, in tab order, and the height they add to the box (and so to
    // the window).
    void BuildChoiceLists();
    static const int kChoiceListsHeight;
    // Fills the choice lists from the selected item: a title's choice,
    // editable; all titles' first title's defaults, or nothing for a
    // clip, disabled.
    void ShowChoices();
    void EnableChoiceLists(bool enabled);
    // Adds a folder or image just opened to the drive list, before its last
    // item, and selects it.
    void ShowOpened(const DriveItem& opened);
    // The first checks of "Preview" and "Convert": a clip is selected, the
    // disc is the one read, the clip can be read and is not encrypted.
    // Shows the message of the check that fails.
    bool CheckSelectedClip();
    // Waits for work that waits for the drive, begun on a thread of its
    // own, while the window goes on answering with the busy cursor and the
    // caption in the progress box. Read, Preview and Convert are refused
    // meanwhile; a request to close ends the wait at once, leaves the work
    // to end alone, and closes the window: false then, and the caller stops.
    bool WaitForDiscWork(const std::wstring& caption, const BackgroundWork& work);
    // The name the output file is made from: the clip's path, or for a
    // title the disc label and its number.
    std::wstring OutputNameSource(int item);
    std::wstring TitleNamingSource(const ClipItem& item);
    // What a title item's job takes: the item's choice, or in a run of all
    // titles the title's defaults.
    TitleChoice ChoiceOf(const ClipItem& item) const;
    // The title being converted; null for a clip.
    const DiscTitle* SourceTitle() const;
    // A title as the job's source, as the user chose to take it.
    void DescribeTitleSource(JobDescription& job);
    // The Convert request up to the start of the job.
    void RequestConversion();
    // The run of all titles: each title's job, and the end of a title's
    // job, which starts the next title (true) unless the run is over or
    // there is none.
    void StartRunTitle();
    bool RunTitleFinished(const JobVerdict& verdict);
    // A job has ended and no question is in the way: the run goes on, or
    // Windows is let go and the result shown.
    void JobOver(const JobVerdict& verdict);
    // Preview is offered for the selected item (not for the run of all titles).
    bool PreviewAllowed() const;

    // What the job reports.
    void JobProgress(int percent, double secondsReached) override;
    void JobFinished(const JobVerdict& verdict) override;
    // The result of a job in a box, then the idle look.
    void ReportResult(const JobVerdict& verdict);
    taskbar::TaskbarProgress& Taskbar();

    // Stopping a job: the question, and the end of the session.
    bool AskToStop();
    bool FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    ConverterJob FJob{*this};
    // A Convert request is being handled (its picker or boxes may be open).
    bool FInRequest = false;
    // The stop question is shown.
    bool FQuestionOpen = false;
    // The job ended while the question was shown: its verdict, which waits
    // for the question to go.
    std::unique_ptr<JobVerdict> FDeferredVerdict;
    // A job's result is being shown.
    bool FReporting = false;
    // Windows is ending the session: nothing more is shown.
    bool FSessionEnding = false;
    job::TimeLeftEstimator FTimeLeft;
    std::unique_ptr<taskbar::TaskbarProgress> FTaskbar;
    // The shutdown block and the system kept awake, for as long as a job's
    // converter runs.
    std::unique_ptr<JobRunHold> FRunHold;
    // The choice each item of the Subtitles list stands for, item for item.
    std::vector<int> FSubtitleChoices;
    std::unique_ptr<TitleRun> FRun;
    // Disc work is waited for; the window was asked to close meanwhile.
    bool FDiscBusy = false;
    bool FCloseAfterDiscWork = false;
    // The drive lookups, begun on a worker thread before the window is
    // built, and what they found, taken up by the drive list.
    OwnedHandle FDriveSearch;
    std::vector<DriveItem> FFoundDrives;
    // A lookup after a device change, and another change meanwhile.
    std::unique_ptr<BackgroundWork> FDriveRefresh;
    bool FDrivesChangedMeanwhile = false;
};
