// Korvane's video player, shipped as ffplay.exe. Korvane starts it as
//   "<folder>\ffplay.exe" "<clip>"
// to play a clip, and as
//   "<folder>\ffplay.exe" -title N -ast 0xNN "<disc root>"
// to play title N of a disc with the audio stream of program stream id
// 0xNN (without -ast, the one the converter takes).
// It decodes the clip with the ffmpeg.exe in its own folder, shows the
// picture in a window of its own at the clip's display aspect ratio, plays
// the sound through waveOut and paces the picture by the sound's clock (by
// the system clock when there is no sound or no device).
//   Space   pause, resume; at the end, play again from the start
//   Esc, Q  quit (as does closing the window)
//
// Environment switches:
//   KORVANE_PLAYER_NO_DIALOG=1  error messages go to stderr instead of a
//                               message box; the tests' switch, so that a
//                               clip that cannot be played does not block.
//   KORVANE_PLAYER_STATS=1      timing lines on stderr (first frame, frames
//                               shown, pacing), for scripts/bench-player.sh.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ClipHeader.h"
#include "Files.h"
#include "Handle.h"
#include "Text.h"
#include "Playback.h"
#include "PlayerRoutines.h"
#include "SystemLibrary.h"
#include "TitleSource.h"

namespace player {
namespace {

const wchar_t kWindowClass[] = L"KorvanePlayerWindow";
const wchar_t kCaption[] = L"Korvane player";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr UINT_PTR kTickTimer = 1;

bool EnvironmentSwitch(const wchar_t* name) {
    wchar_t value[8] = {};
    DWORD n = GetEnvironmentVariableW(name, value, 8);
    return n > 0 && n < 8 && value[0] == L'1';
}

void WriteStderr(const std::string& text) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Every error the user sees goes through here.
void ShowError(const std::wstring& text) {
    if (EnvironmentSwitch(L"KORVANE_PLAYER_NO_DIALOG")) {
        WriteStderr("ffplay: " + ToUtf8(text) + "\n");
        return;
    }
    MessageBoxW(nullptr, text.c_str(), kCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

std::wstring CannotPlay(const std::wstring& clip, const std::wstring& reason) {
    return L"Cannot play \"" + FileNameOf(clip) + L"\": " + reason + L".";
}

// ---------------------------------------------------------------------------
// Timing lines for the benchmark.

class Stats {
public:
    Stats() : enabled_(EnvironmentSwitch(L"KORVANE_PLAYER_STATS")) {}

    void Print(const char* format, ...) const {
        if (!enabled_) return;
        char line[512];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        WriteStderr(std::string("stats: ") + line + "\n");
    }

    // Milliseconds since the process was created, and now as Unix time.
    static double SinceProcessStart() {
        FILETIME created, exited, kernel, user, now;
        GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
        GetSystemTimeAsFileTime(&now);
        return static_cast<double>(Ticks(now) - Ticks(created)) / 10000.0;
    }
    static long long UnixMilliseconds() {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        return static_cast<long long>((Ticks(now) - 116444736000000000ULL) / 10000);
    }

private:
    static unsigned long long Ticks(const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    }
    bool enabled_;
};

// The clip's description from its first bytes; nothing when they hold none.
std::optional<ClipInfo> ReadClipHeader(const std::wstring& clip) {
    OwnedHandle file(CreateFileW(clip.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::vector<uint8_t> bytes(kClipHeaderBytes);
    const size_t got = ReadFull(file.Get(), bytes.data(), bytes.size());
    return DescribeFromHeader(bytes.data(), got);
}

// ---------------------------------------------------------------------------
// The player: its window, the picture on it and the playback.

class Player {
public:
    Player(std::wstring ffmpeg, std::wstring clip, int audioStreamId)
        : ffmpeg_(std::move(ffmpeg)),
          clip_(std::move(clip)),
          audioStreamId_(audioStreamId),
          wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        QueryPerformanceCounter(&startTicks_);
    }

    ~Player() {
        if (window_ && IsWindow(window_)) DestroyWindow(window_);
    }

    int Run(HINSTANCE instance) {
        // The decoders start first, on a thread of their own. Meanwhile the
        // window is made and shown from the clip's first bytes: showing a
        // window the first time takes a while too, and so it is done by the
        // time the first picture comes.
        std::unique_ptr<Playback> started;
        std::thread starter(
            [this, &started] { started = std::make_unique<Playback>(ffmpeg_, clip_, audioStreamId_, wake_.Get()); });
        if (std::optional<ClipInfo> early = ReadClipHeader(clip_)) {
            info_ = *early;
            if (CreateWindowFor(instance)) Show();
        }
        starter.join();
        playback_ = std::move(started);
        bool closed = false;
        std::optional<ClipInfo> info = AwaitDescription(closed);
        if (closed) {
            playback_.reset();
            return 0;
        }
        if (!info) {
            std::wstring reason = playback_->Failure();
            playback_.reset();
            if (window_) ShowWindow(window_, SW_HIDE);
            ShowError(CannotPlay(clip_, reason));
            return 1;
        }
        // The decoder's description is the one that counts.
        const Ratio earlyAspect = info_.aspect;
        info_ = *info;
        if (!window_) {
            if (!CreateWindowFor(instance)) {
                playback_.reset();
                ShowError(CannotPlay(clip_, L"its window could not be made"));
                return 1;
            }
            Show();
        } else if (earlyAspect.num != info_.aspect.num || earlyAspect.den != info_.aspect.den) {
            PlaceWindow();
        }
        bitmapInfo_.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bitmapInfo_.bmiHeader.biWidth = info_.width;
        bitmapInfo_.bmiHeader.biHeight = -info_.height;  // top-down rows
        bitmapInfo_.bmiHeader.biPlanes = 1;
        bitmapInfo_.bmiHeader.biBitCount = 32;
        bitmapInfo_.bmiHeader.biCompression = BI_RGB;
        int result = Loop();
        stats_.Print("exit frames-shown=%lld wall=%.2f s", totalShown_, Seconds(startTicks_));
        return result;
    }

private:
    // The decoder's description; a window already shown keeps answering
    // meanwhile. `closed` tells that it was closed before the clip was
    // described.
    std::optional<ClipInfo> AwaitDescription(bool& closed) {
        if (!window_) return playback_->WaitForDescription();
        LARGE_INTEGER since;
        QueryPerformanceCounter(&since);
        for (;;) {
            std::optional<ClipInfo> info = playback_->WaitForDescription(30);
            if (info || playback_->Described() || Seconds(since) * 1000 >= Playback::kDescriptionTimeoutMs) {
                return info;
            }
            if (PumpMessages()) {
                closed = true;
                return std::nullopt;
            }
        }
    }

    // Handles the messages waiting; the exit code of WM_QUIT once it has
    // come, nothing before.
    static std::optional<int> PumpMessages() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return std::nullopt;
    }

    // Makes the window, not yet shown, at the size that fits the aspect
    // ratio described so far.
    bool CreateWindowFor(HINSTANCE instance) {
        // The class is registered once: Run tries again when the window
        // could not be made from the clip's first bytes.
        static const ATOM windowClass = [instance] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.style = CS_HREDRAW | CS_VREDRAW;
            wc.lpfnWndProc = &Player::WindowProc;
            wc.hInstance = instance;
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            wc.hIcon = LoadIconW(instance, L"MAINICON");
            if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
            wc.lpszClassName = kWindowClass;
            return RegisterClassExW(&wc);
        }();
        if (!windowClass) return false;

        const RECT placed = WindowPlace();
        window_ = CreateWindowExW(0, kWindowClass, WindowTitle(clip_, false).c_str(), kWindowStyle, placed.left,
                                  placed.top, placed.right - placed.left, placed.bottom - placed.top, nullptr, nullptr,
                                  instance, this);
        if (!window_) return false;
        SetTimer(window_, kTickTimer, 15, nullptr);
        return true;
    }

    // Where the window goes: its picture as large as fits the work area.
    RECT WindowPlace() const {
        RECT frame{0, 0, 0, 0};
        AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
        RECT work{0, 0, 1024, 768};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        return FitWindow(work, {frame.right - frame.left, frame.bottom - frame.top}, info_.aspect);
    }

    void PlaceWindow() {
        const RECT placed = WindowPlace();
        SetWindowPos(window_, nullptr, placed.left, placed.top, placed.right - placed.left,
                     placed.bottom - placed.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void Show() {
        // Korvane starts the player with SW_HIDE (meant for a console); the
        // first ShowWindow of a process takes that from its start-up info,
        // so the window is shown with a second call.
        ShowWindow(window_, SW_SHOWNORMAL);
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
        SetForegroundWindow(window_);
    }

    int Loop() {
        timeBeginPeriod(1);
        for (;;) {
            if (std::optional<int> quitCode = PumpMessages()) {
                timeEndPeriod(1);
                playback_.reset();
                return exitCode_ != 0 ? exitCode_ : *quitCode;
            }
            DWORD wait = Tick();
            HANDLE wake = wake_.Get();
            MsgWaitForMultipleObjectsEx(1, &wake, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
    }

    // Shows what is due; returns how long until something else may be.
    DWORD Tick() {
        // Nothing is due before the decoder's description is in.
        if (!playback_ || !window_ || bitmapInfo_.bmiHeader.biSize == 0) return 50;
        bool wasStarted = playback_->Started();
        Playback::Step step = playback_->Advance(frame_);
        if (step.newFrame) {
            PaintNow();
            if (totalShown_++ == 0)
                stats_.Print("first-frame pid=%lu after=%.0f ms unix-ms=%lld", GetCurrentProcessId(),
                             Stats::SinceProcessStart(), Stats::UnixMilliseconds());
        }
        if (!wasStarted && playback_->Started()) {
            QueryPerformanceCounter(&playStartTicks_);
            stats_.Print("playing sound=%s", playback_->WithSound() ? "waveOut" : "none");
        }
        if (step.failed) {
            Fail(playback_->Failure());
            return 50;
        }
        if (step.ended && !ended_) {
            ended_ = true;
            double wall = Seconds(playStartTicks_);
            double media = playback_->MediaTime();
            double rate = info_.rate.Value();
            stats_.Print("ended frames-shown=%lld dropped=%lld wall=%.2f s shown-rate=%.2f fps clip-rate=%.3f fps "
                         "ratio=%.3f speed=%.3f",
                         playback_->Shown(), playback_->Dropped(), wall, playback_->Shown() / wall, rate,
                         playback_->Shown() / wall / rate, media / wall);
        }
        return step.waitMs;
    }

    void Fail(const std::wstring& reason) {
        playback_.reset();
        ShowWindow(window_, SW_HIDE);
        ShowError(CannotPlay(clip_, reason));
        exitCode_ = 1;
        DestroyWindow(window_);
    }

    void TogglePause() {
        if (!playback_) return;
        if (ended_) {
            // Play again from the start, with fresh decoders.
            playback_.reset();
            ended_ = false;
            paused_ = false;
            playback_ = std::make_unique<Playback>(ffmpeg_, clip_, audioStreamId_, wake_.Get());
            if (!playback_->WaitForDescription()) Fail(playback_->Failure());
        } else {
            paused_ = !paused_;
            playback_->SetPaused(paused_);
        }
        SetWindowTextW(window_, WindowTitle(clip_, paused_).c_str());
    }

    void Paint(HDC dc) {
        RECT client;
        GetClientRect(window_, &client);
        if (client.right <= 0 || client.bottom <= 0) return;  // minimized
        RECT picture = LetterboxRect(client.right, client.bottom, info_.aspect);
        HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        const RECT bars[] = {{0, 0, client.right, picture.top},
                             {0, picture.bottom, client.right, client.bottom},
                             {0, picture.top, picture.left, picture.bottom},
                             {picture.right, picture.top, client.right, picture.bottom}};
        for (const RECT& bar : bars)
            if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
        size_t frameBytes = static_cast<size_t>(info_.width) * static_cast<size_t>(info_.height) * 4;
        if (frame_.size() != frameBytes) {
            FillRect(dc, &picture, black);
            return;
        }
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, picture.left, picture.top, picture.right - picture.left, picture.bottom - picture.top, 0, 0,
                      info_.width, info_.height, frame_.data(), &bitmapInfo_, DIB_RGB_COLORS, SRCCOPY);
    }

    void PaintNow() {
        WindowDC dc(window_);
        if (dc.Get()) Paint(dc.Get());
    }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
        case WM_PAINT: {
            PaintScope ps(window_);
            Paint(ps.Get());
            return 0;
        }
        case WM_PRINTCLIENT:
            Paint(reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers every pixel
        case WM_TIMER:
            if (wParam == kTickTimer) Tick();  // keeps the picture going in a move or size loop too
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE && !(lParam & (1 << 30))) TogglePause();  // not on auto-repeat
            else if (wParam == VK_ESCAPE || wParam == 'Q') PostMessageW(window_, WM_CLOSE, 0, 0);
            return 0;
        case WM_GETMINMAXINFO:
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{200, 150};
            return 0;
        case WM_DESTROY:
            KillTimer(window_, kTickTimer);
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
        }
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* self = static_cast<Player*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            self->window_ = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<Player*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self) return DefWindowProcW(window, message, wParam, lParam);
        return self->OnMessage(message, wParam, lParam);
    }

    static double Seconds(const LARGE_INTEGER& since) {
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(now.QuadPart - since.QuadPart) / static_cast<double>(frequency.QuadPart);
    }

    std::wstring ffmpeg_;
    std::wstring clip_;
    int audioStreamId_;
    OwnedHandle wake_;
    std::unique_ptr<Playback> playback_;
    ClipInfo info_;
    HWND window_ = nullptr;
    BITMAPINFO bitmapInfo_{};
    std::vector<uint8_t> frame_;  // the picture on show
    bool paused_ = false;
    bool ended_ = false;
    int exitCode_ = 0;
    Stats stats_;
    long long totalShown_ = 0;
    LARGE_INTEGER startTicks_{};
    LARGE_INTEGER playStartTicks_{};
};

}  // namespace
}  // namespace player

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    using namespace player;
    RestrictDllSearch();
    std::vector<std::wstring> args = SplitCommandLine(GetCommandLineW());
    PlayRequest request;
    std::wstring usage;
    if (!ReadPlayRequest(args, request, usage)) {
        ShowError(usage);
        return 2;
    }
    // A title reaches the decoders on their standard input.
    std::wstring clip = request.source;
    if (request.title > 0) {
        std::wstring reason;
        if (!SelectTitle(request.source, request.title, reason)) {
            ShowError(CannotPlay(L"Title " + std::to_wstring(request.title), reason));
            return 1;
        }
        clip = kStandardInputClip;
    }
    if (request.title == 0 && !FileExists(clip)) {
        ShowError(CannotPlay(clip, L"the file does not exist"));
        return 1;
    }
    std::wstring ffmpeg = ExecutableFolder() + L"ffmpeg.exe";
    if (!FileExists(ffmpeg)) {
        ShowError(CannotPlay(clip, L"ffmpeg.exe is missing from the player's folder " + ExecutableFolder()));
        return 1;
    }
    Player player(ffmpeg, clip, request.audioStreamId);
    return player.Run(instance);
}
