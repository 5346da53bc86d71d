// Pure routines of the conversion: the format table, the converter's
// command lines, output naming, and reading the converter's console text.
// They hold no window state, so the tests call them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Files.h"
#include "OutputFormats.h"
#include "PictureFilters.h"
#include "Text.h"

// The video bitrate in kb/s for a source bitrate text: a quarter of it,
// never below 800; an empty or non-numeric text counts as 1000.
int VideoBitrate(const std::wstring& sourceBitrate);

// "<appFolder>ffmpeg.exe" -i "<source>"
std::wstring ProbeCommand(const std::wstring& appFolder, const std::wstring& sourceFile);

// The whole encode command of a format row, with the picture made as
// decided (the row's shape alone for a source nothing is known of); empty
// for an index with no row.
std::wstring EncodeCommand(int formatIndex, const std::wstring& appFolder, const std::wstring& sourceFile,
                           const std::wstring& outputFile, const std::wstring& sourceBitrate,
                           const picture::PictureDecision& picture = picture::PictureDecision());
// The same with the input the arguments give (" -i <file>", or a stream on
// standard input with its maps, each with the picture's filters after it)
// in place of the source file.
std::wstring EncodeCommandFrom(int formatIndex, const std::wstring& appFolder, const std::wstring& inputArguments,
                               const std::wstring& outputFile, const std::wstring& sourceBitrate);

// ---------------------------------------------------------------------------
// Output naming.

// Removes leading and trailing blanks and control characters and makes the
// folder end with exactly the one backslash it needs.
std::wstring NormalizeOutputFolder(const std::wstring& folder);

// The candidate file name for counter n: the clip's extension (the text
// from the last "." of its file name on) replaced by the suffix, with
// "(n)" before the suffix when n is 1 or more. A name without a dot gets
// the ending appended.
std::wstring OutputCandidateName(const std::wstring& clipFileName, const std::wstring& suffix, int n);

// The first candidate path in the (normalized) folder at which no file
// exists, trying counters 0 to maxCounter; empty when every one is taken.
// A folder bearing a candidate's name does not make it taken.
std::wstring FirstFreeOutputPath(const std::wstring& normalizedFolder, const std::wstring& clipPath,
                                 const std::wstring& suffix, int maxCounter = 100000);

// ---------------------------------------------------------------------------
// Reading the converter's console text. The converter's numbers are machine
// text: they read the same under every regional setting.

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
