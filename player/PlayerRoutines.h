// Pure routines of the player: the clip's description, sizing the picture,
// the sound track it plays, its timestamps as one timeline, the filter text
// between the decoders and the screen, and the player's own command line.
// They touch no window, device or library, so the tests call them
// directly; header-only because the test program reads them from here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Files.h"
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

// ---------------------------------------------------------------------------
// The clip's description.

struct ClipInfo {
    int width = 0;             // stored picture size in pixels
    int height = 0;
    Ratio aspect;              // display aspect ratio (4:3, 16:9, ...)
    Ratio rate;                // frames per second
    bool hasAudio = false;
    double durationSeconds = 0;  // 0 when unknown (a title read from the disc)
};

// The display aspect ratio of a picture of that size whose pixels have the
// given shape; square pixels when the shape is unknown.
inline Ratio DisplayAspect(int width, int height, Ratio pixelShape) {
    if (!pixelShape.Valid()) return Reduced(width, height);
    return Reduced(static_cast<long long>(width) * pixelShape.num, static_cast<long long>(height) * pixelShape.den);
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
// The sound.

// The PCM the sound output plays: 16-bit stereo at 48 kHz.
constexpr int kAudioRate = 48000;
constexpr int kAudioChannels = 2;
constexpr int kAudioBytesPerFrame = kAudioChannels * 2;

// A sound track of the clip: its program stream id (0x80+n AC-3, 0x88+n
// DTS, 0xA0+n LPCM, 0x1C0+n MPEG audio) and its channels.
struct SoundTrack {
    int streamId = 0;
    int channels = 0;
};

// The index of the track to play: the one with the program stream id asked
// for (-1 when the clip has none such: it plays without sound); without one
// (streamId below 0) the track the converter takes when left to itself, the
// one with the most channels, the first of those, so that the preview
// sounds as the converted file will.
inline int ChooseSoundTrack(const std::vector<SoundTrack>& tracks, int streamId) {
    int chosen = -1;
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (streamId >= 0 ? tracks[i].streamId == streamId
                          : chosen < 0 || tracks[i].channels > tracks[static_cast<size_t>(chosen)].channels) {
            chosen = static_cast<int>(i);
            if (streamId >= 0) break;
        }
    }
    return chosen;
}

// ---------------------------------------------------------------------------
// Filters between the decoders and the screen and speakers (libavfilter's
// filter text).

// The picture: interlaced frames deinterlaced, one frame for each, others
// passed as they are.
inline std::string PictureFilterText() { return "yadif=deint=interlaced"; }

// The sound: resampled to 48 kHz, padded with silence where it starts late
// or has gaps (and trimmed where it overlaps) so that its sample count runs
// with the clip's time, as 16-bit stereo. firstSample is where its first
// timestamp is expected, in samples at 48 kHz: 0 at the start, the samples
// delivered so far when the track's format changes midway.
inline std::string SoundFilterText(long long firstSample) {
    return "aresample=" + std::to_string(kAudioRate) + ":async=1:first_pts=" + std::to_string(firstSample) +
           ",aformat=sample_fmts=s16:channel_layouts=stereo";
}

// ---------------------------------------------------------------------------
// Timestamps.

// Makes one timeline of a program stream's timestamps, as the converter
// does: a disc's title may start them afresh where one piece of video meets
// the next. A stream's decoding time that goes back by more than a tenth
// of a second, or jumps more than ten seconds either way from where its
// previous packet ended, is such a break: the times from there on are moved
// by one offset, shared by all streams, to go on from where that stream
// was. Times in microseconds.
class TimestampMender {
public:
    static constexpr long long kJumpLimit = 10000000;
    static constexpr long long kBackLimit = 100000;

    // The offset to add to the times of the stream's packet whose decoding
    // time and duration are given. A stream below 0 takes the offset as it
    // is and makes no break of its own.
    long long Mend(int stream, long long dts, long long duration) {
        if (stream < 0) return offset_;
        if (static_cast<size_t>(stream) >= streams_.size()) streams_.resize(static_cast<size_t>(stream) + 1);
        Stream& s = streams_[static_cast<size_t>(stream)];
        long long mended = dts + offset_;
        if (s.seen) {
            const long long delta = mended - s.next;
            if (delta < -kJumpLimit || delta > kJumpLimit || mended + kBackLimit < s.last) {
                offset_ -= delta;
                mended = dts + offset_;
            }
        }
        s.seen = true;
        s.last = mended;
        s.next = mended + (duration > 0 ? duration : 0);
        return offset_;
    }

private:
    struct Stream {
        bool seen = false;
        long long last = 0;
        long long next = 0;
    };
    std::vector<Stream> streams_;
    long long offset_ = 0;
};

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

// What the player's command line asks for:
//   ffplay.exe "<clip>"
//   ffplay.exe -title <n> [-ast <id>] [-sst <id> [-forced]] [-chapter <c>]
//              [-angle <a>] "<disc root>"
// a title of the disc with the audio stream of that program stream id,
// the captions of that subpicture stream (0x20-0x3F) burned in, only its
// forced ones with -forced, from the start of chapter c, in angle a.
// Numbers are decimal, or hexadecimal after 0x. False, with `error` set,
// for a command line that asks for nothing playable.
struct PlayRequest {
    std::wstring source;         // the clip, or the disc's root for a title
    int title = 0;               // 1-based; 0 for a clip
    int audioStreamId = -1;      // -1: the decoder's own choice
    int subtitleStreamId = -1;   // -1: no captions
    bool forcedCaptionsOnly = false;
    int chapter = 0;             // 1-based; 0: from the title's start
    int angle = 0;               // 1-based; 0: the first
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
    // The options that take a number, where it goes and its least and
    // greatest value.
    const struct {
        const wchar_t* name;
        int PlayRequest::*value;
        int least, most;
    } numbered[] = {
        {L"-title", &PlayRequest::title, 1, 0xFFFF},
        {L"-ast", &PlayRequest::audioStreamId, 0, 0xFFFF},
        {L"-sst", &PlayRequest::subtitleStreamId, kSubpictureStreamBase, kSubpictureStreamBase + 31},
        {L"-chapter", &PlayRequest::chapter, 1, 0xFFFF},
        {L"-angle", &PlayRequest::angle, 1, 9},
    };
    for (size_t i = 1; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        bool option = false;
        for (const auto& o : numbered) {
            if (arg != o.name) continue;
            option = true;
            int value = 0;
            if (i + 1 >= args.size() || !ReadStreamNumber(args[i + 1], value) || value < o.least || value > o.most) {
                error = L"The option " + arg + L" needs a number.";
                return false;
            }
            request.*o.value = value;
            ++i;
        }
        if (option) continue;
        if (arg == L"-forced") {
            request.forcedCaptionsOnly = true;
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
    if (request.title == 0 && (request.chapter > 0 || request.angle > 0)) {
        error = L"The options -chapter and -angle need -title.";
        return false;
    }
    if (request.forcedCaptionsOnly && request.subtitleStreamId < 0) {
        error = L"The option -forced needs -sst.";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Names.

// What the window and the messages call a title of a disc.
inline std::wstring TitleName(int titleNumber) { return L"Title " + std::to_wstring(titleNumber); }

// The player window's caption: the clip's file name, or "DVD title" for a
// title of a disc.
inline std::wstring WindowTitle(const PlayRequest& request, bool paused) {
    const std::wstring name = request.title > 0 ? std::wstring(L"DVD title") : FileNameOf(request.source);
    return name + (paused ? L" (paused)" : L"") + L" - Korvane player";
}

}  // namespace player
