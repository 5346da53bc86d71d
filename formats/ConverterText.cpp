/*
 * Reads numbers, times and marked values out of the converter's printed text and turns a time
 * reached into a percentage. The strict scanners in the unnamed namespace report failure as false;
 * the public readers that return a number directly turn that into 0, while those that return a
 * bool leave the caller's value untouched. ReadProbedDuration shows the usual path: CutValue takes
 * out the text between two markers, then ReadTimeReached tries it as a decimal and as a clock
 * time. No state is kept between calls.
 */
#include "ConverterText.h"

#include <algorithm>
#include <climits>
#include <cmath>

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
        // Tested before multiplying, so value never passes limit or overflows. With limit 59, a 9
        // after 5 is taken (5 <= 50 / 10), but a 0 after 6 is refused (6 > 59 / 10). The limit
        // must be at least 9, or the subtraction could wrap.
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
    // The negative side reaches one further: 9223372036854775808 is accepted only after a minus
    // sign.
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(LLONG_MAX) + 1 : static_cast<unsigned long long>(LLONG_MAX);
    unsigned long long magnitude = 0;
    if (!ScanDigits(s, pos, limit, magnitude) || pos != s.size()) return false;
    // The magnitude of LLONG_MIN does not fit a long long, so that value is named instead of cast
    // and negated.
    if (negative)
        result = magnitude == limit ? LLONG_MIN : -static_cast<long long>(magnitude);
    else
        result = static_cast<long long>(magnitude);
    return true;
}

// Cuts every character up to and including the blank from both ends, so tabs and line ends go too.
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
    // Larger powers go in steps of 22, the last exact one: an e of 50 multiplies by 1e22 twice,
    // then by 1e6. Once the value is infinite or zero, further steps cannot change it.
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
    // The value is mantissa * 10^exponent throughout: 1.05 ends as 105 and -2. Leading zeros use
    // up none of the 19 places, which all fit an unsigned long long.
    auto take = [&](unsigned digit, bool fraction) {
        if (kept == 0 && digit == 0) {
            if (fraction) --exponent;
        } else if (kept < 19) {
            mantissa = mantissa * 10 + digit;
            ++kept;
            if (fraction) --exponent;
        } else if (!fraction) {
            // A whole digit that no longer fits still makes the number ten times larger; a
            // fraction digit dropped there changes nothing.
            ++exponent;
        }
        ++digits;
    };
    while (pos < s.size() && IsDigit(s[pos])) take(static_cast<unsigned>(s[pos++] - L'0'), false);
    if (pos < s.size() && s[pos] == L'.') {
        ++pos;
        while (pos < s.size() && IsDigit(s[pos])) take(static_cast<unsigned>(s[pos++] - L'0'), true);
    }
    // Zeros count as digits here, so "0", ".5" and "5." pass, while "." and an empty text fail.
    if (digits == 0) return false;

    if (pos < s.size() && (s[pos] == L'e' || s[pos] == L'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < s.size() && (s[pos] == L'+' || s[pos] == L'-')) negativeExponent = s[pos++] == L'-';
        if (pos >= s.size() || !IsDigit(s[pos])) return false;
        long long written = 0;
        while (pos < s.size() && IsDigit(s[pos])) {
            // Further digits are read but not added, which keeps written below 1000000 and free of
            // overflow.
            if (written < 100000) written = written * 10 + (s[pos] - L'0');
            ++pos;
        }
        exponent += negativeExponent ? -written : written;
    }
    if (pos != s.size()) return false;

    // 1e400 becomes infinite and is refused, while 1e-400 shrinks to 0 and is accepted.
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
    // 01:02:03.5 gives whole 3723, fraction 5 and scale 10, so 37235 / 10 = 3723.5. With the hours
    // held to 1000000 and scale to 10^9, the product fits 64 bits.
    const unsigned long long whole = fields[0] * 3600 + fields[1] * 60 + fields[2];
    result = static_cast<double>(whole * scale + fraction) / static_cast<double>(scale);
    return true;
}

}  // namespace

