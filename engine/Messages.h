// A message for the user as the engine words it: its text, the title of
// the window's box, and how grave it is (the box's icon, the command line's
// exit code).
#pragma once

#include <string>
#include <utility>

enum class Severity { Information, Warning, Error };

struct Message {
    std::wstring text;     // empty: nothing to say
    std::wstring caption;  // "Information", "Error", "INFORMATION", "WARNING", "ERROR"
    Severity severity = Severity::Information;

    bool Empty() const { return text.empty(); }
};

inline Message InformationMessage(std::wstring text, const wchar_t* caption = L"Information") {
    return Message{std::move(text), caption, Severity::Information};
}
inline Message WarningMessage(std::wstring text) { return Message{std::move(text), L"WARNING", Severity::Warning}; }
inline Message ErrorMessage(std::wstring text, const wchar_t* caption = L"ERROR") {
    return Message{std::move(text), caption, Severity::Error};
}
