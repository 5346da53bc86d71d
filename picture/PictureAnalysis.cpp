/*
 * Turns the text ffmpeg prints under idet and cropdetect into a deinterlacing mode and a crop.
 * AnalysisReader cuts the text into lines and sorts each into the report: picture bounds, the
 * source's stream line, or idet's totals. Bounds widen from line to line, while totals are
 * overwritten, so the last ones printed count. Decide then weighs the report against the flags
 * coded in the stream, which outrank idet wherever they tell anything.
 */
#include "PictureAnalysis.h"

#include <algorithm>
#include <cmath>

#include "ConverterText.h"
#include "Launcher.h"

namespace picture {

namespace {

// Below this many judged frames idet's totals say nothing.
constexpr int64_t kFewestFrames = 12;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The value of the digits from begin to end (at most nine of them).
int Digits(const std::wstring& text, size_t begin, size_t end) {
    int value = 0;
    for (size_t i = begin; i < end; ++i) value = value * 10 + (text[i] - L'0');
    return value;
}

// "<width>x<height>" standing alone (after a blank, before a blank, comma
// or the end) in the stream's line.
bool ReadFrameSize(const std::wstring& line, int& width, int& height) {
    // Tries each x in turn, as the line can hold others: in "0x0002)" the bracket after the digits
    // rules it out, and a width of 0 would too.
    for (size_t x = line.find(L'x'); x != std::wstring::npos; x = line.find(L'x', x + 1)) {
        size_t begin = x, end = x + 1;
        while (begin > 0 && IsDigit(line[begin - 1])) --begin;
        while (end < line.size() && IsDigit(line[end])) ++end;
        // begin == 0 has to be tested before line[begin - 1] is read.
        if (begin == x || end == x + 1 || begin == 0 || line[begin - 1] != L' ') continue;
        if (end < line.size() && line[end] != L' ' && line[end] != L',') continue;
        // Five digits a side at most, so Digits cannot overflow an int.
        if (x - begin > 5 || end - x - 1 > 5) continue;
        const int w = Digits(line, begin, x), h = Digits(line, x + 1, end);
        if (w <= 0 || h <= 0) continue;
        width = w;
        height = h;
        return true;
    }
    return false;
}

// The line must contain "Video:", or substr throws; ReadLine checks that first. Starting there
// leaves out the stream's number and id. Without a frame size nothing is stored, not even the
// frame rate.
void ReadStream(const std::wstring& line, AnalysisReport& report) {
    const size_t video = line.find(L"Video:");
    const std::wstring rest = line.substr(video);
    SourcePicture source;
    if (!ReadFrameSize(rest, source.width, source.height)) return;
    int64_t num = 0, den = 0;
    const size_t sar = rest.find(L"[SAR ");
    // "[SAR 8:9 DAR 4:3]" gives 8 and 9, the colon being searched for from the SAR onwards. Both
    // numbers must be in range before either is stored; otherwise the pixels stay 1:1. The limit
    // keeps the casts to int exact.
    if (sar != std::wstring::npos && NumberAfter(rest, L"[SAR ", num, sar) && num > 0 && num < 100000) {
        const size_t colon = rest.find(L':', sar);
        if (colon != std::wstring::npos && NumberAfter(rest, L":", den, colon) && den > 0 && den < 100000) {
            source.sarNum = static_cast<int>(num);
            source.sarDen = static_cast<int>(den);
        }
    }
    report.source = source;
    const size_t fps = rest.find(L" fps");
    // Without a rate this stays 0, and Telecined then answers false.
    if (fps != std::wstring::npos) report.framesPerSecond = DecimalBefore(rest, fps);
}

void ReadCropLine(const std::wstring& line, AnalysisReport& report) {
    int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    if (!NumberAfter(line, L"x1:", x1) || !NumberAfter(line, L"x2:", x2) || !NumberAfter(line, L"y1:", y1) ||
        !NumberAfter(line, L"y2:", y2))
        return;
    // Nothing but black so far.
    if (x1 > x2 || y1 > y2 || x1 < 0 || y1 < 0) return;
    // The first bounds are taken as they are: merged with the zeros of a fresh report, left and
    // top could never rise above 0.
    if (!report.pictureSeen) {
        report.pictureSeen = true;
        report.left = static_cast<int>(x1);
        report.right = static_cast<int>(x2);
        report.top = static_cast<int>(y1);
        report.bottom = static_cast<int>(y2);
        return;
    }
    // Widens to hold both pictures: rows 60 to 419, then 58 to 415, give 58 to 419.
    report.left = std::min(report.left, static_cast<int>(x1));
    report.right = std::max(report.right, static_cast<int>(x2));
    report.top = std::min(report.top, static_cast<int>(y1));
    report.bottom = std::max(report.bottom, static_cast<int>(y2));
}

}  // namespace

// The program's name is appended directly, so appFolder must end with its separator.
std::wstring AnalysisCommand(const std::wstring& appFolder) {
    return QuoteArgument(appFolder + L"ffmpeg.exe") + L" -f mpeg -i - -map 0:v:0 -vf idet,cropdetect -f null -";
}

void AnalysisReader::Read(const std::wstring& chunk) {
    for (wchar_t c : chunk) {
        // Either character ends a line, since ffmpeg rewrites its progress line with a lone
        // carriage return. The empty line inside a CR LF pair is skipped.
        if (c == L'\r' || c == L'\n') {
            if (!open_.empty()) ReadLine(open_, report_, sourceSeen_);
            open_.clear();
        } else if (open_.size() < 4096) {
            // Characters past 4096 are dropped until the line ends, so text without line ends
            // cannot grow the buffer; the part kept is still read.
            open_ += c;
        }
    }
}

AnalysisReport AnalysisReader::Report() const {
    // The open line is read into copies, so that it can be read again in full once its end
    // arrives.
    AnalysisReport report = report_;
    bool sourceSeen = sourceSeen_;
    if (!open_.empty()) ReadLine(open_, report, sourceSeen);
    return report;
}

void AnalysisReader::ReadLine(const std::wstring& line, AnalysisReport& report, bool& sourceSeen) {
    if (line.find(L"x1:") != std::wstring::npos && line.find(L"crop=") != std::wstring::npos) {
        ReadCropLine(line, report);
        return;
    }
    // The input's stream comes first; the output's, listed after it, is
    // what the filters made of it.
    if (!sourceSeen && line.find(L"Stream #") != std::wstring::npos && line.find(L"Video:") != std::wstring::npos) {
        ReadStream(line, report);
        // Set even when no size was found, so that the output's stream line is never taken for the
        // source's.
        sourceSeen = true;
        return;
    }
    FieldCounts& fields = report.fields;
    // The counts are looked for from the heading onwards. idet's "Single frame detection:" line
    // matches neither heading and is passed over.
    size_t at = line.find(L"Repeated Fields:");
    if (at != std::wstring::npos) {
        fields.seen = NumberAfter(line, L"Neither:", fields.repeatNeither, at) &&
                      NumberAfter(line, L"Top:", fields.repeatTop, at) &&
                      NumberAfter(line, L"Bottom:", fields.repeatBottom, at);
        return;
    }
    at = line.find(L"Multi frame detection:");
    if (at != std::wstring::npos) {
        fields.seen = NumberAfter(line, L"TFF:", fields.topFirst, at) &&
                      NumberAfter(line, L"BFF:", fields.bottomFirst, at) &&
                      NumberAfter(line, L"Progressive:", fields.progressive, at) &&
                      NumberAfter(line, L"Undetermined:", fields.undetermined, at);
    }
}

namespace {

// Film put on NTSC video by 3:2 pulldown: one frame in ten or more repeats
// a field of the frame before.
bool Telecined(const FieldCounts& fields, double framesPerSecond) {
    const int64_t repeats = fields.repeatTop + fields.repeatBottom;
    // Must be above 0 below, as 0 * 10 >= 0 would otherwise pass for telecine.
    const int64_t repeatJudged = repeats + fields.repeatNeither;
    // The tolerance also lets 30 through (0.03 away), but not 25 or 23.976.
    const bool ntsc = std::fabs(framesPerSecond - 30000.0 / 1001) < 0.05;
    return fields.seen && ntsc && repeatJudged > 0 && repeats * 10 >= repeatJudged;
}

}  // namespace

Deinterlace DecideDeinterlace(const FieldCounts& fields, double framesPerSecond, const CodedFlags& coded) {
    switch (ScanByFlags(coded)) {
    case CodedScan::Progressive: return Deinterlace::None;
    case CodedScan::Interlaced:
        // Telecined is false without idet's report, so the stream's own marks are followed then.
        return Telecined(fields, framesPerSecond) ? Deinterlace::FieldMatch : Deinterlace::FlaggedFrames;
    case CodedScan::Unknown: break;
    }
    if (!fields.seen) return Deinterlace::None;
    // Undetermined frames are left out, so they neither reach the minimum nor dilute the shares
    // below.
    const int64_t judged = fields.topFirst + fields.bottomFirst + fields.progressive;
    if (judged < kFewestFrames) return Deinterlace::None;
    const int64_t majority = std::max(fields.topFirst, fields.bottomFirst);
    const int64_t minority = std::min(fields.topFirst, fields.bottomFirst);
    // Of 1000 judged, 600 top first and 100 bottom first go on (400 is not above 600); with 200
    // bottom first, 800 is, and nothing is deinterlaced. A majority of 99 is too small, 990 being
    // below 1000.
    if (majority * 10 < judged || minority * 4 > majority) return Deinterlace::None;
    return Telecined(fields, framesPerSecond) ? Deinterlace::FieldMatch : Deinterlace::InterlacedFrames;
}

Crop DecideCrop(const AnalysisReport& report) {
    const SourcePicture& source = report.source;
    if (!source.Known() || !report.pictureSeen) return Crop();
    const int left = std::max(0, report.left), top = std::max(0, report.top);
    // right and bottom are the last column and row inside the picture, hence the + 1 in the sizes
    // below.
    const int right = std::min(source.width - 1, report.right), bottom = std::min(source.height - 1, report.bottom);
    if (left > right || top > bottom) return Crop();
    Crop crop;
    // Even edges, moved outwards so that no row or column of picture is lost.
    crop.x = left / 2 * 2;
    crop.y = top / 2 * 2;
    // The second + 1 rounds an odd size up. Rows 61 to 418 give y 60 and height 360, that is rows
    // 60 to 419. The cap keeps the rounding inside the frame.
    crop.width = std::min((right + 1 - crop.x + 1) / 2 * 2, source.width - crop.x);
    crop.height = std::min((bottom + 1 - crop.y + 1) / 2 * 2, source.height - crop.y);
    crop.width -= crop.width % 2;
    crop.height -= crop.height % 2;
    // At a width of 720, 240 is the narrowest crop accepted: 239 * 3 is 717.
    if (crop.width * 3 < source.width || crop.height * 3 < source.height) return Crop();
    // Tested after the rounding, which can grow a nearly full picture to the whole frame.
    if (crop.width >= source.width && crop.height >= source.height) return Crop();
    return crop;
}

PictureDecision Decide(const AnalysisReport& report, const CodedFlags& coded) {
    PictureDecision decision;
    decision.source = report.source;
    // Needs no known source size: interlaced flags alone can choose a mode, while the crop stays
    // empty.
    decision.deinterlace = DecideDeinterlace(report.fields, report.framesPerSecond, coded);
    decision.crop = DecideCrop(report);
    return decision;
}

}  // namespace picture
