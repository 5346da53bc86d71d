// Small helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

// A Unix path of the build tree as Wine shows it (Z: maps to /).
inline std::wstring WinePath(const std::string& unixPath) {
    std::wstring path = L"Z:";
    for (char c : unixPath) path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return path;
}

inline std::wstring BinDir() { return WinePath(KORVANE_BIN_DIR) + L"\\"; }
inline std::wstring TestToolsDir() { return WinePath(KORVANE_TESTTOOLS_DIR) + L"\\"; }
inline std::wstring FixturesDir() { return WinePath(std::string(KORVANE_SOURCE_DIR) + "/build/fixtures") + L"\\"; }
// A test disc made by scripts/make-discs.sh, and a file of its VIDEO_TS.
inline std::wstring DiscPath(const std::string& name) {
    return WinePath(std::string(KORVANE_SOURCE_DIR) + "/build/discs/" + name);
}
// The folder the test prefix shows as the disc in G:, the one the tests
// rewrite (no trailing backslash).
inline std::wstring TestDiscFolder() { return WinePath(std::string(KORVANE_SOURCE_DIR) + "/build/testdrives/disc"); }
inline std::wstring VobPath(const std::string& disc, const std::string& file) {
    std::wstring path = DiscPath(disc) + L"\\VIDEO_TS\\";
    for (char c : file) path += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return path;
}

#include <memory>
#include <vector>
#include <cstdint>

#include "ConvertUnit.h"
#include "Files.h"
#include "ToolCheck.h"
#include "Forms.h"
#include "Processes.h"

// The frequency of a tone in 16-bit little-endian samples of one channel,
// from its sign changes.
inline double ToneFrequency(const std::string& samples, int sampleRate) {
    const size_t count = samples.size() / 2;
    if (count < 2) return 0;
    auto sample = [&](size_t i) {
        return static_cast<int16_t>(static_cast<uint8_t>(samples[2 * i]) | static_cast<uint8_t>(samples[2 * i + 1]) << 8);
    };
    int crossings = 0;
    for (size_t i = 1; i < count; ++i) {
        if ((sample(i - 1) < 0) != (sample(i) < 0)) ++crossings;
    }
    return crossings / 2.0 / (static_cast<double>(count) / sampleRate);
}

// The main window with its state open to the tests.
class TestConvertForm : public TConvertForm {
public:
    using TConvertForm::FAppFolder;
    using TConvertForm::FDisc;
    using TConvertForm::FDrives;
    using TConvertForm::FItems;
    using TConvertForm::FLastFolder;
    using TConvertForm::FOutputFolder;
    using TConvertForm::FreezeRequest;
    using TConvertForm::StartConversion;

    // The request Convert makes of a list item in the chosen format into the
    // folder, as it stands once its checks have passed.
    ConvertRequest RequestFor(int item, const std::wstring& folder) const {
        ConvertRequest request;
        EXPECT_TRUE(FreezeRequest(item, folder, request)) << "no item " << item;
        return request;
    }
    // Starts converting the item as the Convert request does after its checks.
    void StartConverting(int item, const std::wstring& folder) {
        VideoComboBox.SetItemIndex(item);
        StartConversion(RequestFor(item, folder));
    }
    // Starts converting a clip file into the output file, in the chosen format.
    void StartClipJob(const std::wstring& clip, const std::wstring& output) {
        ConvertRequest request;
        request.item = ClipItem{clip, 0};
        request.formatIndex = FormatRadioGroup.ItemIndex();
        request.outputFolder = FolderOf(output);
        request.outputFile = output;
        request.appFolder = FAppFolder;
        StartConversion(request);
    }
    // The file the conversion at hand goes to; empty outside one.
    const std::wstring& OutputFile() const { return Converting().OutputFile(); }
    // The item at an index as its kind, asked with std::get_if.
    const ClipItem& ClipAt(int item) const { return *ClipOf(FItems.at(static_cast<size_t>(item))); }
    TitleItem& TitleItemAt(int item) { return *std::get_if<TitleItem>(&FItems.at(static_cast<size_t>(item))); }
};

