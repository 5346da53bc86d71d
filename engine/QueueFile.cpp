#include "QueueFile.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <utility>

#include "Files.h"
#include "OutputFormats.h"
#include "Text.h"

namespace queuefile {

namespace {

const char kFirstLine[] = "Korvane queue 1";

const char* PlaceName(DriveKind kind) {
    switch (kind) {
    case DriveKind::Folder: return "folder";
    case DriveKind::Image: return "image";
    default: return "drive";
    }
}

// A value on one line: line breaks (which no label or path holds) become
// blanks.
std::string Value(const std::wstring& text) {
    std::string value = ToUtf8(text);
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return value;
}

void Line(std::string& text, const char* key, const std::string& value) {
    text += key;
    text += '=';
    text += value;
    text += "\r\n";
}

void Line(std::string& text, const char* key, const std::wstring& value) { Line(text, key, Value(value)); }
void Line(std::string& text, const char* key, long long value) { Line(text, key, std::to_string(value)); }

// A whole decimal number, a minus sign allowed.
bool ParseNumber(const std::string& text, long long& value) {
    if (text.empty() || text.size() > 19) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return false;
    }
    value = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

bool ParseUnsigned(const std::string& text, uint64_t& value, int base) {
    if (text.empty() || text.size() > 20) return false;
    for (char c : text) {
        const bool digit = (c >= '0' && c <= '9') || (base == 16 && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')));
        if (!digit) return false;
    }
    value = std::strtoull(text.c_str(), nullptr, base);
    return true;
}

bool ParseInt(const std::string& text, int& value, long long low, long long high) {
    long long number = 0;
    if (!ParseNumber(text, number) || number < low || number > high) return false;
    value = static_cast<int>(number);
    return true;
}

bool StateOf(const std::string& name, QueueState& state) {
    for (QueueState candidate : {QueueState::Waiting, QueueState::Converting, QueueState::Done, QueueState::Warning,
                                 QueueState::Failed, QueueState::Skipped}) {
        if (FromUtf8(name) == StateName(candidate)) {
            state = candidate;
            return true;
        }
    }
    return false;
}

int FormatOf(const std::string& label) {
    const std::wstring wanted = FromUtf8(label);
    for (int i = 0; i < kOutputFormatCount; ++i) {
        if (wanted == kOutputFormats[i].label) return i;
    }
    return -1;
}

// One entry's keys into the entry; false for a value that does not read.
using Keys = std::vector<std::pair<std::string, std::string>>;

const std::string* Find(const Keys& keys, const char* key) {
    for (const auto& pair : keys) {
        if (pair.first == key) return &pair.second;
    }
    return nullptr;
}

bool ReadEntry(const Keys& keys, const std::vector<std::string>& result, QueueEntry& entry) {
    auto has = [&](const char* key) { return Find(keys, key) != nullptr; };
    auto get = [&](const char* key) {
        const std::string* value = Find(keys, key);
        return value ? *value : std::string();
    };
    if (!has("state") || !StateOf(get("state"), entry.state)) return false;
    const std::string place = get("place");
    if (place == "drive") {
        entry.disc.place.kind = DriveKind::OpticalDrive;
    } else if (place == "folder") {
        entry.disc.place.kind = DriveKind::Folder;
    } else if (place == "image") {
        entry.disc.place.kind = DriveKind::Image;
    } else {
        return false;
    }
    entry.disc.place.root = FromUtf8(get("root"));
    entry.disc.label = FromUtf8(get("label"));
    entry.disc.place.label = entry.disc.label;
    if (entry.disc.place.root.empty()) return false;
    uint64_t serial = 0;
    if (has("serial") && (!ParseUnsigned(get("serial"), serial, 16) || serial > 0xFFFFFFFFu)) return false;
    entry.disc.identity.serial = static_cast<uint32_t>(serial);
    if (has("bytes") && !ParseUnsigned(get("bytes"), entry.disc.identity.bytes, 10)) return false;
    if (has("written") && !ParseUnsigned(get("written"), entry.disc.identity.written, 10)) return false;

    if (has("clip") == has("title")) return false;
    if (has("clip")) {
        entry.kind = QueueItemKind::Clip;
        entry.clip = FromUtf8(get("clip"));
        if (entry.clip.empty()) return false;
    } else {
        entry.kind = QueueItemKind::Title;
        TitleChoice& choice = entry.choice;
        if (!ParseInt(get("title"), entry.title, 1, 999)) return false;
        if (has("chapters") && !ParseInt(get("chapters"), entry.chapters, 0, 999)) return false;
        if (has("audio") && !ParseInt(get("audio"), choice.audio, -1, 7)) return false;
        if (has("subtitles") && !ParseInt(get("subtitles"), choice.subtitles, TitleChoice::kForcedCaptions, 31))
            return false;
        if (has("first") && !ParseInt(get("first"), choice.firstChapter, 1, 999)) return false;
        if (has("last") && !ParseInt(get("last"), choice.lastChapter, 0, 999)) return false;
        if (has("angle") && !ParseInt(get("angle"), choice.angle, 1, 9)) return false;
        if (choice.lastChapter != 0 && choice.lastChapter < choice.firstChapter) return false;
    }
    entry.format = FormatOf(get("format"));
    if (entry.format < 0) return false;
    entry.quality = FromUtf8(get("quality"));
    if (has("needed") && !ParseUnsigned(get("needed"), entry.neededBytes, 10)) return false;
    entry.outputFolder = FromUtf8(get("folder"));
    if (entry.outputFolder.empty()) return false;
    entry.outputFile = FromUtf8(get("output"));
    for (const std::string& line : result) {
        if (!entry.result.empty()) entry.result += L"\r\n";
        entry.result += FromUtf8(line);
    }
    return true;
}

}  // namespace

std::string Write(const std::vector<QueueEntry>& entries) {
    std::string text = std::string(kFirstLine) + "\r\n";
    for (const QueueEntry& entry : entries) {
        text += "entry " + std::to_string(entry.id) + "\r\n";
        Line(text, "state", std::wstring(StateName(entry.state)));
        Line(text, "place", std::string(PlaceName(entry.disc.place.kind)));
        Line(text, "root", entry.disc.place.root);
        Line(text, "label", entry.disc.label);
        wchar_t serial[16];
        std::swprintf(serial, 16, L"%08X", static_cast<unsigned>(entry.disc.identity.serial));
        Line(text, "serial", std::wstring(serial));
        Line(text, "bytes", static_cast<long long>(entry.disc.identity.bytes));
        Line(text, "written", static_cast<long long>(entry.disc.identity.written));
        if (entry.kind == QueueItemKind::Clip) {
            Line(text, "clip", entry.clip);
        } else {
            Line(text, "title", entry.title);
            Line(text, "chapters", entry.chapters);
            Line(text, "audio", entry.choice.audio);
            Line(text, "subtitles", entry.choice.subtitles);
            Line(text, "first", entry.choice.firstChapter);
            Line(text, "last", entry.choice.lastChapter);
            Line(text, "angle", entry.choice.angle);
        }
        const OutputFormat* format = FormatRow(entry.format);
        Line(text, "format", std::wstring(format ? format->label : L""));
        if (!entry.quality.empty()) Line(text, "quality", entry.quality);
        if (entry.neededBytes) Line(text, "needed", static_cast<long long>(entry.neededBytes));
        Line(text, "folder", entry.outputFolder);
        if (!entry.outputFile.empty()) Line(text, "output", entry.outputFile);
        // The result's lines, one key each.
        for (size_t start = 0; !entry.result.empty() && start <= entry.result.size();) {
            size_t end = entry.result.find(L'\n', start);
            if (end == std::wstring::npos) end = entry.result.size();
            std::wstring line = entry.result.substr(start, end - start);
            if (!line.empty() && line.back() == L'\r') line.pop_back();
            Line(text, "result", line);
            start = end + 1;
        }
    }
    text += "end " + std::to_string(entries.size()) + "\r\n";
    return text;
}

bool Read(const std::string& text, std::vector<QueueEntry>& entries) {
    entries.clear();
    std::vector<std::string> lines;
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    if (lines.size() < 2 || lines.front() != kFirstLine) return false;

    std::vector<QueueEntry> read;
    Keys keys;
    std::vector<std::string> result;
    bool inEntry = false;
    bool ended = false;
    auto finishEntry = [&]() {
        if (!inEntry) return true;
        if (!ReadEntry(keys, result, read.back())) return false;
        keys.clear();
        result.clear();
        return true;
    };
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (ended) return false;  // nothing after the end
        if (line.compare(0, 6, "entry ") == 0) {
            uint64_t id = 0;
            if (!finishEntry() || !ParseUnsigned(line.substr(6), id, 10) || id == 0) return false;
            for (const QueueEntry& other : read) {
                if (other.id == id) return false;
            }
            read.emplace_back();
            read.back().id = id;
            inEntry = true;
        } else if (line.compare(0, 4, "end ") == 0) {
            uint64_t count = 0;
            if (!finishEntry() || !ParseUnsigned(line.substr(4), count, 10) || count != read.size()) return false;
            ended = true;
        } else {
            const size_t equals = line.find('=');
            if (!inEntry || equals == std::string::npos || equals == 0) return false;
            const std::string key = line.substr(0, equals);
            if (key == "result") {
                result.push_back(line.substr(equals + 1));
            } else if (Find(keys, key.c_str())) {
                return false;
            } else {
                keys.emplace_back(key, line.substr(equals + 1));
            }
        }
    }
    if (!ended) return false;
    entries = std::move(read);
    return true;
}

std::wstring DefaultPath() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    std::wstring path(folder, length);
    if (path.back() != L'\\') path += L'\\';
    return path + L"Korvane\\queue.txt";
}

}  // namespace queuefile
