/*
 * Turns the argument list into a CliArguments and holds the two usage texts. ParseArguments clears
 * the result, takes the command from the first argument, walks the rest once and then checks the
 * form of the values, stopping at the first error with its reason in error. Options of convert go
 * through ConvertOption, which hands back the field to fill, so an empty field doubles as the mark
 * for "not given". The disc is not asked here: title 7 passes even on a disc of three, and
 * ChooseFromOptions settles that later with the same SmallNumber and IsLanguageCode.
 */
#include "Arguments.h"

#include <windows.h>

#include "Quality.h"
#include "Text.h"

namespace {

// Ignores case, so "--title MAIN" works like "--title main". Option and command names are compared
// with == instead and must be in lower case.
bool Same(const std::wstring& a, const wchar_t* b) { return ::lstrcmpiW(a.c_str(), b) == 0; }

// Tested before an argument is sorted into option or source, or "-h" and "/?" would be taken for
// the source.
bool IsHelp(const std::wstring& argument) { return argument == L"--help" || argument == L"-h" || argument == L"/?"; }

// The option's place in the arguments of convert; null for an unknown one.
std::wstring* ConvertOption(CliArguments& parsed, const std::wstring& name) {
    // The pointer leads into parsed, so the caller writes the value straight into its field. A new
    // option of convert needs its line here, its field in CliArguments and, if its form matters, a
    // check at the end of ParseArguments.
    if (name == L"--title") return &parsed.title;
    if (name == L"--clip") return &parsed.clip;
    if (name == L"--format") return &parsed.format;
    if (name == L"--quality") return &parsed.quality;
    if (name == L"--audio") return &parsed.audio;
    if (name == L"--subtitles") return &parsed.subtitles;
    if (name == L"--chapters") return &parsed.chapters;
    if (name == L"--angle") return &parsed.angle;
    if (name == L"--out") return &parsed.out;
    return nullptr;
}

}  // namespace

int SmallNumber(const std::wstring& text) {
    // Five digits give at most 99999, so the sum below cannot overflow an int. 0 stands for "no
    // usable number": "", "0", "-3", "12a" and "123456" all give it, while "007" gives 7.
    if (text.empty() || text.size() > 5) return 0;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return 0;
        value = value * 10 + (c - L'0');
    }
    return value;
}

bool IsLanguageCode(const std::wstring& text) {
    if (text.size() != 2) return false;
    for (wchar_t c : text) {
        // Only plain Latin letters pass, which lets Narrow in Choosing.cpp lower the case by
        // setting a single bit.
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'))) return false;
    }
    return true;
}

