// A disc's titles listed in a short-lived child process: the same reading
// as ReadDiscTitles, done by Korvane started again with a private switch,
// so that a disc whose structure makes libdvdread crash, hang or run wild
// ends that child and never the program; the caller gets a failure instead.
#pragma once

#include <string>
#include <vector>

#include "DiscTitles.h"

// The private switch: "korvane.exe --list-titles <disc root>".
constexpr wchar_t kListTitlesSwitch[] = L"--list-titles";

// How long a listing may take, disc spin-up included, before its child is
// ended.
constexpr unsigned long kListTitlesMilliseconds = 60000;

// Every title of the disc, in disc order, as ReadDiscTitles lists them, read
// by the helper program (by default the running program itself, which must
// handle the switch with ListTitlesIfAsked) in a child process. When the
// child fails (crashes, takes longer than milliseconds, or ends without a
// complete list) the result is empty and failure, if given, is set to
// "The disc's titles could not be read: its structure may be damaged." (empty
// otherwise). A disc without titles is no failure.
std::vector<DiscTitle> ReadDiscTitlesApart(const std::wstring& discRoot, std::wstring* failure = nullptr,
                                           const std::wstring& helper = std::wstring(),
                                           unsigned long milliseconds = kListTitlesMilliseconds);

// The child's side. When the command line is "<program> --list-titles
// <disc root>", writes the disc's titles to standard output and returns the
// process's exit code (0); otherwise returns -1 and does nothing.
int ListTitlesIfAsked(const wchar_t* commandLine);

// The titles as the child writes them, and back; false for text that is not
// a complete list.
std::string TitlesText(const std::vector<DiscTitle>& titles);
bool ParseTitlesText(const std::string& text, std::vector<DiscTitle>& titles);
