// Text conversions between the encodings Korvane meets: UTF-16 inside,
// UTF-8 on pipes and in files, the OEM code page on a console program's
// output, and the system's own texts for error codes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// UTF-8 bytes as UTF-16, and back. Invalid sequences become U+FFFD.
std::wstring FromUtf8(const std::string& text);
std::string ToUtf8(const std::wstring& text);

// Console bytes from a child program, read as OEM code page text up to the
// first 0 byte, as UTF-16.
std::wstring DecodeConsoleText(const char* bytes, size_t count);

// The system's text for an error code as it gives it, without the line
// break at its end; empty when the system has none.
std::wstring SystemText(DWORD error);

// The same without the full stop at its end; "error <code>" when the system
// has no text.
std::wstring SystemMessage(DWORD error);

// The text in double quotes, as messages name files: "name".
std::wstring Quoted(const std::wstring& text);

// A message from its pattern (ASCII), each "%1" to "%9" in it replaced by
// the piece of that number: Fill("\"%1\" holds only %2.", {path, length}).
// One call and a narrow pattern in place of a chain of concatenations,
// which the program's size feels.
std::wstring Fill(const char* pattern, std::initializer_list<std::wstring_view> pieces);

// ---------------------------------------------------------------------------
// The numbers the messages and lists show, each said one way only.

// A length as h:mm:ss ("1:52:10"), or below an hour as m:ss ("0:24") unless
// withHours ("0:00:24"); the fraction dropped.
std::wstring ClockText(double seconds, bool withHours = false);

// Whole megabytes (decimal units) as the space messages give them, "120 MB":
// rounded down for what there is, up for what may be needed.
std::wstring MegabytesText(uint64_t bytes, bool roundUp);

// A file's size as the clip list shows it: bytes, KB or MB (decimal units),
// the last two with two decimals and the given separator, or the user's
// own: "1073.71 MB", "20.50 KB", "999 Bytes".
std::wstring FileSizeText(uint64_t size, wchar_t decimalSeparator);
std::wstring FileSizeText(uint64_t size);
