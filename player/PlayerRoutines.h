// Pure routines of the player: reading ffmpeg's description of a clip,
// sizing the picture, the decoders' command lines and the player's own
// command line. They touch no window, process or device, so the tests call
// them directly; header-only because the test program does not link the
// player.
#pragma once

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Launcher.h"
#include "StreamIds.h"

namespace player {

// ---------------------------------------------------------------------------
// Fractions: display aspect ratios and frame rates.

struct Ratio {
    int num = 0;
    int den = 1;
    bool Valid() const { return num > 0 && den > 0; }
    double Value() const { return static_cast<double>(num) / den; }
};

inline Ratio Reduced(long long num, long long den) {
    if (num <= 0 || den <= 0) return {};
    long long a = num, b = den;
    while (b != 0) {
        long long t = a % b;
        a = b;
        b = t;
    }
    num /= a;
    den /= a;
    if (num > INT32_MAX || den > INT32_MAX) return {};
    return {static_cast<int>(num), static_cast<int>(den)};
}

// A frame rate as ffmpeg prints it ("25", "29.97", "23.98", "12.50", "1k")
// as a fraction. ffmpeg rounds the NTSC rates (N*1000/1001) to two decimals;
// those are turned back into their exact fractions so that frame times
// computed from the fraction match the decoder's constant-rate output.
inline Ratio RateFromText(std::string_view text) {
    std::string s(text);
    double scale = 1;
    if (!s.empty() && (s.back() == 'k' || s.back() == 'K')) {
        scale = 1000;
        s.pop_back();
    }
    if (s.empty()) return {};
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !(v > 0) || v > 1e6) return {};
    v *= scale;
    long long whole = std::llround(v);
    if (std::fabs(v - static_cast<double>(whole)) < 1e-9) return Reduced(whole, 1);
    long long ntsc = std::llround(v * 1.001);
    if (std::fabs(static_cast<double>(ntsc) / 1.001 - v) < 0.006) return Reduced(ntsc * 1000, 1001);
    return Reduced(std::llround(v * 100), 100);
}

// ---------------------------------------------------------------------------
// The clip's description, read from what ffmpeg prints about its input.

struct ClipInfo {
    int width = 0;             // stored picture size in pixels
    int height = 0;
    Ratio aspect;              // display aspect ratio (4:3, 16:9, ...)
    Ratio rate;                // frames per second
    bool hasAudio = false;
    double durationSeconds = 0;  // 0 when ffmpeg does not know it
};

namespace detail {

inline std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

inline bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Splits at the commas that are not inside brackets: "mpeg2video (Main),
// yuv420p(tv, progressive), 720x576 [SAR 16:15 DAR 4:3], 25 fps".
inline std::vector<std::string_view> SplitFields(std::string_view s) {
    std::vector<std::string_view> fields;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '(' || c == '[') ++depth;
        else if ((c == ')' || c == ']') && depth > 0) --depth;
        else if (c == ',' && depth == 0) {
            fields.push_back(Trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    fields.push_back(Trim(s.substr(start)));
    return fields;
}

// Reads a run of digits at pos; false when there is none.
inline bool ReadInt(std::string_view s, size_t& pos, long long& value) {
    size_t begin = pos;
    value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - begin < 9) value = value * 10 + (s[pos++] - '0');
    return pos > begin;
}

// "a:b" after the given label ("DAR ") inside the field; invalid if absent.
inline Ratio LabelledRatio(std::string_view field, std::string_view label) {
    size_t at = field.find(label);
    if (at == std::string_view::npos) return {};
    size_t pos = at + label.size();
    long long num = 0, den = 0;
    if (!ReadInt(field, pos, num) || pos >= field.size() || field[pos] != ':') return {};
    ++pos;
    if (!ReadInt(field, pos, den)) return {};
    return Reduced(num, den);
}

// The number in front of a unit word: "29.97 fps" -> "29.97".
inline std::string_view ValueBefore(std::string_view field, std::string_view unit) {
    if (field.size() <= unit.size() + 1) return {};
    if (field.substr(field.size() - unit.size()) != unit) return {};
    std::string_view value = field.substr(0, field.size() - unit.size());
    if (value.back() != ' ') return {};
    return Trim(value);
}

inline bool ParseVideoStream(std::string_view line, ClipInfo& info) {
    std::vector<std::string_view> fields = SplitFields(line);
    std::string_view fpsText, tbrText;
    bool haveSize = false;
    for (size_t i = 1; i < fields.size(); ++i) {  // fields[0] is the codec
        std::string_view f = fields[i];
        size_t pos = 0;
        long long w = 0, h = 0;
        if (!haveSize && ReadInt(f, pos, w) && pos < f.size() && f[pos] == 'x') {
            ++pos;
            if (ReadInt(f, pos, h) && (pos == f.size() || f[pos] == ' ') && w > 0 && h > 0) {
                haveSize = true;
                info.width = static_cast<int>(w);
                info.height = static_cast<int>(h);
                info.aspect = LabelledRatio(f, "DAR ");
                if (!info.aspect.Valid()) {
                    Ratio sar = LabelledRatio(f, "SAR ");
                    info.aspect = sar.Valid() ? Reduced(w * sar.num, h * sar.den) : Reduced(w, h);
                }
            }
            continue;
        }
        if (fpsText.empty()) fpsText = ValueBefore(f, "fps");
        if (tbrText.empty()) tbrText = ValueBefore(f, "tbr");
    }
    if (!haveSize) return false;
    info.rate = RateFromText(fpsText);
    if (!info.rate.Valid()) info.rate = RateFromText(tbrText);
    if (!info.rate.Valid()) info.rate = {25, 1};
    return true;
}

// "Duration: 00:01:02.50, start: ..." -> 62.5; 0 for "N/A".
inline double ParseDuration(std::string_view line) {
    size_t at = line.find("Duration: ");
    if (at == std::string_view::npos) return 0;
    std::string text(line.substr(at + 10, 16));
    int h = 0, m = 0;
    double s = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%lf", &h, &m, &s) != 3) return 0;
    return h * 3600.0 + m * 60.0 + s;
}

}  // namespace detail

