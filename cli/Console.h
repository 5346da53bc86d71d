// The command line's output: text to standard output or standard error,
// as UTF-16 to a console and as UTF-8 to anything else (a pipe, a file),
// and the one progress line on standard error that is written over as the
// conversion goes on.
#pragma once

#include <string>

// Writes the text as it is (line ends included).
void WriteOut(const std::wstring& text);
void WriteErr(const std::wstring& text);

class ProgressLine {
public:
    // Shows the line in place of the one shown before.
    void Show(const std::wstring& line);
    // Ends the line shown, so that what follows starts on a line of its own.
    void End();

private:
    size_t shown_ = 0;  // the length of the line shown; 0 when none is
};
