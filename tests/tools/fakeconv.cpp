// fakeconv: a scripted stand-in for the converter. The tests copy it as
// ffmpeg.exe into a program folder, so Korvane starts it with the converter's
// real command lines:
//   probe pass:    "<dir>\ffmpeg.exe" -i "<source>"
//   analysis pass: "<dir>\ffmpeg.exe" -f mpeg -i - <filters> -f null -
//   encode pass:   "<dir>\ffmpeg.exe" -i "<source>" <format arguments> "<output>"
// A run whose output is "-f null -" is the analysis pass; any other run with
// more arguments than "-i <source>" is an encode pass, whose last argument
// is the output file.
//
// At start it appends its whole command line (UTF-8, ending in CR LF) to
// fakeconv.log in its own folder, then runs a script read from fakeconv.txt
// in that folder. The script is bytes, one step a line:
//
//   # a comment (also blank lines are skipped)
//   [probe]                  steps of the probe pass
//   [analyse]                steps of the analysis pass
//   [encode]                 steps of the encode pass
//   [encode VTS_01_2]        only when the run's input (its arguments up to
//                            the first -i and its source) contains the text
//                            (letter case ignored)
//   [encode >Title 02]       only when the output file's path contains the
//                            text after ">" (a title's source is "-")
//
// The first section that fits the run is taken; put the narrower ones first.
// No fitting section: nothing happens and the exit code is 0. Steps:
//
//   print <text>     writes text to stdout; the rest of the line after one
//                    blank, escapes \n \r \t \\ \0 (a 0 byte) and \xHH
//   eprint <text>    the same to stderr
//   sleep <ms>       waits
//   flood <bytes>    writes that many bytes of harmless warning lines to stderr
//   status <seconds> <steps> <ms>
//                    writes steps+1 status lines "frame=... time=HH:MM:SS.ff
//                    bitrate=... speed=1x\r" to stderr, the time going from 0
//                    to <seconds> in equal steps, <ms> between two lines
//   write <bytes>    creates or overwrites the output file with that many
//                    bytes (0: an empty file); encode pass only
//   exit <code>      ends with that exit code (decimal, may be negative)
//   hang             waits forever, until someone ends the process
//   drain            reads standard input to its end and appends
//                    "stdin <bytes>" (CR LF) to fakeconv.log
//
// The end of the section exits with 0. A script error writes a line starting
// "fakeconv:" to stderr and exits with 90 or more. Every write goes straight
// to the standard handle, so the pieces arrive separately.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Files.h"
#include "Handle.h"
#include "Text.h"

namespace {

void WriteAll(HANDLE h, const char* data, size_t size) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    while (size > 0) {
        const DWORD chunk = size > 65536 ? 65536 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(h, data, chunk, &written, nullptr) || written == 0) return;
        data += written;
        size -= written;
    }
}

void WriteAll(HANDLE h, const std::string& text) { WriteAll(h, text.data(), text.size()); }

HANDLE StdOut() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }
HANDLE StdErr() { return ::GetStdHandle(STD_ERROR_HANDLE); }

[[noreturn]] void Fail(int code, const std::string& message) {
    WriteAll(StdErr(), "fakeconv: " + message + "\n");
    ::ExitProcess(static_cast<UINT>(code));
}

std::wstring Lowered(std::wstring text) {
    if (!text.empty()) ::CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

void AppendLog(const std::wstring& folder, const std::string& line) {
    OwnedHandle log(::CreateFileW((folder + L"fakeconv.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) Fail(90, "cannot open fakeconv.log");
    WriteAll(log.Get(), line + "\r\n");
}

long long DrainInput() {
    std::vector<char> buffer(1 << 16);
    long long total = 0;
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                      nullptr) &&
           got > 0)
        total += got;
    return total;
}

std::string ReadWholeFile(const std::wstring& path) {
    OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) Fail(91, "no script fakeconv.txt beside the program");
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    return content;
}

std::vector<std::string> SplitLines(const std::string& content) {
    std::vector<std::string> lines;
    size_t pos = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case 'x':
            if (i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
                out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
                i += 2;
                break;
            }
            Fail(92, "bad \\x escape in: " + text);
        default: Fail(92, "unknown escape in: " + text);
        }
    }
    return out;
}

// Whole decimal numbers of the script, read one after another.
class Numbers {
public:
    Numbers(const std::string& text, const std::string& line) : text_(text), line_(line) {}

    long long Next(bool allowSign = false) {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
        bool negative = false;
        if (allowSign && pos_ < text_.size() && text_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        const size_t begin = pos_;
        long long value = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            if (value > 1000000000000LL) Fail(93, "number too large in: " + line_);
            value = value * 10 + (text_[pos_++] - '0');
        }
        if (pos_ == begin) Fail(93, "number expected in: " + line_);
        return negative ? -value : value;
    }

    void End() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
        if (pos_ != text_.size()) Fail(93, "extra text in: " + line_);
    }

