// Text conversions between the encodings Korvane meets: UTF-16 inside,
// UTF-8 on pipes and in files, the OEM code page on a console program's
// output, and the system's own texts for error codes.
#pragma once

#include <windows.h>

#include <cstddef>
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
