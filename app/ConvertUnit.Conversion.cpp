// Conversion: the Convert request, the converter runner and its monitor.
#include <shlobj.h>

#include <vector>

#include "ConvertRoutines.h"
#include "ConvertUnit.h"

namespace {

// Bytes asked for as the output pipe's buffer: room for everything a chatty
// converter prints between two ticks, so it never waits on a full pipe.
constexpr DWORD kOutputPipeBuffer = 1 << 20;
// One drain reads at most this much, so that a converter that prints faster
// than the window reads cannot hold the window in a single tick.
constexpr size_t kMostPerDrain = 8u << 20;

struct ItemIdList {
    ITEMIDLIST* pidl = nullptr;
    ~ItemIdList() {
        if (pidl) ::CoTaskMemFree(pidl);
    }
};

// Clears the timer's re-entry flag on every way out of a tick.
struct InTimerScope {
    explicit InTimerScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~InTimerScope() { flag_ = false; }
    InTimerScope(const InTimerScope&) = delete;
    InTimerScope& operator=(const InTimerScope&) = delete;
    bool& flag_;
};

// The probe log as the converter wrote it, its chunks joined as they came.
std::wstring JoinedText(const TStringList& log) {
    std::wstring text;
    for (int i = 0; i < log.Count(); ++i) text += log.Get(i);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// The folder picker.

int CALLBACK BrowseCallback(HWND wnd, UINT msg, LPARAM, LPARAM data) {
    if (msg == BFFM_INITIALIZED) ::SendMessageW(wnd, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

bool BrowseForFolder(const std::wstring& title, std::wstring& folder) {
    ItemIdList root;
    ::SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &root.pidl);

    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = ::GetActiveWindow();
    info.pidlRoot = root.pidl;
    info.pszDisplayName = displayName;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    info.lpfn = &BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(folder.c_str());

    ItemIdList chosen;
    chosen.pidl = ::SHBrowseForFolderW(&info);
    if (!chosen.pidl) return false;
    wchar_t path[MAX_PATH] = {};
    if (!::SHGetPathFromIDListW(chosen.pidl, path)) return false;
    folder = path;
    return true;
}

// ---------------------------------------------------------------------------
// The Convert request.

void TConvertForm::ConvertButtonClick(TObject*) {
    if (!CheckSelectedClip()) return;
    const int clip = VideoComboBox.ItemIndex();
    const std::wstring title = L"Please select a output folder";
    const bool chosen = SystemSeams.BrowseForFolder ? SystemSeams.BrowseForFolder(title, FLastFolder)
                                                    : BrowseForFolder(title, FLastFolder);
    if (!chosen) {
        ShowMessageBox(Handle(), L"Please select one output folder.", L"Information", MB_OK | MB_ICONINFORMATION);
        return;
    }
    FOutputFolder = FLastFolder;
    if (FOutputFolder.empty()) return;
    if (!DirectoryExists(FOutputFolder)) {
        ShowMessageBox(Handle(), L"Directory \"" + FOutputFolder + L"\" don't exists.", L"ERROR",
                       MB_OK | MB_ICONERROR);
        return;
    }
    if (!CheckTools()) {
        ShowMessageBox(Handle(), L"The codec error.", L"ERROR", MB_OK | MB_ICONERROR);
        return;
    }

    FSourceFile = FClipPaths->Get(clip);
    FOutputFile = MakeOutputFileName();
    FPhase = 1;
    FSourceBitrate.clear();
    FDurationSeconds = 0;
    FProbeLog->Clear();
    if (FOutputFile.empty()) return;
    ProgressGroupBox.SetCaption(L"Convert to \"" + FOutputFile + L"\" ...");
    StartEncoder();
}

std::wstring TConvertForm::MakeOutputFileName() {
    const int format = FormatRadioGroup.ItemIndex();
    if (format < 0 || format >= OutputFormatCount) {
        ShowMessage(L"Please select output video format.");
        return {};
    }
    const std::wstring clip = FClipPaths->Get(VideoComboBox.ItemIndex());
    FOutputFolder = NormalizeOutputFolder(FOutputFolder);
    return FirstFreeOutputPath(FOutputFolder, clip, OutputFormats[format].Suffix);
}

// ---------------------------------------------------------------------------
// The converter runner.

void TConvertForm::StartEncoder() {
    Application.ProcessMessages();
    if (FSourceFile.empty() || !FileExists(FSourceFile) || FOutputFile.empty()) return;

    std::wstring command;
    if (FPhase == 1) {
        command = ProbeCommand(FAppFolder, FSourceFile);
    } else if (FPhase == 2) {
        command = EncodeCommand(FormatRadioGroup.ItemIndex(), FAppFolder, FSourceFile, FOutputFile, FSourceBitrate);
    }

    ProgressBar.SetPosition(0);

    if (FProcessInfo.hProcess) {
        DWORD code = 0;
        if (::GetExitCodeProcess(FProcessInfo.hProcess.get(), &code) && code == STILL_ACTIVE) {
            ::TerminateProcess(FProcessInfo.hProcess.get(), 0);
        }
    }

    if (ConvertButton.Enabled()) {
        SetControlsEnabled(false);
        Application.ProcessMessages();
    }

    FPipeSecurity = SECURITY_ATTRIBUTES{};
    FPipeSecurity.nLength = sizeof(FPipeSecurity);
    FPipeSecurity.lpSecurityDescriptor = nullptr;
    FPipeSecurity.bInheritHandle = TRUE;
    // New pipes; put() closes those of the pass before.
    ::CreatePipe(FOutRead.put(), FOutWrite.put(), &FPipeSecurity, kOutputPipeBuffer);
    ::CreatePipe(FInRead.put(), FInWrite.put(), &FPipeSecurity, 0);
    // Only the converter's own ends go to the converter.
    if (FOutRead) ::SetHandleInformation(FOutRead.get(), HANDLE_FLAG_INHERIT, 0);
    if (FInWrite) ::SetHandleInformation(FInWrite.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = FInRead.get();
    startup.hStdOutput = FOutWrite.get();
    startup.hStdError = FOutWrite.get();

    // A job object ends the converter should Korvane itself be ended.
    if (!FJob) {
        FJob.reset(::CreateJobObjectW(nullptr, nullptr));
        if (FJob) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            if (!::SetInformationJobObject(FJob.get(), JobObjectExtendedLimitInformation, &limits,
                                           sizeof(limits))) {
                FJob.reset();
            }
        }
    }

    ::SetLastError(0);
    std::vector<wchar_t> buffer(command.begin(), command.end());
    buffer.push_back(L'\0');
    PROCESS_INFORMATION started{};
    const BOOL ok = !command.empty() &&
                    ::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, TRUE,
                                     NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED, nullptr, nullptr, &startup, &started);

    // The converter holds its own copies of its ends now.
    FOutWrite.reset();
    FInRead.reset();

    if (ok) {
        OwnedHandle thread(started.hThread);
        if (FJob) ::AssignProcessToJobObject(FJob.get(), started.hProcess);
        ::ResumeThread(started.hThread);
        ForgetConverter();
        FProcessInfo.hProcess.reset(started.hProcess);
        FProcessInfo.hThread.reset();
        FProcessInfo.dwProcessId = started.dwProcessId;
        FProcessInfo.dwThreadId = started.dwThreadId;
        Timer.SetEnabled(true);
        const DWORD processId = started.dwProcessId;
        Application.WatchHandle(FProcessInfo.hProcess.get(), [this, processId] { ConverterEnded(processId); });
        return;
    }

    // A failed start leaves the converter started last in FProcessInfo, so
    // a running job's next tick ends it quietly.
    FOutRead.reset();
    FInWrite.reset();
    if (!ConvertButton.Enabled()) SetControlsEnabled(true);
    ShowMessageBox(Handle(), L"Can't start to codec video.", L"ERROR", MB_OK | MB_ICONERROR);
}

void TConvertForm::ForgetConverter() {
    if (FProcessInfo.hProcess) Application.UnwatchHandle(FProcessInfo.hProcess.get());
}

void TConvertForm::ConverterEnded(DWORD ProcessId) {
    // Once the converter has ended, all it printed waits in the pipe: one
    // tick reads it, the next finds the pipe empty and closes the pass.
    for (int tick = 0; tick < 3; ++tick) {
        if (!Timer.Enabled() || FInTimer || FProcessInfo.dwProcessId != ProcessId) return;
        TimerTimer(this);
    }
}

// ---------------------------------------------------------------------------
// The output monitor.

std::wstring TConvertForm::ReadPipeText(HANDLE Pipe) {
    std::wstring text;
    if (!Pipe) return text;
    std::vector<char> buffer(static_cast<size_t>(FReadBufferSize) + 1);
    size_t total = 0;
    for (;;) {
        DWORD waiting = 0;
        if (!::PeekNamedPipe(Pipe, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) break;
        DWORD read = 0;
        if (!::ReadFile(Pipe, buffer.data(), static_cast<DWORD>(FReadBufferSize), &read, nullptr) || read == 0) {
            break;
        }
        text += DecodeConsoleText(buffer.data(), read);
        total += read;
        if (total >= kMostPerDrain) break;
    }
    return text;
}

void TConvertForm::TimerTimer(TObject*) {
    if (FPhase == 0 || FInTimer) return;
    InTimerScope busy(FInTimer);
    Application.ProcessMessages();

    const std::wstring chunk = ReadPipeText(FOutRead.get());
    if (chunk.empty()) {
        if (!FProcessInfo.hProcess) return;
        DWORD exitCode = 0;
        const bool codeKnown = ::GetExitCodeProcess(FProcessInfo.hProcess.get(), &exitCode) != FALSE;
        if (!codeKnown) exitCode = 0;
        if (exitCode == STILL_ACTIVE) return;

        if (FPhase == 1) {
            ::TerminateProcess(FProcessInfo.hProcess.get(), 0);
            FPhase = 2;
            StartEncoder();
            return;
        }

        // The encode pass has ended.
        Timer.SetEnabled(false);
        ::TerminateProcess(FProcessInfo.hProcess.get(), 0);
        FOutRead.reset();
        FInWrite.reset();
        if (!ConvertButton.Enabled() && FOutputFile.empty()) {
            SetControlsEnabled(true);
            return;
        }
        if (ConvertButton.Enabled()) {
            // The encode pass never started; its failure was reported.
            FOutputFile.clear();
            return;
        }
        // An empty file, or what a failed converter left, is no result.
        if (FileExists(FOutputFile) && (FileSizeOf(FOutputFile) == 0 || (codeKnown && exitCode != 0))) {
            ::DeleteFileW(FOutputFile.c_str());
        }
        if (!FileExists(FOutputFile)) {
            ShowMessageBox(Handle(), L"Can't decode \"" + FSourceFile + L"\".", L"ERROR", MB_OK | MB_ICONERROR);
        } else {
            ProgressBar.SetPosition(ProgressBar.Max());
            ShowMessageBox(Handle(), L"Success saving as \"" + FOutputFile + L"\".", L"INFORMATION",
                           MB_OK | MB_ICONINFORMATION);
        }
        ProgressBar.SetPosition(0);
        Application.ProcessMessages();
        FOutputFile.clear();
        SetControlsEnabled(true);
        return;
    }

    if (ConvertButton.Enabled()) {
        SetControlsEnabled(false);
        Application.ProcessMessages();
    }

    if (FPhase == 1 && FDurationSeconds == 0) {
        FProbeLog->Add(chunk);
        const std::wstring log = JoinedText(*FProbeLog);
        std::wstring value;
        if (CutValue(log, L"Duration:", L",", value) && !value.empty()) {
            const unsigned seconds = ReadDurationSeconds(value);
            if (seconds != 0) FDurationSeconds = seconds;
        }
        if (FSourceBitrate.empty() && CutValue(log, L"bitrate:", L"kb/s", value) && ReadWholeNumber(value) > 0) {
            FSourceBitrate = value;
        }
    } else if (FPhase == 2 && FDurationSeconds != 0) {
        std::wstring value;
        if (!CutValue(chunk, L"time=", L"bitrate=", value)) return;
        const int percent = ProgressPercent(ReadTimeReached(value), FDurationSeconds, ProgressBar.Max());
        if (percent >= ProgressBar.Min() && percent <= ProgressBar.Max()) {
            ProgressBar.SetPosition(percent);
            Application.ProcessMessages();
        }
    }
}
