// The main window: its controls, its state and its behaviour. The class is
// split over one source file per subsystem:
//   ConvertUnit.cpp             window, looks, closing, About, home page
//   ConvertUnit.Disc.cpp        drive list and disc clip list
//   ConvertUnit.Drives.cpp      the drive list following drives that come and go
//   ConvertUnit.Conversion.cpp  Convert request and what the conversion reports
//   ConvertUnit.Stop.cpp        the stop question and the system's messages
//   ConvertUnit.Titles.cpp      the clip list's items, and Preview
//   ConvertUnit.Choices.cpp     the lists of what to take from a title
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BackgroundWork.h"
#include "Conversion.h"
#include "ConvertRequest.h"
#include "DiscListing.h"
#include "Forms.h"
#include "Handle.h"
#include "Settings.h"
#include "SourceChecks.h"
#include "Taskbar.h"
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
    // The settings file; empty for the user's (SettingsFilePath).
    std::wstring SettingsFile;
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

// The main window. It shows and asks; what is converted and how is the
// engine's (Conversion.h), which the window starts with the request frozen
// when Convert was pressed, polls from its timer and hears back from.
class TConvertForm : public TForm, private ConversionHost {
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
    // The constant-quality rows' quality: after its label, under the formats.
    TStaticText QualityLabel;
    TComboBox QualityComboBox;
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

    // The conversion under way, and its job; busy while a converter runs.
    Conversion& Converting() { return FConversion; }
    const Conversion& Converting() const { return FConversion; }
    ConverterJob& Job() { return FConversion.Job(); }
    const ConverterJob& Job() const { return FConversion.Job(); }
    // The question "Stop converting ...?" is on the screen.
    bool QuestionOpen() const { return FQuestionOpen; }
    // The run of all titles under way; null outside one.
    const TitleRun* Run() const { return FConversion.Run(); }

    // The clip list after a Read: its items, the one chosen for the user
    // selected.
    void ShowListing(DiscListing&& listing);
    // The item at a list index; null outside the list.
    const ListItem* ItemAt(int item) const;
    // The title of a list item; null for any other item.
    const DiscTitle* TitleOfItem(int item) const;
    // The preview command line of a list item.
    std::wstring PreviewCommand(int item) const;

protected:
    // What Preview and Convert freeze of the window: the disc read, a copy
    // of the list item (with its choices), the chosen format, the program
    // folder and the output folder given. False when there is no such item.
    bool FreezeRequest(int item, const std::wstring& outputFolder, ConvertRequest& request) const;
    // A request whose checks have passed: the conversion starts (a run's
    // refused titles given), or the box says why not.
    void StartConversion(const ConvertRequest& request,
                         const std::vector<std::pair<size_t, std::wstring>>& refused = {});

    // Window state, open to derived windows only (the tests' look into it).
    // The drive list's items and the clip list's, item for item.
    std::vector<DriveItem> FDrives;
    std::vector<ListItem> FItems;
    // Where the listed items come from, as the Read that listed them found it.
    DiscSource FDisc;
    std::wstring FAppFolder;
    // What Korvane remembers, and where.
    Settings FSettings;
    std::wstring FSettingsFile;
    std::wstring FLastFolder;
    std::wstring FOutputFolder;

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
    // The Quality list is open for the rows of constant quality alone.
    void EnableQualityList();
    void QualityComboBoxChange(TObject* sender);
    // The languages the user chose on purpose in the Audio or Subtitles
    // list, remembered.
    void RememberChoice(TObject* sender, const DiscTitle& title, const TitleChoice& choice);
    static const int kChoiceListsHeight;
    // The fourth row of the formats, and the line of the Quality list.
    static constexpr int kFormatRowHeight = 40;
    static constexpr int kQualityRowHeight = 36;
    // Fills the choice lists from the selected item: a title's choice,
    // editable; all titles' first title's defaults, or nothing for a
    // clip, disabled.
    void ShowChoices();
    void EnableChoiceLists(bool enabled);
    // Adds a folder or image just opened to the drive list, before its last
    // item, and selects it.
    void ShowOpened(const DriveItem& opened);
    // The request for the selected item, and its first checks: an item is
    // selected ("Please select one DVD video clip."), then, off the
    // window's thread, the disc is the one read and the item can be read
    // and is not encrypted. Shows the message of the check that fails.
    bool FreezeAndCheck(ConvertRequest& request, SourceCheck& check);
    // Waits for work that waits for the drive, begun on a thread of its
    // own, while the window goes on answering with the busy cursor and the
    // caption in the progress box. Read, Preview and Convert are refused
    // meanwhile; a request to close ends the wait at once, leaves the work
    // to end alone, and closes the window: false then, and the caller stops.
    bool WaitForDiscWork(const std::wstring& caption, const BackgroundWork& work);
    // The Convert request up to the start of the conversion.
    void RequestConversion();
    // Preview is offered for the selected item (not for the run of all titles).
    bool PreviewAllowed() const;
    // A message of the engine's in a box.
    void ShowMessage(const Message& message);

    // What the conversion reports.
    void ConversionNamed(const ConversionProgress& progress) override;
    bool DeleteLeftover(const std::wstring& path) override;
    void ConversionStarting(const ConversionProgress& progress) override;
    void ConversionProgressed(const ConversionProgress& progress) override;
    void ConversionFinished(const ConversionResult& result) override;
    // The result of a conversion in a box, then the idle look.
    void ReportResult(const ConversionResult& result);
    taskbar::TaskbarProgress& Taskbar();

    // Stopping a conversion: the question, and the end of the session.
    bool AskToStop();
    bool FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    Conversion FConversion{*this};
    // A Convert request is being handled (its picker or boxes may be open).
    bool FInRequest = false;
    // The stop question is shown.
    bool FQuestionOpen = false;
    // The conversion ended while the question was shown: its result, which
    // waits for the question to go.
    std::unique_ptr<ConversionResult> FDeferredResult;
    // A result is being shown.
    bool FReporting = false;
    // Windows is ending the session: nothing more is shown.
    bool FSessionEnding = false;
    std::unique_ptr<taskbar::TaskbarProgress> FTaskbar;
    // The choice each item of the Subtitles list stands for, item for item.
    std::vector<int> FSubtitleChoices;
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
