/*
 * Reads a disc's titles in a child process, so that a structure that crashes or stalls the reading
 * ends the child and not the caller. ReadDiscTitlesApart starts a program with kListTitlesSwitch
 * and the quoted disc root; in the child, ListTitlesIfAsked finds the switch, reads the disc and
 * writes TitlesText to standard output. The parent gathers that text from a pipe against a
 * deadline, and rebuilds the list with ParseTitlesText once the child has exited with 0. Writer
 * and parser share one order of words, so a change to one needs the same change in the other.
 */
#include "DiscTitlesApart.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "Handle.h"
#include "Launcher.h"

namespace {

// The text: "titles N", then one line per title
//   title NUMBER SET IN_SET CHAPTERS SECONDS cells N FIRST LAST ...
//   audio N ID CODING CHANNELS LANGUAGE ... subpictures N ID LANGUAGE ...
// (SECONDS as the 16 hex digits of the double's bits, so that it comes back
// exact; a language with none is "-"), then "end".
void Append(std::string& text, uint64_t number) {
    text += ' ';
    text += std::to_string(number);
}

// An empty language must still take up a word: without the "-" the blanks would run together and
// the parser would read the next field in its place.
std::string LanguageToken(const LanguageCode& language) { return language.text[0] ? language.text : "-"; }

// Reads the words of the text one by one.
class Words {
public:
    explicit Words(const std::string& text) : text_(text) {}

    // Blanks and line ends separate words alike, so the parser does not depend on the line layout.
    // False, with an empty word, at the end of the text.
    bool Next(std::string& word) {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n')) ++at_;
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != '\n') ++at_;
        word = text_.substr(start, at_ - start);
        return !word.empty();
    }
    bool Expect(const char* expected) {
        std::string word;
        return Next(word) && word == expected;
    }
    // A whole number no larger than limit.
    bool Number(uint64_t limit, uint64_t& value) {
        std::string word;
        // Nineteen digits always fit in 64 bits, so strtoull cannot overflow. A negative int
        // widened by the writer has twenty (-1 becomes 18446744073709551615) and is refused here.
        if (!Next(word) || word.find_first_not_of("0123456789") != std::string::npos || word.size() > 19) return false;
        value = std::strtoull(word.c_str(), nullptr, 10);
        return value <= limit;
    }
    // For the narrower fields: the limit is checked on the wide value before the cast, so a limit
    // must fit in Int. On failure value keeps what it had.
    template <typename Int>
    bool Number(uint64_t limit, Int& value) {
        uint64_t wide = 0;
        if (!Number(limit, wide)) return false;
        value = static_cast<Int>(wide);
        return true;
    }
    bool Real(double& value) {
        std::string word;
        if (!Next(word) || word.size() != 16 || word.find_first_not_of("0123456789abcdef") != std::string::npos) {
            return false;
        }
        const uint64_t bits = std::strtoull(word.c_str(), nullptr, 16);
        std::memcpy(&value, &bits, sizeof value);
        // The bits may spell any double: NaN fails both comparisons, infinity the second.
        // 3ff8000000000000 comes back as 1.5, bff8000000000000 (-1.5) is refused.
        return value >= 0 && value < 1e9;
    }
    bool Language(LanguageCode& language) {
        std::string word;
        // Three letters and the ending zero just fill LanguageCode's four bytes. For "-" the
        // language is left as it was, which is empty in a new stream.
        if (!Next(word) || word.size() > 3) return false;
        if (word == "-") return true;
        for (char c : word) {
            if (c < 'a' || c > 'z') return false;
        }
        language = LanguageCode(word.c_str());
        return true;
    }

private:
    const std::string& text_;
    size_t at_ = 0;
};

// The argument after the switch, as QuoteArgument wrote it: in quotes, with
// the backslashes before a quote doubled.
bool SwitchArgument(const wchar_t* commandLine, std::wstring& argument) {
    const std::wstring line = commandLine ? commandLine : L"";
    // The blank before and the opening quote after make the switch match only as a word of its own
    // with a quoted argument behind it.
    const std::wstring marker = std::wstring(L" ") + kListTitlesSwitch + L" \"";
    const size_t found = line.find(marker);
    if (found == std::wstring::npos) return false;
    argument.clear();
    for (size_t i = found + marker.size(); i < line.size(); ++i) {
        size_t backslashes = 0;
        while (i < line.size() && line[i] == L'\\') ++backslashes, ++i;
        if (i >= line.size()) return false;
        if (line[i] == L'"') {
            argument.append(backslashes / 2, L'\\');
            if (backslashes % 2 == 0) return true;  // the closing quote
            argument += L'"';
        } else {
            argument.append(backslashes, L'\\');
            argument += line[i];
        }
    }
    return false;
}

