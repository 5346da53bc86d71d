// demodriver: works Korvane's window as a user would, for the headless demo
// of the main job. It starts Korvane, reads the drive list, presses "Read",
// chooses the last item (on the demo disc its short title), presses "Preview",
// picks a format, presses "Convert", chooses the output folder in the
// folder picker, asks to close while the job runs and answers "No" to the
// stop question, waits for the result box and closes the window, saving
// screenshots of the idle window, the player started by "Preview", the busy
// window with the time left in its caption, the stop question and the
// result box.
//
//   demodriver.exe <korvane.exe> <output folder> <screenshot folder> [format [drive item]]
//
// With a drive item (such as "(D:)KORVANE_DEMO": the drive with its disc's
// label) the drive list must show it. It prints what it does, one line a
// step; the exit code is 0 when the job reported success.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Handle.h"
#include "Launcher.h"

namespace {

struct Found {
    DWORD pid;
    const wchar_t* className;
    const wchar_t* title;  // null: any
    HWND hwnd;
};

std::wstring TextOf(HWND hwnd) {
    wchar_t text[1024] = {};
    ::SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, nullptr);
    return text;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[256] = {};
    ::GetClassNameW(hwnd, name, 256);
    return name;
}

BOOL CALLBACK MatchTopWindow(HWND hwnd, LPARAM param) {
    auto* f = reinterpret_cast<Found*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    if (owner != f->pid || !::IsWindowVisible(hwnd)) return TRUE;
    if (ClassOf(hwnd) != f->className) return TRUE;
    if (f->title && TextOf(hwnd) != f->title) return TRUE;
    f->hwnd = hwnd;
    return FALSE;
}

HWND FindTopWindow(DWORD pid, const wchar_t* className, const wchar_t* title) {
    Found found{pid, className, title, nullptr};
    ::EnumWindows(MatchTopWindow, reinterpret_cast<LPARAM>(&found));
    return found.hwnd;
}

struct TitleSearch {
    std::wstring prefix;
    HWND hwnd;
};

BOOL CALLBACK MatchTitle(HWND hwnd, LPARAM param) {
    auto* f = reinterpret_cast<TitleSearch*>(param);
    if (::IsWindowVisible(hwnd) && TextOf(hwnd).compare(0, f->prefix.size(), f->prefix) == 0) {
        f->hwnd = hwnd;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window whose title begins with the text.
HWND FindTitled(const std::wstring& prefix) {
    TitleSearch found{prefix, nullptr};
    ::EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&found));
    return found.hwnd;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    return TRUE;
}

// Every child of a window, in creation order, depth first.
std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> all;
    ::EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&all));
    return all;
}

HWND Child(HWND parent, const wchar_t* className, const wchar_t* text) {
    for (HWND hwnd : Children(parent)) {
        if (ClassOf(hwnd) == className && (!text || TextOf(hwnd) == text)) return hwnd;
    }
    return nullptr;
}

// The caption of the progress group: "Convert to ..." while a job runs.
std::wstring ProgressCaption(HWND form) {
    for (HWND hwnd : Children(form)) {
        const std::wstring text = TextOf(hwnd);
        if (text.compare(0, 11, L"Convert to ") == 0) return text;
    }
    return std::wstring();
}

// The first child of the given class inside the group box with the caption.
HWND ChildInGroup(HWND form, const wchar_t* group, const wchar_t* className) {
    for (HWND hwnd : Children(form)) {
        if (TextOf(hwnd) == group) return Child(hwnd, className, nullptr);
    }
    return nullptr;
}

template <typename Predicate>
bool WaitFor(Predicate done, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < timeoutMs) {
        if (done()) return true;
        ::Sleep(50);
    }
    return done();
}

std::wstring ComboItem(HWND combo, int index) {
    wchar_t text[512] = {};
    const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0 || length >= 512) return {};
    ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

void Say(const std::wstring& text) {
    std::wprintf(L"demo: %ls\n", text.c_str());
    std::fflush(stdout);
}

