// Pure routines of the conversion. Every number the converter prints is
// read here by hand, so the user's regional settings never change a value.
#include "ConverterText.h"

#include <windows.h>

#include <climits>
#include <cmath>

#include "Launcher.h"

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

void SkipBlanks(const std::wstring& s, size_t& pos) {
    while (pos < s.size() && s[pos] == L' ') ++pos;
}

// Reads one or more digits at pos. False when there is none or the value
// would pass limit; pos is then left anywhere.
bool ScanDigits(const std::wstring& s, size_t& pos, unsigned long long limit, unsigned long long& value) {
    const size_t begin = pos;
    value = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        const unsigned digit = static_cast<unsigned>(s[pos] - L'0');
        if (value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
        ++pos;
    }
    return pos > begin;
}

// Optional sign, then digits, and nothing else.
bool TryReadWhole(const std::wstring& s, long long& result) {
    size_t pos = 0;
    bool negative = false;
    if (pos < s.size() && (s[pos] == L'+' || s[pos] == L'-')) negative = s[pos++] == L'-';
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(LLONG_MAX) + 1 : static_cast<unsigned long long>(LLONG_MAX);
    unsigned long long magnitude = 0;
    if (!ScanDigits(s, pos, limit, magnitude) || pos != s.size()) return false;
    if (negative)
        result = magnitude == limit ? LLONG_MIN : -static_cast<long long>(magnitude);
    else
        result = static_cast<long long>(magnitude);
    return true;
}

std::wstring TrimControls(const std::wstring& s) {
    size_t first = 0, last = s.size();
    while (first < last && s[first] <= L' ') ++first;
    while (last > first && s[last - 1] <= L' ') --last;
    return s.substr(first, last - first);
}

// m * 10^e; exact for the powers a double holds exactly.
double ScaleByPowerOfTen(double m, long long e) {
    static const double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    for (; e > 22; e -= 22) {
        m *= 1e22;
        if (!std::isfinite(m)) return m;
    }
    for (; e < -22; e += 22) {
        m /= 1e22;
        if (m == 0) return m;
    }
    return e >= 0 ? m * exact[e] : m / exact[-e];
}

// A decimal number with "." as separator and an optional exponent.
bool TryReadDecimal(const std::wstring& s, double& result) {
    size_t pos = 0;
    bool negative = false;
    if (pos < s.size() && (s[pos] == L'+' || s[pos] == L'-')) negative = s[pos++] == L'-';

    // Up to 19 significant digits go into the mantissa; the rest only move
    // the decimal point.
    unsigned long long mantissa = 0;
    int kept = 0;
    long long exponent = 0;
    size_t digits = 0;
    auto take = [&](unsigned digit, bool fraction) {
        if (kept == 0 && digit == 0) {
            if (fraction) --exponent;
        } else if (kept < 19) {
            mantissa = mantissa * 10 + digit;
            ++kept;
            if (fraction) --exponent;
        } else if (!fraction) {
            ++exponent;
        }
        ++digits;
    };
    while (pos < s.size() && IsDigit(s[pos])) take(static_cast<unsigned>(s[pos++] - L'0'), false);
    if (pos < s.size() && s[pos] == L'.') {
        ++pos;
        while (pos < s.size() && IsDigit(s[pos])) take(static_cast<unsigned>(s[pos++] - L'0'), true);
    }
    if (digits == 0) return false;

    if (pos < s.size() && (s[pos] == L'e' || s[pos] == L'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < s.size() && (s[pos] == L'+' || s[pos] == L'-')) negativeExponent = s[pos++] == L'-';
        if (pos >= s.size() || !IsDigit(s[pos])) return false;
        long long written = 0;
        while (pos < s.size() && IsDigit(s[pos])) {
            if (written < 100000) written = written * 10 + (s[pos] - L'0');
            ++pos;
        }
        exponent += negativeExponent ? -written : written;
    }
    if (pos != s.size()) return false;

    double value = mantissa == 0 ? 0.0 : ScaleByPowerOfTen(static_cast<double>(mantissa), exponent);
    if (!std::isfinite(value)) return false;
    result = negative ? -value : value;
    return true;
}

// hh:mm:ss with an optional fraction of any length; the hours are not held
// to one day.
bool TryReadClockTime(const std::wstring& s, double& result) {
    size_t pos = 0;
    unsigned long long fields[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && (pos >= s.size() || s[pos++] != L':')) return false;
        if (!ScanDigits(s, pos, i == 0 ? 1000000 : 59, fields[i])) return false;
    }
    unsigned long long fraction = 0, scale = 1;
    if (pos < s.size() && s[pos] == L'.') {
        ++pos;
        if (pos >= s.size() || !IsDigit(s[pos])) return false;
        // Nine places are far finer than any time the converter prints.
        for (; pos < s.size() && IsDigit(s[pos]); ++pos) {
            if (scale < 1000000000ULL) {
                fraction = fraction * 10 + static_cast<unsigned>(s[pos] - L'0');
                scale *= 10;
            }
        }
    }
    if (pos != s.size()) return false;
    const unsigned long long whole = fields[0] * 3600 + fields[1] * 60 + fields[2];
    result = static_cast<double>(whole * scale + fraction) / static_cast<double>(scale);
    return true;
}

}  // namespace

int VideoBitrate(const std::wstring& sourceBitrate) {
    long long source = 0;
    if (!TryReadWhole(sourceBitrate, source) || source < INT_MIN || source > INT_MAX) source = 1000;
    const long long quarter = source / 4;
    return quarter <= 800 ? 800 : static_cast<int>(quarter);
}

