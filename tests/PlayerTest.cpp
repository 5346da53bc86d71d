// The player (ffplay.exe) itself, started on the fixture clips the way
// Korvane starts it.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Handle.h"
#include "PlayerRoutines.h"
#include "TestSupport.h"
#include "Text.h"

using namespace player;

namespace {

// ---------------------------------------------------------------------------
// The program under Wine.

// A player process; killed at scope exit if it still runs.
class PlayerProcess {
public:
    // Started exactly as Korvane starts it: a hidden show state meant for a
    // console, start-up feedback, no inherited handles.
    PlayerProcess(const std::wstring& exe, const std::wstring& clip) {
        LaunchOptions options;
        options.startupFeedback = true;
        Start(exe, clip, options);
    }

    // Started with its stderr going into a file.
    PlayerProcess(const std::wstring& exe, const std::wstring& clip, HANDLE stderrFile) {
        LaunchOptions options;
        options.errors = ChildStream::kFile;
        options.errorsFile = stderrFile;
        Start(exe, clip, options);
    }

    ~PlayerProcess() {
        if (process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.Get(), 99);
            WaitForSingleObject(process_.Get(), 5000);
        }
    }

    bool Started() const { return static_cast<bool>(process_); }
    DWORD Pid() const { return pid_; }
    HANDLE Handle() const { return process_.Get(); }
    bool Running() const { return WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT; }

    // Its exit code once it has ended; nothing if it still runs after `ms`.
    std::optional<DWORD> WaitForExit(DWORD ms) const {
        if (WaitForSingleObject(process_.Get(), ms) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(process_.Get(), &code);
        return code;
    }

private:
    void Start(const std::wstring& exe, const std::wstring& clip, const LaunchOptions& options) {
        ChildProcess child = StartChild(QuoteArgument(exe) + L" " + QuoteArgument(clip), options);
        process_ = std::move(child.process);
        pid_ = child.processId;
    }

    OwnedHandle process_;
    DWORD pid_ = 0;
};

struct WindowSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK MatchVisibleWindow(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != s->pid || !IsWindowVisible(window)) return TRUE;
    s->found = window;
    return FALSE;
}

HWND VisibleWindowOf(DWORD pid) {
    WindowSearch search{pid, nullptr};
    EnumWindows(MatchVisibleWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForWindow(const PlayerProcess& player, DWORD ms) {
    for (DWORD waited = 0; waited < ms && player.Running(); waited += 100) {
        if (HWND window = VisibleWindowOf(player.Pid())) return window;
        Sleep(100);
    }
    return nullptr;
}

struct Child {
    DWORD pid;
    std::wstring name;
};

// The running processes whose parent is the given one, but for Wine's
// desktop process: when the desktop has ended with the last program that
// showed a window, Wine starts it again (explorer.exe) from the next
// program that shows one, which may be the player.
std::vector<Child> ChildrenOf(DWORD pid) {
    std::vector<Child> children;
    OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return children;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry))
        if (entry.th32ParentProcessID == pid && entry.th32ProcessID != pid &&
            ::lstrcmpiW(entry.szExeFile, L"explorer.exe") != 0)
            children.push_back({entry.th32ProcessID, entry.szExeFile});
    return children;
}

