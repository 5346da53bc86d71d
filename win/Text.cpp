/*
 * Converts text between UTF-16 and the encodings at the program's edges, and builds the strings
 * its messages and lists show. The three decoders and encoders work alike: one system call
 * measures the result, a second fills a string of that size, and empty or unconvertible input
 * gives an empty string. The functions share no state, so calls need no order. SystemMessage
 * builds on SystemText, and the one-argument FileSizeText looks up the user's separator for the
 * other.
 */
#include "Text.h"

#include <climits>
#include <cwchar>

std::wstring FromUtf8(const std::string& text) {
    // The system call takes its length as an int, so a text longer than INT_MAX is refused whole
    // rather than cut by the cast.
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return {};
    const int size = static_cast<int>(text.size());
    const int needed = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, &wide[0], needed);
    return wide;
}

std::string ToUtf8(const std::wstring& text) {
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return {};
    const int size = static_cast<int>(text.size());
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string narrow(static_cast<size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &narrow[0], needed, nullptr, nullptr);
    return narrow;
}

std::wstring DecodeConsoleText(const char* bytes, size_t count) {
    size_t length = 0;
    while (length < count && bytes[length] != 0) ++length;
    // Unlike the two conversions above, too long an output is cut here, not dropped.
    if (length > static_cast<size_t>(INT_MAX)) length = INT_MAX;
    if (length == 0) return std::wstring();
    const int source = static_cast<int>(length);
    const int needed = ::MultiByteToWideChar(CP_OEMCP, 0, bytes, source, nullptr, 0);
    if (needed <= 0) return std::wstring();
    std::wstring text(static_cast<size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_OEMCP, 0, bytes, source, &text[0], needed);
    return text;
}

std::wstring SystemText(DWORD error) {
    wchar_t text[512] = {};
    // No arguments are passed for placeholders such as %1 in a system text, so the flag must leave
    // them as they stand. A failed lookup returns length 0, which makes the string empty.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                          0, text, 512, nullptr);
    std::wstring out(text, length);
    while (!out.empty() && out.back() <= L' ') out.pop_back();
    return out;
}

std::wstring SystemMessage(DWORD error) {
    std::wstring out = SystemText(error);
    while (!out.empty() && (out.back() == L' ' || out.back() == L'.')) out.pop_back();
    if (out.empty()) out = L"error " + std::to_wstring(error);
    return out;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::wstring Fill(const char* pattern, std::initializer_list<std::wstring_view> pieces) {
    std::wstring text;
    for (const char* at = pattern; *at != '\0'; ++at) {
        // at[1] is at worst the closing zero, so a "%" at the end is read safely. "%2" gives index
        // 1; anything that is no digit from 1 to 9 gives pieces.size(), which fails the test below
        // and is copied literally, as is a number beyond the pieces given.
        const size_t piece = at[1] >= '1' && at[1] <= '9' ? static_cast<size_t>(at[1] - '1') : pieces.size();
        if (*at == '%' && piece < pieces.size()) {
            text += pieces.begin()[piece];
            // Skips the digit; the loop's own step passes the "%". Inserted text is not scanned
            // again, so a "%1" inside a path stays.
            ++at;
        } else {
            text += static_cast<wchar_t>(static_cast<unsigned char>(*at));
        }
    }
    return text;
}

std::wstring ClockText(double seconds, bool withHours) {
    // Negative, NaN and huge lengths become 0, since converting them to unsigned would be
    // undefined. 6730.9 becomes 6730: 1 hour, 112 % 60 = 52 minutes, 10 seconds, "1:52:10".
    const unsigned whole = seconds > 0 && seconds < 4e9 ? static_cast<unsigned>(seconds) : 0;
    wchar_t text[32];
    if (whole >= 3600 || withHours)
        std::swprintf(text, 32, L"%u:%02u:%02u", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::swprintf(text, 32, L"%u:%02u", whole / 60, whole % 60);
    return text;
}

std::wstring MegabytesText(uint64_t bytes, bool roundUp) {
    // Testing the remainder instead of adding 999999 first cannot overflow. 120000001 bytes give
    // 121 rounded up, 120 rounded down.
    const uint64_t megabytes = bytes / 1000000 + (roundUp && bytes % 1000000 != 0 ? 1 : 0);
    return std::to_wstring(megabytes) + L" MB";
}

std::wstring FileSizeText(uint64_t size, wchar_t decimalSeparator) {
    wchar_t text[64];
    if (size >= 1000000) {
        std::swprintf(text, 64, L"%.2f MB", static_cast<double>(size) / 1000000.0);
    } else if (size >= 1000) {
        std::swprintf(text, 64, L"%.2f KB", static_cast<double>(size) / 1000.0);
    } else {
        std::swprintf(text, 64, L"%llu Bytes", static_cast<unsigned long long>(size));
        return text;
    }
    std::wstring result = text;
    for (wchar_t& c : result) {
        if (c == L'.') c = decimalSeparator;
    }
    return result;
}

std::wstring FileSizeText(uint64_t size) {
    wchar_t separator[8] = L".";
    // The returned count includes the closing zero, so below 2 means failure or an empty
    // separator. Only the first character is used.
    if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) < 2) separator[0] = L'.';
    return FileSizeText(size, separator[0]);
}
