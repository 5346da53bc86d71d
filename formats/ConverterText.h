// Reading the converter's console text: every number it prints is read
// here, by hand, so that the user's regional settings never change a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The text between the first startMarker and the first endMarker at or
// after it, trimmed of characters of code 32 and below at both ends.
// False when either marker is missing.
bool CutValue(const std::wstring& text, const std::wstring& startMarker, const std::wstring& endMarker,
              std::wstring& value);

// Whole seconds of a duration hh:mm:ss[.ff]; 0 when it does not read or
// lies outside one day.
unsigned ReadDurationSeconds(const std::wstring& text);

// A whole decimal number with an optional sign; 0 when it does not read.
long long ReadWholeNumber(const std::wstring& text);

// Seconds reached, given either as a decimal number (1356.20) or as
// hh:mm:ss.ff (00:22:36.20); 0 when it does not read.
double ReadTimeReached(const std::wstring& text);

// Nearest whole number, an exact half to the even neighbour.
long long RoundHalfEven(double value);

// The progress percentage of secondsReached within duration, rounded half
// to even and held to maxPercent; -1 when it shows nothing (no duration or
// a time that rounds to 0 or less).
int ProgressPercent(double secondsReached, unsigned durationSeconds, int maxPercent);

// The whole number right after key (blanks skipped), the key searched from
// `from`: "TFF: 12" gives 12; a number of more than 13 digits is held near
// 2^40. False when the key or the number is missing.
bool NumberAfter(const std::wstring& text, const wchar_t* key, int64_t& value, size_t from = 0);

// The decimal number (digits and a point, 29.97) that ends right before
// `end`; 0 when there is none or it does not read.
double DecimalBefore(const std::wstring& text, size_t end);

// The duration the converter gives for a file it reads ("Duration:
// 00:00:24.00,"); false for "N/A", a missing or unreadable duration, or 0.
bool ReadProbedDuration(const std::wstring& probeLog, double& seconds);

// Whether the sound streams the converter describes ("Stream #0:1[0x80]:
// Audio: ac3, 48000 Hz, mono, fltp, 192 kb/s") are all mono; false when it
// names none.
bool ProbedSoundIsMono(const std::wstring& probeLog);