// Saves what the screen shows of a window as a 24-bit BMP file.
bool SaveScreenshot(HWND hwnd, const std::wstring& path) {
    ::Sleep(400);  // let it paint
    RECT r;
    if (!::GetWindowRect(hwnd, &r)) return false;
    const int width = r.right - r.left, height = r.bottom - r.top;
    WindowDC screen;
    MemoryDC memory(::CreateCompatibleDC(screen.Get()));
    BitmapHandle bitmap(::CreateCompatibleBitmap(screen.Get(), width, height));
    {
        SelectObjectScope select(memory.Get(), bitmap.Get());
        ::BitBlt(memory.Get(), 0, 0, width, height, screen.Get(), r.left, r.top, SRCCOPY);
    }

    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
    std::vector<char> pixels(stride * static_cast<DWORD>(height));
    ::GetDIBits(memory.Get(), bitmap.Get(), 0, static_cast<UINT>(height), pixels.data(),
                reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    OwnedHandle out(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!out) return false;
    DWORD written = 0;
    ::WriteFile(out.Get(), &file, sizeof(file), &written, nullptr);
    ::WriteFile(out.Get(), &header, sizeof(header), &written, nullptr);
    ::WriteFile(out.Get(), pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
    Say(L"screenshot " + path);
    return true;
}

// Selects a folder in the folder picker of another process: the path is
// written into that process, as the picker reads it from there.
bool SelectFolder(HANDLE process, HWND picker, const std::wstring& folder) {
    const SIZE_T bytes = (folder.size() + 1) * sizeof(wchar_t);
    void* remote = ::VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote) return false;
    bool ok = ::WriteProcessMemory(process, remote, folder.c_str(), bytes, nullptr) != FALSE;
    if (ok) ::SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote));
    ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fwprintf(stderr,
                      L"usage: demodriver <korvane.exe> <output folder> <screenshot folder> [format [drive item]]\n");
        return 2;
    }
    const std::wstring korvane = argv[1], output = argv[2], shots = argv[3];
    const int format = argc > 4 ? _wtoi(argv[4]) : 0;
    const std::wstring driveItem = argc > 5 ? argv[5] : L"";

    LaunchOptions shown;
    shown.hidden = false;
    const ChildProcess korvaneProcess = StartChild(QuoteArgument(korvane), shown);
    if (!korvaneProcess.Started()) {
        Say(L"cannot start " + korvane + L": " + korvaneProcess.errorText);
        return 1;
    }
    const OwnedHandle& process = korvaneProcess.process;
    const DWORD pid = korvaneProcess.processId;

    HWND form = nullptr;
    if (!WaitFor([&] { return (form = FindTopWindow(pid, L"KorvaneForm", L"Korvane")) != nullptr; }, 60000)) {
        Say(L"the window did not show");
        return 1;
    }
    Say(L"window shown");

    HWND drives = ChildInGroup(form, L"DVD Driver", L"ComboBox");
    HWND clips = ChildInGroup(form, L"DVD Video Clips", L"ComboBox");
    HWND read = Child(form, L"Button", L"Read");
    HWND convert = Child(form, L"Button", L"Convert");
    HWND progress = Child(form, L"msctls_progress32", nullptr);
    HWND formatButton = nullptr;
    {
        int index = 0;
        for (HWND hwnd : Children(form)) {
            if (ClassOf(hwnd) == L"Button" && (::GetWindowLongW(hwnd, GWL_STYLE) & 0x0F) == BS_AUTORADIOBUTTON) {
                if (index++ == format) formatButton = hwnd;
            }
        }
    }
    if (!drives || !clips || !read || !convert || !progress || !formatButton) {
        Say(L"the window lacks a control");
        return 1;
    }
    const int driveCount = static_cast<int>(::SendMessageW(drives, CB_GETCOUNT, 0, 0));
    bool driveShown = driveItem.empty();
    for (int i = 0; i < driveCount; ++i) {
        Say(L"drive " + ComboItem(drives, i));
        if (ComboItem(drives, i) == driveItem) driveShown = true;
    }
    SaveScreenshot(form, shots + L"\\1-idle.bmp");
    if (!driveShown) {
        Say(L"the drive list lacks " + driveItem);
        return 1;
    }

    ::PostMessageW(read, BM_CLICK, 0, 0);
    if (!WaitFor([&] { return ::SendMessageW(clips, CB_GETCOUNT, 0, 0) > 0; }, 30000)) {
        Say(L"Read listed no clip");
        return 1;
    }
    // The demo disc's last item is its short title, whose cells run over
    // two VOB files; the items before it are the clips and a filler title.
    const int itemCount = static_cast<int>(::SendMessageW(clips, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < itemCount; ++i) Say(L"item " + ComboItem(clips, i));
    const int chosen = itemCount - 1;
    const std::wstring item = ComboItem(clips, chosen);
    ::SendMessageW(clips, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    Say(L"chosen " + item);

    // "Preview": the player opens its own window on the clip, or on a title
    // as "DVD title".
    if (HWND preview = Child(form, L"Button", L"Preview")) {
        ::PostMessageW(preview, BM_CLICK, 0, 0);
        const std::wstring clipName = item.rfind(L"Title ", 0) == 0 ? L"DVD title" : item.substr(0, item.find(L" ("));
        HWND player = nullptr;
        if (WaitFor([&] { return (player = FindTitled(clipName)) != nullptr; }, 30000)) {
            Say(L"player " + TextOf(player));
            ::Sleep(2500);  // let it play a little
            SaveScreenshot(player, shots + L"\\2-preview.bmp");
            ::PostMessageW(player, WM_CLOSE, 0, 0);
        } else {
            Say(L"the player did not show");
        }
    }

    ::PostMessageW(formatButton, BM_CLICK, 0, 0);
    Say(L"format " + TextOf(formatButton));
    ::PostMessageW(convert, BM_CLICK, 0, 0);

    HWND picker = nullptr;
    if (!WaitFor([&] { return (picker = FindTopWindow(pid, L"#32770", nullptr)) != nullptr; }, 30000)) {
        Say(L"the folder picker did not show");
        return 1;
    }
    ::Sleep(500);
    if (!SelectFolder(process.Get(), picker, output)) {
        Say(L"cannot choose the folder");
        return 1;
    }
    Say(L"folder " + output);
    ::Sleep(300);
    HWND ok = Child(picker, L"Button", L"OK");
    if (!ok) {
        Say(L"the picker has no OK button");
        return 1;
    }
    ::PostMessageW(ok, BM_CLICK, 0, 0);

    // The busy window, with the bar part way and the time left in the
    // caption if the job lasts long enough; then a close request, whose stop
    // question is answered "No".
    bool shotBusy = false;
    bool asked = false;
    HWND result = nullptr;
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < 600000) {
        for (const wchar_t* title : {L"INFORMATION", L"WARNING", L"ERROR"}) {
            if (!result) result = FindTopWindow(pid, L"#32770", title);
        }
        if (result) break;
        const LRESULT position = ::SendMessageW(progress, PBM_GETPOS, 0, 0);
        const std::wstring caption = ProgressCaption(form);
        if (!shotBusy && position >= 10 && position <= 85 && caption.find(L" left") != std::wstring::npos) {
            Say(L"progress " + caption);
            SaveScreenshot(form, shots + L"\\3-busy.bmp");
            shotBusy = true;
        }
        if (shotBusy && !asked) {
            asked = true;
            ::PostMessageW(form, WM_CLOSE, 0, 0);
            HWND question = nullptr;
            if (WaitFor([&] { return (question = FindTopWindow(pid, L"#32770", L"Korvane")) != nullptr; }, 5000)) {
                ::Sleep(300);
                for (HWND hwnd : Children(question)) {
                    if (ClassOf(hwnd) == L"Static" && !TextOf(hwnd).empty()) Say(L"question: " + TextOf(hwnd));
                }
                SaveScreenshot(question, shots + L"\\4-question.bmp");
                HWND no = Child(question, L"Button", L"&No");
                if (!no) no = Child(question, L"Button", L"No");
                if (no) ::PostMessageW(no, BM_CLICK, 0, 0);
                Say(L"answered No");
            }
        }
        ::Sleep(30);
    }
    if (!result) {
        Say(L"no result box");
        return 1;
    }
    const bool success = TextOf(result) == L"INFORMATION";
    for (HWND hwnd : Children(result)) {
        if (ClassOf(hwnd) == L"Static" && !TextOf(hwnd).empty()) Say(L"result: " + TextOf(hwnd));
    }
    SaveScreenshot(result, shots + L"\\5-result.bmp");
    if (HWND button = Child(result, L"Button", L"OK")) ::PostMessageW(button, BM_CLICK, 0, 0);

    WaitFor([&] { return ::IsWindowEnabled(convert) != FALSE; }, 10000);
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(process.Get(), 10000);
    Say(success ? L"done" : L"the job failed");
    return success ? 0 : 1;
}
