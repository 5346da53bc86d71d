// The main window: its controls, its state and its behaviour. The class is
// split over one source file per subsystem:
//   ConvertUnit.cpp             window, looks, closing, About, home page
//   ConvertUnit.Disc.cpp        drive list and disc clip list
//   ConvertUnit.Conversion.cpp  Convert request, converter runner, monitor
//   ConvertUnit.Tools.cpp       tool check and preview
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Forms.h"
#include "Handles.h"
#include "StringList.h"

// The home page, shown without a scheme and opened with http.
extern const wchar_t kHomePage[];
extern const wchar_t kFfmpegHomePage[];

// Process and thread of the converter started last. The handles stay after
// the process has ended; the thread handle is closed once it has started.
struct TProcessInfo {
    OwnedHandle hProcess;
    OwnedHandle hThread;
    DWORD dwProcessId = 0;
    DWORD dwThreadId = 0;
};

// Where the window meets the system in ways the tests stand in for. Each
// member starts as the real thing.
struct TSystemSeams {
    UINT(WINAPI* GetDriveType)(LPCWSTR) = ::GetDriveTypeW;
    BOOL(WINAPI* GetVolumeInformation)(LPCWSTR, LPWSTR, DWORD, LPDWORD, LPDWORD, LPDWORD, LPWSTR, DWORD) =
        ::GetVolumeInformationW;
    // The output folder picker; answers true with the chosen folder.
    std::function<bool(const std::wstring& title, std::wstring& folder)> BrowseForFolder;
    // The program folder; empty for the folder of the running executable.
    std::wstring AppFolder;
};
extern TSystemSeams SystemSeams;

// The tool check's expected bytes at the four places of each tool file, as
// the delivered builds hold them.
extern const uint8_t (&kConverterFingerprint)[4];
extern const uint8_t (&kPlayerFingerprint)[4];

// The size text of a clip: bytes, KB or MB (decimal units) with two
// decimals and the given separator, or the user's own.
std::wstring FormatFileSize(uint64_t size, wchar_t decimalSeparator);
std::wstring FormatFileSize(uint64_t size);

// The shell's folder picker rooted at the machine's drives, opening on the
// given folder. True when a folder with a file-system path was chosen.
bool BrowseForFolder(const std::wstring& title, std::wstring& folder);
int CALLBACK BrowseCallback(HWND wnd, UINT msg, LPARAM param, LPARAM data);

class TConvertForm : public TForm {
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
    TRadioGroup FormatRadioGroup;
    TGroupBox ProgressGroupBox;
    TProgressBar ProgressBar;
    TLabel WWWLabel;
    TButton ConvertButton;
    TButton CloseButton;
    TTimer Timer;

    // Event handlers.
    void FormCreate(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void CloseButtonClick(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void AboutLabelClick(TObject* Sender);
    void WWWLabelClick(TObject* Sender);
    void OpenButtonClick(TObject* Sender);
    void PreviewButtonClick(TObject* Sender);
    void ConvertButtonClick(TObject* Sender);
    void TimerTimer(TObject* Sender);

    // Looks.
    void SetControlsEnabled(bool Enabled);

    // Disc discovery.
    void ListOpticalDrives(TStrings& Items);
    std::wstring GetVolumeLabel(const std::wstring& Root);
    bool IsDiscPresent(const std::wstring& Root);

    // Conversion.
    std::wstring MakeOutputFileName();
    void StartEncoder();
    std::wstring ReadPipeText(HANDLE Pipe);

    // Companion tools.
    bool CheckTools();
    bool CheckToolFingerprint(const std::wstring& FileName, const uint8_t (&Expected)[4]);

    // Window state.
    std::unique_ptr<TStringList> FDriveRoots;
    std::unique_ptr<TStringList> FClipPaths;
    std::wstring FDriveRoot;
    std::wstring FAppFolder;
    std::wstring FLastFolder;
    std::wstring FOutputFolder;
    std::wstring FSourceFile;
    std::wstring FOutputFile;
    OwnedHandle FOutRead;
    OwnedHandle FInRead;
    OwnedHandle FOutWrite;
    OwnedHandle FInWrite;
    int32_t FReadBufferSize = 0;
    SECURITY_ATTRIBUTES FPipeSecurity{};
    TProcessInfo FProcessInfo;
    bool FInTimer = false;
    int32_t FPhase = 0;
    std::wstring FSourceBitrate;
    uint32_t FDurationSeconds = 0;
    std::unique_ptr<TStringList> FProbeLog;
    // Job object that ends the converter should Korvane itself end.
    OwnedHandle FJob;

private:
    void BuildWindow();
    // The first checks of "Preview" and "Convert": a clip is selected and
    // its file is there. Shows the message of the check that fails.
    bool CheckSelectedClip();
    // The converter has ended: close its pass now rather than at the next
    // ticks of the timer.
    void ConverterEnded(DWORD ProcessId);
    void ForgetConverter();
};