private:
    std::string text_;
    std::string line_;
    size_t pos_ = 0;
};

void Flood(long long bytes) {
    static const std::string line = "[mpeg2video @ 0000] warning: ac-tex damaged at 12 34\n";
    std::string block;
    while (block.size() < 65536) block += line;
    while (bytes > 0) {
        const size_t piece = bytes < static_cast<long long>(block.size()) ? static_cast<size_t>(bytes) : block.size();
        WriteAll(StdErr(), block.data(), piece);
        bytes -= static_cast<long long>(piece);
    }
}

void Status(long long seconds, long long steps, long long ms) {
    if (steps < 1) steps = 1;
    for (long long i = 0; i <= steps; ++i) {
        const long long hundredths = seconds * 100 * i / steps;
        const long long frame = hundredths / 4;  // 25 frames a second
        char line[160];
        std::snprintf(line, sizeof line,
                      "frame=%5lld fps=25 q=2.0 size=%6lldkB time=%02lld:%02lld:%02lld.%02lld "
                      "bitrate=1000.0kbits/s speed=1x\r",
                      frame, 1024 + frame * 4, hundredths / 360000, hundredths / 6000 % 60, hundredths / 100 % 60,
                      hundredths % 100);
        WriteAll(StdErr(), line);
        if (i < steps && ms > 0) ::Sleep(static_cast<DWORD>(ms));
    }
}

void WriteOutput(const std::wstring& output, long long bytes) {
    OwnedHandle file(::CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) Fail(95, "cannot create the output file");
    const std::string block(65536, 'K');
    while (bytes > 0) {
        const size_t piece = bytes < static_cast<long long>(block.size()) ? static_cast<size_t>(bytes) : block.size();
        WriteAll(file.Get(), block.data(), piece);
        bytes -= static_cast<long long>(piece);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring folder = ExecutableFolder();
    AppendLog(folder, ToUtf8(::GetCommandLineW()));

    const bool analyse = argc > 3 && std::wstring(argv[argc - 1]) == L"-" && std::wstring(argv[argc - 2]) == L"null";
    const bool encode = argc > 3 && !analyse;
    const char* const pass = analyse ? "analyse" : encode ? "encode" : "probe";
    // The input's arguments: the options before it, "-i" and its source.
    std::wstring source;
    for (int i = 1; i < argc; ++i) {
        source += Lowered(argv[i]) + L" ";
        if (std::wstring(argv[i]) == L"-i" && i + 1 < argc) {
            source += Lowered(argv[i + 1]);
            break;
        }
    }
    const std::wstring output = encode ? argv[argc - 1] : std::wstring();
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(folder + L"fakeconv.txt"));

    // Find the first fitting section.
    size_t first = lines.size();
    for (size_t i = 0; i < lines.size() && first == lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line[0] != '[' || line.back() != ']') continue;
        const std::string inside = line.substr(1, line.size() - 2);
        const size_t blank = inside.find(' ');
        const std::string name = inside.substr(0, blank);
        const std::wstring filter = blank == std::string::npos ? std::wstring() : Lowered(FromUtf8(inside.substr(blank + 1)));
        if (name != pass) continue;
        const bool byOutput = !filter.empty() && filter[0] == L'>';
        if (filter.empty() || (byOutput ? Lowered(output).find(filter.substr(1)) != std::wstring::npos
                                        : source.find(filter) != std::wstring::npos))
            first = i + 1;
    }

    for (size_t i = first; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t indent = line.find_first_not_of(" \t");
        if (indent == std::string::npos || line[indent] == '#') continue;
        if (line[0] == '[') break;
        const size_t blank = line.find(' ', indent);
        const std::string step = line.substr(indent, blank == std::string::npos ? std::string::npos : blank - indent);
        const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        Numbers numbers(rest, line);

        if (step == "print" || step == "eprint") {
            WriteAll(step == "print" ? StdOut() : StdErr(), Unescape(rest));
        } else if (step == "sleep") {
            const long long ms = numbers.Next();
            numbers.End();
            ::Sleep(static_cast<DWORD>(ms));
        } else if (step == "flood") {
            const long long bytes = numbers.Next();
            numbers.End();
            Flood(bytes);
        } else if (step == "status") {
            const long long seconds = numbers.Next(), steps = numbers.Next(), ms = numbers.Next();
            numbers.End();
            Status(seconds, steps, ms);
        } else if (step == "write") {
            const long long bytes = numbers.Next();
            numbers.End();
            if (!encode) Fail(94, std::string("write in the ") + pass + " pass");
            WriteOutput(output, bytes);
        } else if (step == "exit") {
            const long long code = numbers.Next(true);
            numbers.End();
            return static_cast<int>(code);
        } else if (step == "drain") {
            numbers.End();
            AppendLog(folder, "stdin " + std::to_string(DrainInput()));
        } else if (step == "hang") {
            for (;;) ::Sleep(INFINITE);
        } else {
            Fail(96, "unknown step: " + line);
        }
    }
    return 0;
}