// The window's client area as 32-bit pixels, as it is on the screen.
std::vector<uint32_t> CaptureClient(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::vector<uint32_t> pixels;
    if (client.right <= 0 || client.bottom <= 0) return pixels;
    WindowDC screen;
    MemoryDC memory(CreateCompatibleDC(screen.Get()));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = client.right;
    bi.bmiHeader.biHeight = -client.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    BitmapHandle bitmap(CreateDIBSection(screen.Get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (memory.Get() && bitmap) {
        SelectObjectScope select(memory.Get(), bitmap.Get());
        if (BitBlt(memory.Get(), 0, 0, client.right, client.bottom, screen.Get(), origin.x, origin.y, SRCCOPY)) {
            GdiFlush();
            const uint32_t* p = static_cast<const uint32_t*>(bits);
            pixels.assign(p, p + static_cast<size_t>(client.right) * client.bottom);
        }
    }
    return pixels;
}

size_t LitPixels(const std::vector<uint32_t>& pixels) {
    size_t n = 0;
    for (uint32_t p : pixels) n += (p & 0xFFFFFF) != 0;
    return n;
}

size_t ChangedPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
    return n;
}

std::wstring WindowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

enum class Ending { EscapeKey, QKey, CloseWindow, Kill };

// Plays each fixture clip as Korvane would: the window shows up in spite of
// SW_HIDE, titled with the clip, at the clip's aspect ratio, with a moving
// picture decoded by the player itself, which starts no other program (a
// copy alone in a folder plays too); it goes away as told.
TEST(Player, PlaysClipInItsWindowWithoutStartingAnyProgram) {
    TempFolder folder;
    const std::wstring lonePlayer = folder.Path() + L"ffplay.exe";  // nothing beside it
    ASSERT_TRUE(CopyFileW((BinDir() + L"ffplay.exe").c_str(), lonePlayer.c_str(), FALSE));
    struct Case {
        const wchar_t* clip;
        Ratio aspect;
        Ending ending;
        std::wstring player = BinDir() + L"ffplay.exe";
    } cases[] = {
        {L"sample-16x9.vob", {16, 9}, Ending::EscapeKey},
        {L"silent-4x3.vob", {4, 3}, Ending::CloseWindow},  // no sound: paced by the system clock
        {L"sample-4x3.vob", {4, 3}, Ending::QKey, lonePlayer},
        {L"sample-16x9.vob", {16, 9}, Ending::Kill},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clip, c.clip + wcslen(c.clip)));
        PlayerProcess player(c.player, FixturesDir() + c.clip);
        ASSERT_TRUE(player.Started());
        HWND window = WaitForWindow(player, 20000);
        ASSERT_NE(window, nullptr) << "no visible window";

        EXPECT_NE(WindowText(window).find(c.clip), std::wstring::npos) << "title lacks the clip's name";
        RECT client{};
        GetClientRect(window, &client);
        ASSERT_GT(client.bottom, 0);
        EXPECT_NEAR(static_cast<double>(client.right) / client.bottom, c.aspect.Value(), c.aspect.Value() * 0.02);

        // A picture that changes again and again. A still one would change
        // once at most: from what was on the screen before to its frame.
        int changes = 0;
        std::vector<uint32_t> previous = CaptureClient(window);
        for (int i = 0; i < 60 && changes < 3; ++i) {
            Sleep(250);
            std::vector<uint32_t> now = CaptureClient(window);
            if (LitPixels(now) > now.size() / 2 && ChangedPixels(previous, now) > now.size() / 200) ++changes;
            previous = std::move(now);
        }
        EXPECT_GE(changes, 3) << "the picture does not move";

        for (const Child& child : ChildrenOf(player.Pid())) ADD_FAILURE() << "started " << ToUtf8(child.name);

        switch (c.ending) {
        case Ending::EscapeKey:
            PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
            break;
        case Ending::QKey:
            PostMessageW(window, WM_KEYDOWN, 'Q', 0);
            break;
        case Ending::CloseWindow:
            PostMessageW(window, WM_CLOSE, 0, 0);
            break;
        case Ending::Kill:
            TerminateProcess(player.Handle(), 7);
            break;
        }
        std::optional<DWORD> code = player.WaitForExit(15000);
        ASSERT_TRUE(code) << "still running";
        EXPECT_EQ(*code, c.ending == Ending::Kill ? 7u : 0u);
    }
}

// Sets an environment variable for the processes started in its scope.
class EnvironmentScope {
public:
    EnvironmentScope(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t old[1024];
        DWORD n = GetEnvironmentVariableW(name, old, 1024);
        if (n > 0 && n < 1024) old_ = std::wstring(old, n);
        SetEnvironmentVariableW(name, value);
    }
    ~EnvironmentScope() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    const wchar_t* name_;
    std::optional<std::wstring> old_;
};

// A clip that cannot be played: a message naming the clip (on stderr with
// the tests' switch), no window, a non-zero exit code.
TEST(Player, UnplayableClipEndsWithMessageAndNoWindow) {
    TempFolder folder;
    const std::wstring textClip = folder.Path() + L"NOT_A_CLIP.VOB";
    const std::wstring errorFile = folder.Path() + L"stderr.txt";
    ASSERT_TRUE(WriteBytes(textClip, "This is a text file, not a video.\r\n"));

    struct Case {
        std::wstring clip, name, reason;
    } cases[] = {
        {textClip, L"NOT_A_CLIP.VOB", L"Invalid data found when processing input"},
        {FixturesDir() + L"NO_SUCH_CLIP.VOB", L"NO_SUCH_CLIP.VOB", L"the file does not exist"},
    };
    EnvironmentScope noDialog(L"KORVANE_PLAYER_NO_DIALOG", L"1");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clip.begin(), c.clip.end()));
        SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
        OwnedHandle err(CreateFileW(errorFile.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &sa, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(err);
        PlayerProcess player(BinDir() + L"ffplay.exe", c.clip, err.Get());
        ASSERT_TRUE(player.Started());
        bool windowSeen = false;
        std::optional<DWORD> code;
        for (int i = 0; i < 300 && !code; ++i) {
            windowSeen = windowSeen || VisibleWindowOf(player.Pid()) != nullptr;
            code = player.WaitForExit(100);
        }
        ASSERT_TRUE(code) << "still running";
        EXPECT_NE(*code, 0u);
        EXPECT_FALSE(windowSeen);

        std::string message;
        char buffer[4096];
        DWORD got = 0;
        SetFilePointer(err.Get(), 0, nullptr, FILE_BEGIN);
        while (ReadFile(err.Get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) message.append(buffer, got);
        EXPECT_NE(message.find("ffplay: Cannot play \"" + ToUtf8(c.name) + "\": " + ToUtf8(c.reason) + ".\n"),
                  std::string::npos)
            << message;
    }
}

}  // namespace
