/*
 * Makes the output path in two steps: the chosen folder is trimmed and closed with a backslash,
 * then numbered names are tried in it until one is free. FirstFreeOutputPath joins folder and name
 * without adding a separator, so it needs the folder as NormalizeOutputFolder returns it.
 */
#include "OutputNames.h"

#include "Files.h"

std::wstring NormalizeOutputFolder(const std::wstring& folder) {
    size_t first = 0, last = folder.size();
    while (first < last && folder[first] <= L' ') ++first;
    while (last > first && folder[last - 1] <= L' ') --last;
    std::wstring normalized = folder.substr(first, last - first);
    // An empty folder stays empty, so the path made from it stays relative instead of starting at
    // a drive's root.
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
    // Cutting the folder off first keeps a dot in a folder's name from being taken for the start
    // of the extension.
    const size_t separator = clipPath.find_last_of(L"\\:");
    const std::wstring clipFileName = separator == std::wstring::npos ? clipPath : clipPath.substr(separator + 1);
    for (int n = 0; n <= maxCounter; ++n) {
        std::wstring candidate = normalizedFolder + OutputCandidateName(clipFileName, suffix, n);
        if (!FileExists(candidate)) return candidate;
    }
    return std::wstring();
}