// Selects the drive of the given root ("G:") in the window's drive list;
// false when the list has no such drive.
inline bool SelectDrive(TestConvertForm& form, const std::wstring& root) {
    for (size_t i = 0; i < form.FDrives.size(); ++i) {
        if (form.FDrives[i].root == root) {
            form.DVDComboBox.SetItemIndex(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

// A message box as the window showed it.
struct ShownBox {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT flags;
};

// Records every message box instead of showing it; an optional action runs
// while the box is "open" (a modal box pumps messages of its own).
class MessageBoxRecorder {
public:
    MessageBoxRecorder() {
        SetMessageBoxHook([this](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
            boxes.push_back({owner, text, caption, flags});
            if (whileOpen) whileOpen();
            return answer ? answer(boxes.back()) : IDOK;
        });
    }
    ~MessageBoxRecorder() { SetMessageBoxHook(nullptr); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<ShownBox> boxes;
    std::function<void()> whileOpen;
    // The button pressed; IDOK when empty.
    std::function<int(const ShownBox&)> answer;
};

// Puts the system seams back as they were when a test ends.
class SeamsGuard {
public:
    SeamsGuard() : saved_(SystemSeams), savedPpi_(Screen.PixelsPerInch) {}
    ~SeamsGuard() {
        SystemSeams = saved_;
        Screen.PixelsPerInch = savedPpi_;
        SetShellOpenHook(nullptr);
        if (Screen.Cursor() != crDefault) Screen.SetCursor(crDefault);
    }
    SeamsGuard(const SeamsGuard&) = delete;
    SeamsGuard& operator=(const SeamsGuard&) = delete;

private:
    SystemSeamSet saved_;
    int savedPpi_;
};

// Lets the window handle what waits for it.
inline void Pump() { Application.ProcessMessages(); }

// Removes a folder (no trailing backslash) with everything in it.
inline void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    FindHandle search(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (search) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(search.Get(), &entry));
    }
    search.Reset();
    ::RemoveDirectoryW(folder.c_str());
}

// A fresh folder in the temporary folder, removed with what it holds.
class TempFolder {
public:
    // A folder of its own: process ids come round again, and a folder an
    // earlier test process could not remove (a child still held a file)
    // is passed over rather than shared.
    TempFolder() {
        static int counter = 0;
        wchar_t base[MAX_PATH + 1] = {};
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
        do {
            path_ = std::wstring(base, length) + L"korvane-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(++counter) + L"\\";
        } while (!::CreateDirectoryW(path_.c_str(), nullptr) && ::GetLastError() == ERROR_ALREADY_EXISTS);
    }
    ~TempFolder() { RemoveTree(path_.substr(0, path_.size() - 1)); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Ends with a backslash.
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};

inline bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    OwnedHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// Copies the VIDEO_TS files of a disc of make-discs.sh into a new VIDEO_TS
// folder in the given folder (no trailing backslash); false when the disc
// is not there or a copy fails.
inline bool CopyDisc(const std::string& name, const std::wstring& folder) {
    RemoveTree(folder + L"\\VIDEO_TS");
    if (!::CreateDirectoryW((folder + L"\\VIDEO_TS").c_str(), nullptr)) return false;
    const std::wstring from = DiscPath(name) + L"\\VIDEO_TS\\";
    WIN32_FIND_DATAW entry;
    FindHandle search(::FindFirstFileW((from + L"*").c_str(), &entry));
    if (!search) return false;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!::CopyFileW((from + entry.cFileName).c_str(), (folder + L"\\VIDEO_TS\\" + entry.cFileName).c_str(),
                         FALSE)) {
            return false;
        }
    } while (::FindNextFileW(search.Get(), &entry));
    return true;
}

// Puts a disc of make-discs.sh into G:.
inline void InsertDisc(const std::string& name) {
    if (!CopyDisc(name, TestDiscFolder())) ADD_FAILURE() << "cannot copy " << name << ": run scripts/make-discs.sh";
}

// The stand-in converter (the fakeconv test tool) as the tests build it.
inline std::wstring StandInTool() { return TestToolsDir() + L"fakeconv.exe"; }
// Puts the stand-in into a program folder (ending with a backslash) under
// the name of the program it poses as.
inline bool InstallStandIn(const std::wstring& folder, const std::wstring& name = L"ffmpeg.exe") {
    return ::CopyFileW(StandInTool().c_str(), (folder + name).c_str(), FALSE) != FALSE;
}
// The stand-in as ffmpeg.exe carrying the delivered converter's fingerprint,
// and the delivered player beside it: a program folder that passes the
// tool check of Convert. (The stand-in's headers fill its first 4096 bytes,
// so that the fingerprint's places are free.)
inline bool InstallCheckedStandIn(const std::wstring& folder) {
    std::string bytes = ReadBytes(StandInTool());
    if (bytes.size() <= 2048) return false;
    const size_t places[] = {1124, 1134, 1144, 1154};
    for (int i = 0; i < 4; ++i) bytes[places[i]] = static_cast<char>(kConverterFingerprint[i]);
    return WriteBytes(folder + L"ffmpeg.exe", bytes) &&
           ::CopyFileW((BinDir() + L"ffplay.exe").c_str(), (folder + L"ffplay.exe").c_str(), FALSE) &&
           CheckTools(folder);
}
// The script the stand-in in that folder follows.
inline bool WriteStandInScript(const std::wstring& folder, const std::string& text) {
    return WriteBytes(folder + L"fakeconv.txt", text);
}