bool WriteAll(HANDLE output, const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        DWORD written = 0;
        // One call may take only part of the text, so the loop goes on from what was written. A
        // write of nothing counts as failure, or the loop might never end.
        if (!::WriteFile(output, text.data() + at, static_cast<DWORD>(text.size() - at), &written, nullptr) ||
            written == 0) {
            return false;
        }
        at += written;
    }
    return true;
}

}  // namespace

std::string TitlesText(const std::vector<DiscTitle>& titles) {
    std::string text = "titles";
    Append(text, titles.size());
    for (const DiscTitle& title : titles) {
        text += "\ntitle";
        for (int number : {title.number, title.titleSet, title.titleInSet, title.chapters}) {
            Append(text, static_cast<uint64_t>(number));
        }
        uint64_t bits = 0;
        std::memcpy(&bits, &title.seconds, sizeof bits);
        const char digits[] = "0123456789abcdef";
        text += ' ';
        // Highest four bits first, leading zeros kept: Real accepts exactly 16 digits.
        for (int shift = 60; shift >= 0; shift -= 4) text += digits[(bits >> shift) & 0xF];
        text += " cells";
        Append(text, title.cells.size());
        for (const TitleCell& cell : title.cells) {
            Append(text, cell.firstSector);
            Append(text, cell.lastSector);
        }
        text += " audio";
        Append(text, title.audio.size());
        for (const AudioStream& stream : title.audio) {
            Append(text, static_cast<uint64_t>(stream.streamId));
            Append(text, static_cast<uint64_t>(stream.coding));
            Append(text, static_cast<uint64_t>(stream.channels));
            text += ' ' + LanguageToken(stream.language);
        }
        text += " subpictures";
        Append(text, title.subpictures.size());
        for (const SubpictureStream& stream : title.subpictures) {
            Append(text, static_cast<uint64_t>(stream.streamId));
            text += ' ' + LanguageToken(stream.language);
        }
    }
    text += "\nend\n";
    return text;
}

// Fills titles only when the whole text is well formed; until then the caller's list is untouched.
// Each count is checked against its limit before the resize, so a garbled number cannot ask for a
// huge list.
bool ParseTitlesText(const std::string& text, std::vector<DiscTitle>& titles) {
    Words words(text);
    size_t count = 0;
    if (!words.Expect("titles") || !words.Number(99, count)) return false;
    std::vector<DiscTitle> parsed(count);
    for (DiscTitle& title : parsed) {
        size_t cells = 0, audio = 0, subpictures = 0;
        if (!words.Expect("title") || !words.Number(99, title.number) || !words.Number(99, title.titleSet) ||
            !words.Number(99, title.titleInSet) || !words.Number(0xFFFF, title.chapters) || !words.Real(title.seconds) ||
            !words.Expect("cells") || !words.Number(1 << 20, cells)) {
            return false;
        }
        title.cells.resize(cells);
        for (TitleCell& cell : title.cells) {
            if (!words.Number(0xFFFFFFFFu, cell.firstSector) || !words.Number(0xFFFFFFFFu, cell.lastSector)) return false;
        }
        if (!words.Expect("audio") || !words.Number(8, audio)) return false;
        title.audio.resize(audio);
        for (AudioStream& stream : title.audio) {
            int coding = 0;
            if (!words.Number(0xFF, stream.streamId) || !words.Number(static_cast<uint64_t>(AudioCoding::Unknown), coding) ||
                !words.Number(8, stream.channels) || !words.Language(stream.language)) {
                return false;
            }
            stream.coding = static_cast<AudioCoding>(coding);
        }
        if (!words.Expect("subpictures") || !words.Number(32, subpictures)) return false;
        title.subpictures.resize(subpictures);
        for (SubpictureStream& stream : title.subpictures) {
            if (!words.Number(0xFF, stream.streamId) || !words.Language(stream.language)) return false;
        }
    }
    // The closing word tells a complete list from one cut off after a whole title.
    if (!words.Expect("end")) return false;
    titles = std::move(parsed);
    return true;
}

