/*
 * Reads size, picture count and picture rate out of the converter's text and scales them to a
 * whole source. ReadSampleEncode finds the closing stats line first and works from there back to
 * the last status before it, then looks up the output's picture rate separately. BytesForSeconds
 * needs what it fills in: without pictures and a rate there is no length to divide by.
 */
#include "SampleEstimate.h"

#include <cmath>

#include "ConverterText.h"

namespace {

// The kilobytes right after key in the stats line that starts at `from`.
bool KilobytesAfter(const std::wstring& text, size_t from, const wchar_t* key, uint64_t& bytes) {
    const size_t at = text.find(key, from);
    if (at == std::wstring::npos) return false;
    const size_t start = at + std::wstring(key).size();
    // Only digits may stand between key and unit, so a size printed as anything else fails the
    // whole reading instead of counting as zero.
    const size_t end = text.find(L"kB", start);
    if (end == std::wstring::npos || end == start) return false;
    for (size_t i = start; i < end; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
    }
    bytes = static_cast<uint64_t>(ReadWholeNumber(text.substr(start, end - start))) * 1024;
    return true;
}

}  // namespace

bool ReadSampleEncode(const std::wstring& converterText, SampleEncode& encode) {
    // Filled apart and copied at the end, so a failed reading leaves the caller's encode as it
    // was.
    SampleEncode read;
    // The search is case-sensitive: the "Video:" of a stream line does not match.
    const size_t stats = converterText.rfind(L"video:");
    if (stats == std::wstring::npos) return false;
    const wchar_t* keys[] = {L"video:", L"audio:", L"subtitle:", L"other streams:"};
    for (const wchar_t* key : keys) {
        uint64_t bytes = 0;
        if (!KilobytesAfter(converterText, stats, key, bytes)) return false;
        read.bytes += bytes;
    }
    const size_t frame = converterText.rfind(L"frame=", stats);
    if (frame == std::wstring::npos) return false;
    size_t at = frame + 6;
    while (at < converterText.size() && converterText[at] == L' ') ++at;
    size_t end = at;
    while (end < converterText.size() && converterText[end] >= L'0' && converterText[end] <= L'9') ++end;
    const long long frames = ReadWholeNumber(converterText.substr(at, end - at));
    if (frames <= 0) return false;
    read.frames = static_cast<uint64_t>(frames);
    // The output's picture: "Output #0, ..." then its video stream's rate.
    const size_t output = converterText.find(L"Output #0");
    const size_t video = output == std::wstring::npos ? output : converterText.find(L": Video: ", output);
    const size_t fps = video == std::wstring::npos ? video : converterText.find(L" fps", video);
    const size_t lineEnd = video == std::wstring::npos ? video : converterText.find(L'\n', video);
    // The rate must stand on the video stream's own line; one found further down belongs to
    // something else.
    if (fps == std::wstring::npos || (lineEnd != std::wstring::npos && fps > lineEnd)) return false;
    // Walks back from " fps" over digits and dots, so "29.97 fps" gives "29.97".
    size_t begin = fps;
    while (begin > 0 && ((converterText[begin - 1] >= L'0' && converterText[begin - 1] <= L'9') ||
                         converterText[begin - 1] == L'.'))
        --begin;
    read.frameRate = ReadTimeReached(converterText.substr(begin, fps - begin));
    if (!(read.frameRate > 0)) return false;
    encode = read;
    return true;
}

uint64_t BytesForSeconds(const SampleEncode& encode, double durationSeconds) {
    const double seconds = encode.Seconds();
    if (!(seconds > 0) || !(durationSeconds > 0)) return 0;
    // For example, 75 pictures at 25 fps are 3 seconds; 787 kB of them are 805888 bytes, so 60
    // seconds take about 16.1 million. A part of a byte is rounded up.
    return static_cast<uint64_t>(std::ceil(static_cast<double>(encode.bytes) / seconds * durationSeconds));
}