// Reads ffmpeg's messages about a clip (what "ffmpeg -i clip" prints): from
// the "Input #0" section the first video stream's size, display aspect
// ratio and frame rate, whether there is an audio stream, and the duration.
// When the messages go on to the output ("Output #0"), the size and rate of
// its video stream win: that is what the decoder delivers, at the rate its
// constant-rate output has. Nothing when the input has no video.
inline std::optional<ClipInfo> ParseDescription(std::string_view text) {
    enum class Section { Before, Input, Between, Output } section = Section::Before;
    ClipInfo info;
    bool haveVideo = false, haveOutputVideo = false;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = detail::Trim(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (detail::StartsWith(line, "Input #")) {
            if (section != Section::Before) break;  // only the first input counts
            section = Section::Input;
        } else if (detail::StartsWith(line, "Output #")) {
            if (section == Section::Output) break;
            section = Section::Output;
        } else if (detail::StartsWith(line, "Stream mapping:")) {
            section = Section::Between;
        } else if (section == Section::Input && detail::StartsWith(line, "Duration:")) {
            info.durationSeconds = detail::ParseDuration(line);
        } else if (detail::StartsWith(line, "Stream #")) {
            size_t video = line.find(": Video: ");
            if (section == Section::Input) {
                if (video != std::string_view::npos) {
                    if (!haveVideo) haveVideo = detail::ParseVideoStream(line.substr(video + 9), info);
                } else if (line.find(": Audio: ") != std::string_view::npos) {
                    info.hasAudio = true;
                }
            } else if (section == Section::Output && video != std::string_view::npos && !haveOutputVideo) {
                ClipInfo output;
                if ((haveOutputVideo = detail::ParseVideoStream(line.substr(video + 9), output))) {
                    info.width = output.width;
                    info.height = output.height;
                    info.rate = output.rate;
                }
            }
        }
    }
    if (!haveVideo) return std::nullopt;
    return info;
}

// Whether ffmpeg has finished describing the clip: the whole line of the
// output's video stream has come.
inline bool DescriptionComplete(std::string_view text) {
    size_t output = text.find("Output #");
    if (output == std::string_view::npos) return false;
    size_t video = text.find(": Video: ", output);
    return video != std::string_view::npos && text.find('\n', video) != std::string_view::npos;
}