bool ParseArguments(const std::vector<std::wstring>& arguments, CliArguments& parsed, std::wstring& error) {
    // A reused parsed keeps nothing from an earlier call. The test for an option given twice
    // depends on this, as it takes a filled field for a first use.
    parsed = CliArguments();
    if (arguments.empty()) {
        error = L"Say what to do: list, convert or help.";
        return false;
    }
    const std::wstring& command = arguments[0];
    if (IsHelp(command) || command == L"help") {
        parsed.command = CliArguments::Command::Help;
        // At most one topic may follow. "help convert list" fails and names "list", the last
        // argument; "help list" is accepted.
        if (arguments.size() > 2 || (arguments.size() == 2 && arguments[1] != L"convert" && arguments[1] != L"list")) {
            error = Fill("Unknown help topic \"%1\".", {arguments.back()});
            return false;
        }
        if (arguments.size() == 2) parsed.helpTopic = arguments[1];
        return true;
    }
    if (command == L"list") {
        parsed.command = CliArguments::Command::List;
    } else if (command == L"convert") {
        parsed.command = CliArguments::Command::Convert;
    } else {
        error = Fill("Unknown command \"%1\".", {command});
        return false;
    }
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        // Help wins over whatever follows it, but an error further left is reported first:
        // "convert D: --help --bogus" shows the help, "convert --bogus --help" fails. Straight
        // after an option it is not seen here, because that option has already taken it as its
        // value.
        if (IsHelp(argument)) {
            parsed.helpTopic = command;
            parsed.command = CliArguments::Command::Help;
            return true;
        }
        // Anything not starting with two dashes counts as the source, "-x" included, and there can
        // be only one.
        if (argument.size() < 2 || argument.compare(0, 2, L"--") != 0) {
            if (!parsed.source.empty()) {
                error = Fill("Too many arguments: \"%1\".", {argument});
                return false;
            }
            parsed.source = argument;
            continue;
        }
        // --name value, or --name=value.
        const size_t equals = argument.find(L'=');
        // Without an equals sign find gives npos and substr returns the whole argument. In
        // "--title=3" the sign is at 7, so the name is "--title" and the value starts at 8. Only
        // the first sign splits: "--out=a=b" gives the folder "a=b".
        const std::wstring name = argument.substr(0, equals);
        if (parsed.command == CliArguments::Command::List) {
            // The switch takes no value, so "--json=1" is refused as unknown. Giving it twice
            // changes nothing.
            if (name != L"--json" || equals != std::wstring::npos) {
                error = Fill("Unknown option \"%1\" for list.", {argument});
                return false;
            }
            parsed.json = true;
            continue;
        }
        std::wstring* value = ConvertOption(parsed, name);
        if (!value) {
            error = Fill("Unknown option \"%1\" for convert.", {argument});
            return false;
        }
        // An empty value never gets past the check below, so a filled field means the option came
        // before, in either of its two forms.
        if (!value->empty()) {
            error = Fill("The option %1 is given twice.", {name});
            return false;
        }
        // The form without a sign takes the next argument whatever it looks like, and ++i keeps
        // the loop from reading it again: "--title --audio" gives the title the value "--audio",
        // which the later check refuses. As the last argument, or as "--title=", the field stays
        // empty and the next test reports it.
        if (equals != std::wstring::npos) {
            *value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            *value = arguments[++i];
        }
        if (value->empty()) {
            error = Fill("The option %1 needs a value.", {name});
            return false;
        }
    }
    // For list this is the last check that can fail: its loop fills no option fields, and each
    // test below passes over an empty one.
    if (parsed.source.empty()) {
        error = L"The source is missing: a DVD drive (D:), a folder holding VIDEO_TS, or an .iso image.";
        return false;
    }
    if (!parsed.title.empty() && !parsed.clip.empty()) {
        error = L"Choose a title or a clip, not both.";
        return false;
    }
    // A result of 0 means the text is neither word nor number, so "--title 0" is refused as well.
    // FindItem counts on this when it reads 0 as "main or all".
    if (!parsed.title.empty() && !Same(parsed.title, L"main") && !Same(parsed.title, L"all") &&
        SmallNumber(parsed.title) == 0) {
        error = L"The option --title takes a title's number, main or all.";
        return false;
    }
    // "en" and "2" pass; "eng" and "0" do not.
    if (!parsed.audio.empty() && !IsLanguageCode(parsed.audio) && SmallNumber(parsed.audio) == 0) {
        error = L"The option --audio takes a language code (en) or a sound track's number.";
        return false;
    }
    if (!parsed.subtitles.empty() && !Same(parsed.subtitles, L"none") && !Same(parsed.subtitles, L"forced") &&
        !IsLanguageCode(parsed.subtitles) && SmallNumber(parsed.subtitles) == 0) {
        error = L"The option --subtitles takes none, forced, a language code (en) or a subtitle track's number.";
        return false;
    }
    // Only the name is tested and the value found is dropped. The text stays in parsed.quality,
    // and ChooseFromOptions reads it again into the request.
    Quality quality;
    if (!parsed.quality.empty() && !QualityOfName(parsed.quality, quality)) {
        error = L"The option --quality takes high, standard or small.";
        return false;
    }
    if (!parsed.angle.empty() && SmallNumber(parsed.angle) == 0) {
        error = L"The option --angle takes an angle's number.";
        return false;
    }
    if (!parsed.chapters.empty()) {
        const size_t dash = parsed.chapters.find(L'-');
        // "3-5" gives 3 and 5, and "4" alone gives 4 for both ends. "5-3" fails because last is
        // below first, "3-" and "3-5-7" because their second part reads as 0, and "-5" because its
        // first part does. What passes always has 1 <= first <= last.
        const int first = SmallNumber(parsed.chapters.substr(0, dash));
        const int last = dash == std::wstring::npos ? first : SmallNumber(parsed.chapters.substr(dash + 1));
        if (first == 0 || last < first) {
            error = L"The option --chapters takes a chapter's number or a range of them (3-5).";
            return false;
        }
    }
    return true;
}