// Returns -1 when the command line does not carry the switch, otherwise the child's exit code: 0
// when the list was written, 1 when it was not. A disc without titles is still a success, written
// as "titles 0" and "end".
int ListTitlesIfAsked(const wchar_t* commandLine) {
    std::wstring discRoot;
    if (!SwitchArgument(commandLine, discRoot)) return -1;
    // However the disc's structure reads, the child asks for no memory past
    // this (where the system enforces job limits).
    OwnedHandle job(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
    limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    // 1 GiB for the process. The limit is set before the process joins the job and before the disc
    // is read.
    limit.ProcessMemoryLimit = size_t{1} << 30;
    if (job && ::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limit, sizeof limit)) {
        ::AssignProcessToJobObject(job.Get(), ::GetCurrentProcess());
    }
    const bool written = WriteAll(::GetStdHandle(STD_OUTPUT_HANDLE), TitlesText(ReadDiscTitles(discRoot)));
    return written ? 0 : 1;
}

// An empty helper means the running program itself; either must call ListTitlesIfAsked to answer.
// An empty result with failure left empty is a disc without titles; with failure set, the reading
// did not complete.
std::vector<DiscTitle> ReadDiscTitlesApart(const std::wstring& discRoot, std::wstring* failure,
                                           const std::wstring& helper, unsigned long milliseconds) {
    if (failure) failure->clear();
    std::wstring program = helper;
    if (program.empty()) {
        wchar_t path[MAX_PATH] = {};
        const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
        // A path cut short is reported with a length of MAX_PATH; program then stays empty, no
        // child is started and the call ends as a failure.
        if (length > 0 && length < MAX_PATH) program.assign(path, length);
    }
    std::vector<DiscTitle> titles;
    std::string text;
    bool complete = false;
    KillOnCloseJob job;
    LaunchOptions options;
    options.output = ChildStream::kPipe;
    options.errors = ChildStream::kNul;
    options.input = ChildStream::kNul;
    options.noConsole = true;
    options.job = &job;
    ChildProcess child = program.empty() ? ChildProcess()
                                         : StartChild(QuoteArgument(program) + L" " + kListTitlesSwitch + L" " +
                                                          QuoteArgument(discRoot),
                                                      options);
    if (child.Started()) {
        // Read as it comes, so that a full pipe never stalls the child; a
        // child past its time is ended.
        const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
        char buffer[4096];
        bool ended = false;
        while (!ended) {
            DWORD available = 0, got = 0;
            // ReadFile on an empty pipe would block past the deadline, so it is called only when
            // bytes are waiting.
            if (::PeekNamedPipe(child.output.Get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
                if (::ReadFile(child.output.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
                // While bytes keep coming the clock is not looked at; this cap of 64 MiB is what
                // stops a child that writes without end.
                if (text.size() > (size_t{64} << 20)) break;  // no list is this long
                continue;
            }
            // The wait of 10 ms also paces the loop while the pipe is empty. The child may write
            // between the look at the pipe and its exit, so what is left is read once more after
            // it has ended.
            ended = ::WaitForSingleObject(child.process.Get(), 10) == WAIT_OBJECT_0;
            if (ended) {
                while (::ReadFile(child.output.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
            } else if (::GetTickCount64() > deadline) {
                break;
            }
        }
        // Starts as a failure, so that an exit code that cannot be fetched does not pass for
        // success.
        DWORD exitCode = 1;
        if (!ended) {
            job.TerminateAll(1);
            ::TerminateProcess(child.process.Get(), 1);  // also when it could not join the job
        } else {
            ::GetExitCodeProcess(child.process.Get(), &exitCode);
        }
        // The order matters: text from a child that was stopped or reported an error is not parsed
        // at all.
        complete = ended && exitCode == 0 && ParseTitlesText(text, titles);
    }
    if (!complete) {
        titles.clear();
        if (failure) *failure = L"The disc's titles could not be read: its structure may be damaged.";
    }
    return titles;
}