// A short reason why a clip cannot be played, from ffmpeg's messages:
// "it has no video stream" when ffmpeg read the file but found no picture,
// else the end of ffmpeg's last message line, without the file name it
// begins with ("Z:\x.VOB: Invalid data found when processing input").
inline std::string FailureReason(std::string_view text) {
    if (text.find("Input #") != std::string_view::npos && !ParseDescription(text)) return "it has no video stream";
    std::string_view last;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = detail::Trim(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (!line.empty()) last = line;
    }
    size_t colon = last.rfind(": ");
    if (colon != std::string_view::npos) last.remove_prefix(colon + 2);
    if (last.empty()) return "the decoder could not read it";
    return std::string(last);
}

// ---------------------------------------------------------------------------
// Picture geometry.

struct Size {
    int width = 0;
    int height = 0;
};

// The largest size of the given aspect ratio that fits into the area.
inline Size FitAspect(int areaWidth, int areaHeight, Ratio aspect) {
    if (areaWidth <= 0 || areaHeight <= 0) return {0, 0};
    if (!aspect.Valid()) return {areaWidth, areaHeight};
    // Full width if the height that needs fits, else full height.
    long long h = (static_cast<long long>(areaWidth) * aspect.den * 2 + aspect.num) / (2LL * aspect.num);
    if (h <= areaHeight) return {areaWidth, static_cast<int>(h)};
    long long w = (static_cast<long long>(areaHeight) * aspect.num * 2 + aspect.den) / (2LL * aspect.den);
    if (w > areaWidth) w = areaWidth;
    return {static_cast<int>(w), areaHeight};
}

// Where the picture goes in a client area: as large as fits at its aspect
// ratio, centred; the rest is black bars.
inline RECT LetterboxRect(int clientWidth, int clientHeight, Ratio aspect) {
    Size s = FitAspect(clientWidth, clientHeight, aspect);
    int left = (clientWidth - s.width) / 2;
    int top = (clientHeight - s.height) / 2;
    return RECT{left, top, left + s.width, top + s.height};
}

// The window rectangle for the picture: its client area as large as fits
// the work area at the aspect ratio, given how much wider and taller the
// window's frame makes it, centred in the work area.
inline RECT FitWindow(const RECT& workArea, Size frameExtra, Ratio aspect) {
    int workWidth = workArea.right - workArea.left;
    int workHeight = workArea.bottom - workArea.top;
    Size client = FitAspect(workWidth - frameExtra.width, workHeight - frameExtra.height, aspect);
    int width = client.width + frameExtra.width;
    int height = client.height + frameExtra.height;
    int left = workArea.left + (workWidth - width) / 2;
    int top = workArea.top + (workHeight - height) / 2;
    return RECT{left, top, left + width, top + height};
}

// ---------------------------------------------------------------------------
// Command lines.

