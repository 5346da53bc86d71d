/*
 * Turns the queue into UTF-8 text and back, and gives the path of its file. The text is a first
 * line, then for each entry an "entry" line with its id and lines of key=value, and an "end" line
 * with the number of entries. Write and Read share the key table and the helpers that lead from a
 * key to its field, so a new key needs its place in the enum, the table and a helper or branch.
 * Read is strict: apart from unknown keys, a line it cannot take makes it refuse the whole text
 * and hand back no entries.
 */
#include "QueueFile.h"

#include <cwchar>

#include "OutputFormats.h"
#include "Text.h"

namespace queuefile {

namespace {

// Read compares the whole line, so a changed number here makes it refuse files written before.
const wchar_t kFirstLine[] = L"Korvane queue 1";

// The keys of an entry, in the order they are written. The numbers' keys
// come first, each with the range it may take.
enum Key {
    // These values index kKeys and are bit positions in Read's seen, so the order must match the
    // table and the count must not pass the 32 bits of an unsigned.
    kSerial,
    kBytes,
    kWritten,
    kTitle,
    kChapters,
    kAudio,
    kSubtitles,
    kFirst,
    kLast,
    kAngle,
    kNeeded,
    kState,
    kPlace,
    kRoot,
    kLabel,
    kClip,
    kFormat,
    kQuality,
    kFolder,
    kOutput,
    kResult,
    kKeyCount
};
// The number keys run from 0 to kNeeded, so kState, the first after them, is also their count. A
// new number key belongs before it.
constexpr int kNumberKeys = kState;

// The range is used for number keys alone; the zeros of the text keys are never looked at.
struct KeyRule {
    const wchar_t* name;
    long long low;
    unsigned long long high;
};
const KeyRule kKeys[kKeyCount] = {
    {L"serial", 0, 0xFFFFFFFFull},
    {L"bytes", 0, ~0ull},
    {L"written", 0, ~0ull},
    {L"title", 1, 999},
    {L"chapters", 0, 999},
    {L"audio", -1, 7},
    {L"subtitles", TitleChoice::kForcedCaptions, 31},
    {L"first", 1, 999},
    {L"last", 0, 999},
    {L"angle", 1, 9},
    {L"needed", 0, ~0ull},
    {L"state", 0, 0},
    {L"place", 0, 0},
    {L"root", 0, 0},
    {L"label", 0, 0},
    {L"clip", 0, 0},
    {L"format", 0, 0},
    {L"quality", 0, 0},
    {L"folder", 0, 0},
    {L"output", 0, 0},
    {L"result", 0, 0},
};

// The position is the meaning, in Write as in Read: 0 a drive, 1 a folder, 2 an image.
const wchar_t* const kPlaces[] = {L"drive", L"folder", L"image"};

// The numbers of an entry, by key; a title's keys are 0 for a clip.
unsigned long long& Unsigned(QueueEntry& entry, int key) {
    // Any key but the first two lands on neededBytes, so callers deal with kSerial and ask Signed
    // before coming here.
    return key == kBytes     ? entry.disc.identity.bytes
           : key == kWritten ? entry.disc.identity.written
                             : entry.neededBytes;
}

int* Signed(QueueEntry& entry, int key) {
    switch (key) {
    case kTitle: return &entry.title;
    case kChapters: return &entry.chapters;
    case kAudio: return &entry.choice.audio;
    case kSubtitles: return &entry.choice.subtitles;
    case kFirst: return &entry.choice.firstChapter;
    case kLast: return &entry.choice.lastChapter;
    case kAngle: return &entry.choice.angle;
    // Null sends the caller on to Unsigned.
    default: return nullptr;
    }
}

std::wstring* Text(QueueEntry& entry, int key) {
    switch (key) {
    case kRoot: return &entry.disc.place.root;
    case kLabel: return &entry.disc.label;
    case kClip: return &entry.clip;
    case kFolder: return &entry.outputFolder;
    case kOutput: return &entry.outputFile;
    // Null for the format and the quality too, which lie between the text keys but are written and
    // read by code of their own.
    default: return nullptr;
    }
}

// A whole number in the base, a minus sign allowed for a signed key.
bool ParseNumber(const std::wstring& text, int base, long long low, unsigned long long high, long long& value) {
    // A minus counts as a sign only if the range goes below zero; otherwise it stays in the text
    // and is refused as a digit.
    const bool negative = !text.empty() && text[0] == L'-' && low < 0;
    const size_t digits = text.size() - (negative ? 1 : 0);
    // Nineteen decimal digits stay below 2^64, so a decimal number cannot wrap while it is added
    // up.
    if (digits == 0 || digits > 19) return false;
    unsigned long long magnitude = 0;
    for (size_t i = negative ? 1 : 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        const wchar_t upper = c >= L'a' && c <= L'f' ? static_cast<wchar_t>(c - 32) : c;
        const int digit = upper >= L'0' && upper <= L'9'                 ? upper - L'0'
                          : base == 16 && upper >= L'A' && upper <= L'F' ? upper - L'A' + 10
                                                                         : -1;
        if (digit < 0) return false;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    // The size is compared without its sign. For the audio range of -1 to 7, "-1" gives 1 and
    // passes, "-2" gives 2 and fails, and "8" is above 7.
    if (negative ? magnitude > static_cast<unsigned long long>(-low) : magnitude > high) return false;
    if (!negative && low > 0 && magnitude < static_cast<unsigned long long>(low)) return false;
    value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

// A value on one line: line breaks (which no label or path holds) become
// blanks.
void Line(std::wstring& text, int key, std::wstring value) {
    // A break left in would end the value early, and Read would take the rest for a line of its
    // own.
    for (wchar_t& c : value) {
        if (c == L'\r' || c == L'\n') c = L' ';
    }
    text += kKeys[key].name;
    text += L'=';
    text += value;
    text += L"\r\n";
}

}  // namespace

std::string Write(const std::vector<QueueEntry>& entries) {
    std::wstring text = std::wstring(kFirstLine) + L"\r\n";
    for (const QueueEntry& constEntry : entries) {
        // A copy, because the helpers that find a field return it for writing and so take no const
        // entry.
        QueueEntry entry = constEntry;
        text += L"entry " + std::to_wstring(entry.id) + L"\r\n";
        Line(text, kState, StateName(entry.state));
        Line(text, kPlace,
             kPlaces[entry.disc.place.kind == DriveKind::Folder  ? 1
                     : entry.disc.place.kind == DriveKind::Image ? 2
                                                                 : 0]);
        for (int key = 0; key < kNumberKeys; ++key) {
            const bool titleKey = key >= kTitle && key <= kAngle;
            // A clip gets no title keys: Read tells the two kinds apart by which of the keys
            // "clip" and "title" it meets.
            if (titleKey && entry.kind != QueueItemKind::Title) continue;
            if (key == kSerial) {
                wchar_t hex[9];
                for (int i = 0; i < 8; ++i)
                    hex[i] = L"0123456789ABCDEF"[(entry.disc.identity.serial >> (28 - 4 * i)) & 15];
                hex[8] = 0;
                Line(text, key, hex);
            } else if (int* number = Signed(entry, key)) {
                Line(text, key, std::to_wstring(*number));
            } else {
                Line(text, key, std::to_wstring(Unsigned(entry, key)));
            }
        }
        // The format goes by its label, not its row number, so rows can be added or reordered
        // without changing what a stored entry means. A changed label is no longer found.
        const OutputFormat* format = FormatRow(entry.format);
        Line(text, kFormat, format ? format->label : L"");
        Line(text, kQuality, QualityName(entry.quality));
        for (int key = kRoot; key <= kOutput; ++key) {
            const std::wstring* value = Text(entry, key);
            if (!value || (key == kClip && entry.kind != QueueItemKind::Clip)) continue;
            // An empty root, label or folder is still written; a missing clip or output simply has
            // no line.
            if (value->empty() && (key == kClip || key == kOutput)) continue;
            Line(text, key, *value);
        }
        // The result's lines, one key each.
        for (size_t start = 0; !entry.result.empty() && start <= entry.result.size();) {
            size_t end = entry.result.find(L'\n', start);
            if (end == std::wstring::npos) end = entry.result.size();
            const size_t cut = end > start && entry.result[end - 1] == L'\r' ? end - 1 : end;
            Line(text, kResult, entry.result.substr(start, cut - start));
            start = end + 1;
        }
    }
    // The count lets Read notice a text that was cut short or lost an entry.
    text += L"end " + std::to_wstring(entries.size()) + L"\r\n";
    return ToUtf8(text);
}

bool Read(const std::string& bytes, std::vector<QueueEntry>& entries) {
    entries.clear();
    // A byte order mark, as some editors put in front of UTF-8, is dropped, or the first line
    // would not match.
    const std::wstring text = FromUtf8(bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes);
    std::vector<QueueEntry> read;
    // The keys seen in the entry at hand, and whether the file has ended.
    unsigned seen = 0;
    bool first = true;
    bool ended = false;
    // Checks the entry at hand once all its lines are read.
    auto whole = [&]() {
        // Nothing to check before the first entry, and a queue without entries is valid.
        if (read.empty()) return true;
        const QueueEntry& entry = read.back();
        // Other keys may be missing, and their fields then keep the defaults of QueueEntry.
        const unsigned needed = 1u << kState | 1u << kPlace | 1u << kRoot | 1u << kFormat | 1u << kFolder;
        const bool clip = (seen >> kClip) & 1, title = (seen >> kTitle) & 1;
        // Exactly one of clip and title must be there. A last chapter of 0 passes; otherwise it
        // may not come before the first, so 4 to 2 is refused.
        return (seen & needed) == needed && clip != title && (!clip || !entry.clip.empty()) &&
               !entry.disc.place.root.empty() && !entry.outputFolder.empty() &&
               (entry.choice.lastChapter == 0 || entry.choice.lastChapter >= entry.choice.firstChapter);
    };
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (line.empty()) continue;
        long long number = 0;
        if (first) {
            if (line != kFirstLine) return false;
            first = false;
        } else if (ended) {
            return false;  // nothing after the end
        } else if (line.compare(0, 6, L"entry ") == 0) {
            // A new entry closes the one before it, which must be complete by now. Ids run from 1
            // to 2^63-1.
            if (!whole() || !ParseNumber(line.substr(6), 10, 1, ~0ull >> 1, number)) return false;
            for (const QueueEntry& other : read) {
                // Queue finds entries by id alone, so a second entry with the same id could never
                // be reached.
                if (other.id == static_cast<uint64_t>(number)) return false;
            }
            read.emplace_back();
            read.back().id = static_cast<uint64_t>(number);
            seen = 0;
        } else if (line.compare(0, 4, L"end ") == 0) {
            if (!whole() || !ParseNumber(line.substr(4), 10, 0, ~0ull >> 1, number) ||
                static_cast<size_t>(number) != read.size())
                return false;
            ended = true;
        } else {
            // The first equals sign parts key from value, so a label or path may hold more of
            // them: "label=A=B" gives A=B.
            const size_t equals = line.find(L'=');
            if (read.empty() || equals == std::wstring::npos) return false;
            const std::wstring name = line.substr(0, equals);
            const std::wstring value = line.substr(equals + 1);
            int key = 0;
            while (key < kKeyCount && name != kKeys[key].name) ++key;
            if (key == kKeyCount) continue;  // a key of a later version
            // Only the result may come more than once, a line at a time.
            if (key != kResult && ((seen >> key) & 1)) return false;
            seen |= 1u << key;
            QueueEntry& entry = read.back();
            if (key < kNumberKeys) {
                const KeyRule& rule = kKeys[key];
                if (!ParseNumber(value, key == kSerial ? 16 : 10, rule.low, rule.high, number)) return false;
                if (key == kSerial) {
                    entry.disc.identity.serial = static_cast<uint32_t>(number);
                } else if (int* field = Signed(entry, key)) {
                    *field = static_cast<int>(number);
                    if (key == kTitle) entry.kind = QueueItemKind::Title;
                } else {
                    // A number above 2^63-1 came through the signed variable as a negative one;
                    // the cast back restores it.
                    Unsigned(entry, key) = static_cast<unsigned long long>(number);
                }
            } else if (key == kState) {
                int state = 0;
                // Skipped must stay the last state, or a state added after it would not be
                // recognized.
                while (state <= static_cast<int>(QueueState::Skipped) &&
                       value != StateName(static_cast<QueueState>(state)))
                    ++state;
                if (state > static_cast<int>(QueueState::Skipped)) return false;
                entry.state = static_cast<QueueState>(state);
            } else if (key == kPlace) {
                int place = 0;
                while (place < 3 && value != kPlaces[place]) ++place;
                if (place == 3) return false;
                entry.disc.place.kind = place == 1   ? DriveKind::Folder
                                        : place == 2 ? DriveKind::Image
                                                     : DriveKind::OpticalDrive;
            } else if (key == kFormat) {
                entry.format = 0;
                while (entry.format < kOutputFormatCount && value != kOutputFormats[entry.format].label) ++entry.format;
                if (entry.format == kOutputFormatCount) return false;
            } else if (key == kQuality) {
                // (An entry written before the Quality list has no such
                // line and keeps the default.)
                if (!QualityOfName(value, entry.quality)) return false;
            } else if (key == kResult) {
                // Joins the lines that Write parted, with the break between them and none after
                // the last.
                if (!entry.result.empty()) entry.result += L"\r\n";
                entry.result += value;
            } else {
                *Text(entry, key) = value;
                if (key == kClip) entry.kind = QueueItemKind::Clip;
                // The label is kept both in the disc and in its place but written once, so both
                // are filled here.
                if (key == kLabel) entry.disc.place.label = value;
            }
        }
    }
    // Without the "end" line the text was cut off, and an empty file fails here too; entries,
    // cleared at the start, stays empty.
    if (!ended) return false;
    entries = std::move(read);
    return true;
}

std::wstring DefaultPath() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", folder, MAX_PATH);
    // 0 means the variable is not set or empty. When the buffer is too small the call returns the
    // size it needs, at least MAX_PATH, and the buffer cannot be used. Both give an empty path,
    // which the caller must expect.
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    std::wstring path(folder, length);
    if (path.back() != L'\\') path += L'\\';
    return path + L"Korvane\\queue.txt";
}

}  // namespace queuefile
