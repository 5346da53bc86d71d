// The command line's arguments read, before anything looks at a disc: the
// command, the source, and the options with their values as given. What a
// value means on a disc (a title's number, a track) is read later.
#pragma once

#include <string>
#include <vector>

// The exit codes.
constexpr int kExitSaved = 0;         // every file made and checked whole
constexpr int kExitQuestioned = 1;    // a file kept, but with a warning
constexpr int kExitFailed = 2;        // nothing usable made, or nothing could start
constexpr int kExitBadArguments = 3;  // the arguments make no sense (or not for this disc)
constexpr int kExitStopped = 4;       // stopped by Ctrl+C or Ctrl+Break

struct CliArguments {
    enum class Command { List, Convert, Help };
    Command command = Command::Help;
    std::wstring source;     // list, convert
    std::wstring helpTopic;  // help: "convert", or empty
    bool json = false;       // list --json
    // convert's options as given; empty when not given.
    std::wstring title;      // a number, "main" or "all"
    std::wstring clip;       // a VOB file's name
    std::wstring format;     // a label or a short name
    std::wstring quality;    // high, standard or small
    std::wstring audio;      // a language code or a number
    std::wstring subtitles;  // "none", "forced", a language code or a number
    std::wstring chapters;   // "A" or "A-B"
    std::wstring angle;      // a number
    std::wstring out;        // a folder
};

// Reads the arguments after the program's name. False with the reason
// when they make no sense; a bare --help (or -h, /?) asks for help.
bool ParseArguments(const std::vector<std::wstring>& arguments, CliArguments& parsed, std::wstring& error);

// The usage, and the usage of convert with its options explained.
std::wstring UsageText();
std::wstring ConvertUsageText();

// A positive whole number of at most five digits, else 0.
int SmallNumber(const std::wstring& text);
// Whether the text is a language code as the disc gives them: two letters.
bool IsLanguageCode(const std::wstring& text);