// Splits a whole command line (program name first) as the C runtime does:
// the program name ends at the closing quote or the first blank; in the
// arguments 2n backslashes before a quote give n and the quote opens or
// closes quoting, 2n+1 give n and a literal quote, and "" inside quotes is
// a literal quote.
inline std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
    std::vector<std::wstring> args;
    size_t i = 0;
    std::wstring program;
    if (i < line.size() && line[i] == L'"') {
        ++i;
        while (i < line.size() && line[i] != L'"') program += line[i++];
        if (i < line.size()) ++i;
    } else {
        while (i < line.size() && line[i] != L' ' && line[i] != L'\t') program += line[i++];
    }
    args.push_back(program);
    for (;;) {
        while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
        if (i >= line.size()) break;
        std::wstring arg;
        bool quoted = false;
        while (i < line.size()) {
            wchar_t c = line[i];
            if (!quoted && (c == L' ' || c == L'\t')) break;
            if (c == L'\\') {
                size_t n = 0;
                while (i < line.size() && line[i] == L'\\') ++n, ++i;
                if (i < line.size() && line[i] == L'"') {
                    arg.append(n / 2, L'\\');
                    if (n % 2) {
                        arg += L'"';
                        ++i;
                    }
                } else {
                    arg.append(n, L'\\');
                }
                continue;
            }
            if (c == L'"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                    arg += L'"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args.push_back(arg);
    }
    return args;
}

// The PCM the audio decoder delivers: 16-bit stereo at 48 kHz.
constexpr int kAudioRate = 48000;
constexpr int kAudioChannels = 2;
constexpr int kAudioBytesPerFrame = kAudioChannels * 2;

// The clip for a decoder that reads a program stream (a disc's title) from
// its standard input.
constexpr wchar_t kStandardInputClip[] = L"-";

// The decoder's input: the clip file, or a program stream on standard input.
inline std::wstring InputArguments(const std::wstring& clip) {
    return clip == kStandardInputClip ? std::wstring(L"-f mpeg -i -") : L"-i " + QuoteArgument(clip);
}

// The video decoder: the first video stream as raw top-down BGRA frames at
// a constant rate, interlaced frames deinterlaced. Its messages (the clip's
// description) are what ParseDescription reads.
inline std::wstring VideoCommandLine(const std::wstring& ffmpeg, const std::wstring& clip) {
    return QuoteArgument(ffmpeg) + L" -hide_banner -nostdin -nostats " + InputArguments(clip) +
           L" -map 0:v:0 -an -sn -dn -vf yadif=deint=interlaced -vsync cfr -f rawvideo -pix_fmt bgra pipe:1";
}

// The audio decoder: one audio stream as 16-bit stereo PCM, padded with
// silence where it starts late or has gaps, so that its sample count runs
// with the clip's time from 0 like the video frames do. The stream is the
// one of the given stream id (StreamIds.h: 0x80 the first AC-3 track,
// 0x1C0 the first MPEG audio track); without
// one (below 0) it is the one the converter takes when left to itself,
// its own choice of the stream with the most channels, so that the preview
// sounds as the converted file will. A clip with no audio makes it end at
// once without output.
inline std::wstring AudioCommandLine(const std::wstring& ffmpeg, const std::wstring& clip, int audioStreamId = -1) {
    wchar_t map[32] = L"";
    if (audioStreamId >= 0) std::swprintf(map, 32, L" " KORVANE_STREAM_MAP_FORMAT, static_cast<unsigned>(audioStreamId));
    return QuoteArgument(ffmpeg) + L" -hide_banner -nostdin -nostats -loglevel error " + InputArguments(clip) + map +
           L" -vn -sn -dn -af aresample=async=1:first_pts=0 -ac " + std::to_wstring(kAudioChannels) + L" -ar " +
           std::to_wstring(kAudioRate) + L" -f s16le pipe:1";
}

// What the player's command line asks for:
//   ffplay.exe "<clip>"
//   ffplay.exe -title <n> [-ast <stream id>] "<disc root>"
// a title of the disc with the audio stream of that program stream id
// (decimal, or hexadecimal after 0x). False, with `error` set, for a
// command line that asks for nothing playable.
struct PlayRequest {
    std::wstring source;     // the clip, or the disc's root for a title
    int title = 0;           // 1-based; 0 for a clip
    int audioStreamId = -1;  // -1: the decoder's own choice
};

inline bool ReadStreamNumber(const std::wstring& text, int& value) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    const long number = std::wcstol(text.c_str(), &end, 0);
    if (end == text.c_str() || *end != L'\0' || number < 0 || number > 0xFFFF) return false;
    value = static_cast<int>(number);
    return true;
}

inline bool ReadPlayRequest(const std::vector<std::wstring>& args, PlayRequest& request, std::wstring& error) {
    request = PlayRequest{};
    for (size_t i = 1; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        if (arg == L"-title" || arg == L"-ast") {
            int value = 0;
            if (i + 1 >= args.size() || !ReadStreamNumber(args[i + 1], value) || (arg == L"-title" && value < 1)) {
                error = L"The option " + arg + L" needs a number.";
                return false;
            }
            (arg == L"-title" ? request.title : request.audioStreamId) = value;
            ++i;
        } else if (request.source.empty()) {
            request.source = arg;
        } else {
            error = L"Only one clip can be played.";
            return false;
        }
    }
    if (request.source.empty()) {
        error = L"No clip to play. Usage: ffplay.exe \"clip\"";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Names.

// The file name of a path: the text after its last backslash or slash.
inline std::wstring FileNameOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The folder of a path with its trailing backslash; empty when it has none.
inline std::wstring FolderOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// The player window's caption: the clip's file name, or "DVD title" for a
// title of a disc.
inline std::wstring WindowTitle(const std::wstring& clip, bool paused) {
    const std::wstring name = clip == kStandardInputClip ? std::wstring(L"DVD title") : FileNameOf(clip);
    return name + (paused ? L" (paused)" : L"") + L" - Korvane player";
}

}  // namespace player