bool CutValue(const std::wstring& text, const std::wstring& startMarker, const std::wstring& endMarker,
              std::wstring& value) {
    // An empty marker would be found at any place, so it counts as not found.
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

// Stricter than TryReadClockTime about the range, with hours below 24, but it allows blanks around
// each part. "01:02:03.500" gives 3723: the fraction must be below 1000 and is then dropped.
// Malformed text gives 0, the same as a duration of zero.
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

// Blanks are not trimmed: " 12" gives 0, as does a number too large for a long long.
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
    // "90.5" passes as a decimal; "00:01:30.50" fails there at its first colon and is read as a
    // clock time, also 90.5.
    if (TryReadDecimal(core, value) || TryReadClockTime(core, value)) return value;
    return 0;
}

long long RoundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    // Both ends are caught before the cast below, which is undefined for a double out of range.
    // This literal rounds up to 2^63, one past LLONG_MAX, so the test has to include equality.
    if (value >= 9223372036854775807.0) return LLONG_MAX;
    if (value <= -9223372036854775808.0) return LLONG_MIN;
    const double below = std::floor(value);
    const double rest = value - below;
    long long rounded = static_cast<long long>(below);
    // A half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5, whose floor is -3,
    // gives -2.
    if (rest > 0.5 || (rest == 0.5 && (rounded & 1) != 0)) ++rounded;
    return rounded;
}

int ProgressPercent(double secondsReached, unsigned durationSeconds, int maxPercent) {
    const long long reached = RoundHalfEven(secondsReached);
    // -1 means there is no progress to show: the duration is unknown, or the time reached rounds
    // to 0, as 0.4 does.
    if (durationSeconds == 0 || reached <= 0) return -1;
    const long long percent =
        RoundHalfEven(static_cast<double>(reached) / static_cast<double>(durationSeconds) * 100.0);
    // Capped before the cast, so a time far past the duration cannot overflow the int.
    return percent > maxPercent ? maxPercent : static_cast<int>(percent);
}

// Only the first key at or after from is tried; when no number follows it, the result is false
// even if a later one has one.
bool NumberAfter(const std::wstring& text, const wchar_t* key, int64_t& value, size_t from) {
    size_t pos = text.find(key, from);
    if (pos == std::wstring::npos) return false;
    pos += std::char_traits<wchar_t>::length(key);
    while (pos < text.size() && text[pos] == L' ') ++pos;
    const bool negative = pos < text.size() && text[pos] == L'-';
    if (negative) ++pos;
    if (pos >= text.size() || !IsDigit(text[pos])) return false;
    int64_t number = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
        // Digits stop being added once number reaches 2^40, so it cannot overflow, but a longer
        // number comes out cut short.
        if (number < (int64_t{1} << 40)) number = number * 10 + (text[pos] - L'0');
    }
    value = negative ? -number : number;
    return true;
}

// Walks back from end over digits and points, so the number must touch end: a blank just before it
// gives 0. A sign is not taken in, and "1.2.3" gives 0.
double DecimalBefore(const std::wstring& text, size_t end) {
    size_t begin = std::min(end, text.size());
    end = begin;
    while (begin > 0 && (IsDigit(text[begin - 1]) || text[begin - 1] == L'.')) --begin;
    double value = 0;
    return TryReadDecimal(text.substr(begin, end - begin), value) ? value : 0;
}

bool ReadProbedDuration(const std::wstring& probeLog, double& seconds) {
    std::wstring value;
    if (!CutValue(probeLog, L"Duration:", L",", value)) return false;
    const double read = ReadTimeReached(value);
    // A duration printed as "N/A" reads as 0 and is refused here.
    if (!(read > 0)) return false;
    seconds = read;
    return true;
}

// Every line naming a sound stream must say mono: one stereo stream makes the answer false, and so
// does a log without sound.
bool ProbedSoundIsMono(const std::wstring& probeLog) {
    bool named = false;
    for (size_t at = probeLog.find(L"Audio: "); at != std::wstring::npos; at = probeLog.find(L"Audio: ", at + 1)) {
        const size_t end = probeLog.find_first_of(L"\r\n", at);
        const std::wstring line = probeLog.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
        // The last test takes a line that ends in ", mono" with no comma after it; the size check
        // keeps the subtraction from wrapping.
        if (line.find(L", mono,") == std::wstring::npos && line.find(L", 1 channels,") == std::wstring::npos &&
            !(line.size() >= 6 && line.compare(line.size() - 6, 6, L", mono") == 0))
            return false;
        named = true;
    }
    return named;
}