// Lines end in \r\n because WriteOut and WriteErr add nothing of their own. ConvertCommand also
// prints this text below the reason when the options do not suit the disc. The exit codes repeat
// the kExit constants and have to change with them.
std::wstring UsageText() {
    return L"Usage:\r\n"
           L"  korvane-cli list SOURCE [--json]\r\n"
           L"  korvane-cli convert SOURCE [--title N|main|all] [--clip NAME] [--format NAME]\r\n"
           L"                      [--quality high|standard|small]\r\n"
           L"                      [--audio LANG|N] [--subtitles none|forced|LANG|N]\r\n"
           L"                      [--chapters A[-B]] [--angle N] [--out FOLDER]\r\n"
           L"  korvane-cli help [convert]\r\n"
           L"\r\n"
           L"SOURCE is a DVD drive (D:), a folder holding VIDEO_TS (or its VIDEO_TS.IFO), or an .iso image.\r\n"
           L"list prints the disc's label and its clips and titles as Korvane's window lists them, each\r\n"
           L"title with its sound tracks, subtitle tracks and angles (--json: the same as JSON).\r\n"
           L"convert converts the main film (or what the options choose) into DivX in the current folder.\r\n"
           L"\r\n"
           L"Exit codes: 0 saved, 1 saved with a warning, 2 nothing usable made, 3 bad arguments,\r\n"
           L"4 stopped by Ctrl+C or Ctrl+Break.\r\n";
}

// The defaults told here are set elsewhere and must be kept in step by hand: with no --format, for
// example, ChooseFromOptions takes row 0 of the formats.
std::wstring ConvertUsageText() {
    return L"Usage: korvane-cli convert SOURCE [options]\r\n"
           L"\r\n"
           L"  --title N|main|all   the title numbered N in the list, the main film (the default), or\r\n"
           L"                       all titles one after another, each into a file of its own\r\n"
           L"  --clip NAME          a clip (VTS_01_1.VOB) converted as it is, instead of a title\r\n"
           L"  --format NAME        divx (the default), mpeg4, xvid, h264, wmv, mov, flv, psp, mp3,\r\n"
           L"                       mkv, mkv-h265, mkv-copy, or the format's name in the window\r\n"
           L"                       (\"H.264/AVC\"); the mkv formats keep every sound and subtitle track\r\n"
           L"  --quality high|standard|small\r\n"
           L"                       the picture's quality in mkv and mkv-h265 (standard by default)\r\n"
           L"  --audio LANG|N       the sound track in that language (en, fr, ...) or numbered N;\r\n"
           L"                       by default the track in Windows' language, else the first\r\n"
           L"  --subtitles none|forced|LANG|N\r\n"
           L"                       captions burned into the picture: none, the forced captions of\r\n"
           L"                       the sound's language (the default, where there are any), all\r\n"
           L"                       captions of the track in that language or numbered N\r\n"
           L"  --chapters A[-B]     chapter A alone, or chapters A to B\r\n"
           L"  --angle N            the camera angle numbered N\r\n"
           L"  --out FOLDER         the folder for the files; by default the current one\r\n"
           L"\r\n"
           L"With --title all, --audio and --subtitles take a language, which each title follows where\r\n"
           L"it has it. A file of the same name is never overwritten: the new one gets a number. The\r\n"
           L"progress is shown on standard error, the result too; the saved files' paths go to standard\r\n"
           L"output. Ctrl+C or Ctrl+Break stops and deletes the unfinished file.\r\n";
}
