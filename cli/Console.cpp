/*
 * Writes text to the standard handles and keeps one progress line that is overwritten in place.
 * WriteOut and WriteErr share Write, and ProgressLine remembers the length last shown so that it
 * can wipe leftovers.
 */
#include "Console.h"

#include <windows.h>

#include "Text.h"

namespace {

void Write(DWORD which, const std::wstring& text) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD mode = 0, written = 0;
    // This call succeeds only for a console, which makes it the test for choosing UTF-16 over
    // UTF-8 bytes.
    if (::GetConsoleMode(handle, &mode)) {
        ::WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string bytes = ToUtf8(text);
    ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

void WriteOut(const std::wstring& text) { Write(STD_OUTPUT_HANDLE, text); }
void WriteErr(const std::wstring& text) { Write(STD_ERROR_HANDLE, text); }

void ProgressLine::Show(const std::wstring& line) {
    // Blanks wipe what a longer line before left.
    const std::wstring wipe(shown_ > line.size() ? shown_ - line.size() : 0, L' ');
    // The return goes back to the line's start without a new line. After 20 characters, a line of
    // 12 is followed by 8 blanks.
    WriteErr(L"\r" + line + wipe);
    shown_ = line.size();
}

void ProgressLine::End() {
    // With no line shown, a call adds no empty line, so callers may end it freely.
    if (shown_ == 0) return;
    WriteErr(L"\r\n");
    shown_ = 0;
}