std::wstring ProbeCommand(const std::wstring& appFolder, const std::wstring& sourceFile) {
    return QuoteArgument(appFolder + L"ffmpeg.exe") + L" -i " + QuoteArgument(sourceFile);
}

std::wstring EncodeCommand(int formatIndex, const std::wstring& appFolder, const std::wstring& sourceFile,
                           const std::wstring& outputFile, const std::wstring& sourceBitrate,
                           const picture::PictureDecision& picture) {
    const OutputFormat* row = FormatRow(formatIndex);
    if (!row) return std::wstring();
    // A clip's streams are not mapped: the converter picks them itself.
    const std::wstring filters = picture::BuildPictureArguments(picture, row->picture).Filters(false);
    return EncodeCommandFrom(formatIndex, appFolder, L" -i " + QuoteArgument(sourceFile) + filters, outputFile,
                             sourceBitrate);
}

std::wstring EncodeCommandFrom(int formatIndex, const std::wstring& appFolder, const std::wstring& inputArguments,
                               const std::wstring& outputFile, const std::wstring& sourceBitrate) {
    const OutputFormat* row = FormatRow(formatIndex);
    if (!row) return std::wstring();
    const OutputFormat& format = *row;
    std::wstring command = QuoteArgument(appFolder + L"ffmpeg.exe") + inputArguments + format.argsBefore;
    if (format.TakesBitrate()) command += std::to_wstring(VideoBitrate(sourceBitrate)) + L"k " + format.argsAfter;
    return command + QuoteArgument(outputFile);
}

std::wstring NormalizeOutputFolder(const std::wstring& folder) {
    std::wstring normalized = TrimControls(folder);
    if (!normalized.empty() && normalized.back() != L'\\') normalized += L'\\';
    return normalized;
}

std::wstring OutputCandidateName(const std::wstring& clipFileName, const std::wstring& suffix, int n) {
    const std::wstring ending = n == 0 ? suffix : L"(" + std::to_wstring(n) + L")" + suffix;
    const size_t dot = clipFileName.rfind(L'.');
    return (dot == std::wstring::npos ? clipFileName : clipFileName.substr(0, dot)) + ending;
}

std::wstring FirstFreeOutputPath(const std::wstring& normalizedFolder, const std::wstring& clipPath,
                                 const std::wstring& suffix, int maxCounter) {
    const size_t separator = clipPath.find_last_of(L"\\:");
    const std::wstring clipFileName = separator == std::wstring::npos ? clipPath : clipPath.substr(separator + 1);
    for (int n = 0; n <= maxCounter; ++n) {
        std::wstring candidate = normalizedFolder + OutputCandidateName(clipFileName, suffix, n);
        if (!FileExists(candidate)) return candidate;
    }
    return std::wstring();
}

bool CutValue(const std::wstring& text, const std::wstring& startMarker, const std::wstring& endMarker,
              std::wstring& value) {
    if (startMarker.empty() || endMarker.empty()) return false;
    const size_t start = text.find(startMarker);
    if (start == std::wstring::npos) return false;
    // The end marker is looked for from the start marker itself: one that
    // overlaps the start marker leaves an empty value.
    const size_t end = text.find(endMarker, start);
    if (end == std::wstring::npos) return false;
    const size_t from = start + startMarker.size();
    value = end > from ? TrimControls(text.substr(from, end - from)) : std::wstring();
    return true;
}

unsigned ReadDurationSeconds(const std::wstring& text) {
    size_t pos = 0;
    unsigned long long fields[3] = {};
    for (int i = 0; i < 3; ++i) {
        SkipBlanks(text, pos);
        if (i > 0) {
            if (pos >= text.size() || text[pos] != L':') return 0;
            ++pos;
            SkipBlanks(text, pos);
        }
        if (!ScanDigits(text, pos, 1000000, fields[i])) return 0;
    }
    SkipBlanks(text, pos);
    if (pos < text.size() && text[pos] == L'.') {
        ++pos;
        SkipBlanks(text, pos);
        unsigned long long milliseconds = 0;
        if (!ScanDigits(text, pos, 1000000, milliseconds) || milliseconds >= 1000) return 0;
        SkipBlanks(text, pos);
    }
    if (pos != text.size() || fields[0] >= 24 || fields[1] >= 60 || fields[2] >= 60) return 0;
    return static_cast<unsigned>(fields[0] * 3600 + fields[1] * 60 + fields[2]);
}

long long ReadWholeNumber(const std::wstring& text) {
    long long value = 0;
    return TryReadWhole(text, value) ? value : 0;
}

double ReadTimeReached(const std::wstring& text) {
    size_t first = 0, last = text.size();
    while (first < last && text[first] == L' ') ++first;
    while (last > first && text[last - 1] == L' ') --last;
    const std::wstring core = text.substr(first, last - first);
    double value = 0;
    if (TryReadDecimal(core, value) || TryReadClockTime(core, value)) return value;
    return 0;
}

long long RoundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return LLONG_MAX;
    if (value <= -9223372036854775808.0) return LLONG_MIN;
    const double below = std::floor(value);
    const double rest = value - below;
    long long rounded = static_cast<long long>(below);
    if (rest > 0.5 || (rest == 0.5 && (rounded & 1) != 0)) ++rounded;
    return rounded;
}

int ProgressPercent(double secondsReached, unsigned durationSeconds, int maxPercent) {
    const long long reached = RoundHalfEven(secondsReached);
    if (durationSeconds == 0 || reached <= 0) return -1;
    const long long percent =
        RoundHalfEven(static_cast<double>(reached) / static_cast<double>(durationSeconds) * 100.0);
    return percent > maxPercent ? maxPercent : static_cast<int>(percent);
}
