// The output file's name: the folder as chosen, and the first name of the
// counter rule that no file holds. A file of the same name is never
// overwritten.
#pragma once

#include <string>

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
