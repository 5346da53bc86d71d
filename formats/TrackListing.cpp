/*
 * Turns the converter's printed listing into a FileListing and words what a file lacks against a
 * plan. ReadFileListing goes line by line, using the indent and a remembered context to decide
 * whose title a tag is, and hands stream and chapter lines to their own readers.
 * MissingFromListing compares its result with the planned tracks and the expected chapters, which
 * ReadChapterMetadata can supply; JoinedParts makes one phrase of such a list. No state is kept
 * between calls.
 */
#include "TrackListing.h"

#include <cmath>
#include <cwctype>

#include "ConverterText.h"
#include "Text.h"

namespace {

size_t Indent(const std::wstring& line) {
    size_t blanks = 0;
    while (blanks < line.size() && line[blanks] == L' ') ++blanks;
    return blanks;
}

// The position must not lie past the line's end, where compare throws. At the end itself the empty
// rest is merely unequal.
bool StartsWithAt(const std::wstring& line, size_t at, const wchar_t* text) {
    return line.compare(at, std::wstring(text).size(), text) == 0;
}

// A tag line "    title           : Chapter 1": its key and value.
bool ReadTag(const std::wstring& line, std::wstring& key, std::wstring& value) {
    // The first " : " divides the line, so a title that holds another one stays whole in the
    // value.
    const size_t colon = line.find(L" : ");
    if (colon == std::wstring::npos) return false;
    const size_t first = Indent(line);
    size_t last = colon;
    while (last > first && line[last - 1] == L' ') --last;
    key = line.substr(first, last - first);
    value = line.substr(colon + 3);
    while (!value.empty() && (value.back() == L'\r' || value.back() == L' ')) value.pop_back();
    return !key.empty();
}

bool IsTitleKey(const std::wstring& key) {
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "TITLE" matches as well.
    return key.size() == 5 && (key[0] | 0x20) == L't' && (key[1] | 0x20) == L'i' && (key[2] | 0x20) == L't' &&
           (key[3] | 0x20) == L'l' && (key[4] | 0x20) == L'e';
}

// "  Stream #0:1(eng): Audio: ac3, 48000 Hz, stereo, fltp, 448 kb/s (default)"
ListedStream ReadStreamLine(const std::wstring& line) {
    // Each early return below hands back what was read so far, with the defaults for the rest:
    // kind Other, id -1, empty texts.
    ListedStream stream;
    const size_t hash = line.find(L"Stream #");
    // "0:1": the input's number and the stream's.
    size_t at = hash + 8;
    while (at < line.size() && iswdigit(line[at])) ++at;
    if (at < line.size() && line[at] == L':') ++at;
    while (at < line.size() && iswdigit(line[at])) ++at;
    // An id in brackets ("[0x80]"), then a language in round ones.
    if (at < line.size() && line[at] == L'[') {
        const size_t close = line.find(L']', at);
        if (close == std::wstring::npos) return stream;
        const std::wstring id = line.substr(at + 1, close - at - 1);
        // At most four digits after "0x" are taken, so the value cannot overflow an int. "0x80"
        // gives 8 * 16 + 0 = 128; a character that is no hex digit makes the value -1, which ends
        // the loop and means no id.
        if (id.size() > 2 && id.size() <= 6 && id[0] == L'0' && (id[1] | 0x20) == L'x') {
            int value = 0;
            for (size_t i = 2; i < id.size() && value >= 0; ++i) {
                const wchar_t c = static_cast<wchar_t>(id[i] | 0x20);
                const int digit = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
                value = digit < 0 ? -1 : value * 16 + digit;
            }
            stream.id = value;
        }
        at = close + 1;
    }
    if (at < line.size() && line[at] == L'(') {
        const size_t close = line.find(L')', at);
        if (close != std::wstring::npos) {
            stream.language = line.substr(at + 1, close - at - 1);
            at = close + 1;
        }
    }
    // Without this separator the kind and codec cannot be placed, but the id and language are
    // kept.
    if (!StartsWithAt(line, at, L": ")) return stream;
    at += 2;
    if (StartsWithAt(line, at, L"Video: ")) stream.kind = ListedStream::Kind::Video;
    else if (StartsWithAt(line, at, L"Audio: ")) stream.kind = ListedStream::Kind::Audio;
    else if (StartsWithAt(line, at, L"Subtitle: ")) stream.kind = ListedStream::Kind::Subtitle;
    // The position is at the kind's word here, so the next ": " is the one behind it: "Audio: ac3,
    // 48000 Hz" gives "ac3", cut at the comma.
    const size_t codec = line.find(L": ", at);
    if (codec != std::wstring::npos) {
        size_t end = codec + 2;
        while (end < line.size() && line[end] != L' ' && line[end] != L',' && line[end] != L'\r') ++end;
        stream.codec = line.substr(codec + 2, end - codec - 2);
    }
    stream.isDefault = line.find(L" (default)", at) != std::wstring::npos;
    stream.forced = line.find(L" (forced)", at) != std::wstring::npos;
    return stream;
}

// "    Chapter #0:0: start 0.000000, end 4.200000"
ListedChapter ReadChapterLine(const std::wstring& line) {
    ListedChapter chapter;
    std::wstring value;
    if (CutValue(line, L"start ", L",", value)) chapter.start = ReadTimeReached(value);
    // The end time is the last thing on the line, with no comma to stop at, so it is taken to the
    // line's end and trimmed. A time that is not found stays 0.
    const size_t end = line.find(L", end ");
    if (end != std::wstring::npos) {
        value = line.substr(end + 6);
        while (!value.empty() && value.back() <= L' ') value.pop_back();
        chapter.end = ReadTimeReached(value);
    }
    return chapter;
}

std::wstring Quoted(const std::wstring& name) { return L"\"" + name + L"\""; }

// What of one kind of track the listing lacks.
void CheckTracks(const std::vector<const MkvTrack*>& planned, const std::vector<const ListedStream*>& listed,
                 const wchar_t* what, std::vector<std::wstring>& missing) {
    // Tracks are paired by position alone, and the names only serve the messages. With three
    // planned and two listed, the third is reported as a whole and its tags are not looked at;
    // listed tracks beyond the plan are ignored.
    for (size_t i = 0; i < planned.size(); ++i) {
        const MkvTrack& track = *planned[i];
        const std::wstring name = std::wstring(what) + L" " + Quoted(track.name);
        if (i >= listed.size()) {
            missing.push_back(L"the " + name);
            continue;
        }
        // The converter lists no language for a track tagged "und".
        const std::wstring language = FromUtf8(track.language);
        const std::wstring shown = listed[i]->language.empty() ? L"und" : listed[i]->language;
        if (shown != language) missing.push_back(L"the language tag of the " + name);
        // Checked one way only: a forced flag the plan does not ask for is not reported.
        if (track.forced && !listed[i]->forced) missing.push_back(L"the forced flag of the " + name);
    }
}

}  // namespace

std::vector<int> ListedSoundIds(const FileListing& listing) {
    std::vector<int> ids;
    for (const ListedStream& stream : listing.streams) {
        // Streams listed without a readable id are left out, so the result can be shorter than the
        // count of sound streams.
        if (stream.kind == ListedStream::Kind::Audio && stream.id >= 0) ids.push_back(stream.id);
    }
    return ids;
}

size_t FileListing::Count(ListedStream::Kind kind) const {
    size_t count = 0;
    for (const ListedStream& stream : streams) count += stream.kind == kind ? 1 : 0;
    return count;
}

FileListing ReadFileListing(const std::wstring& converterText) {
    FileListing listing;
    // The owner of the next title tag: the file, or the chapter or stream added last.
    enum class Context { None, File, Chapter, Stream } context = Context::None;
    bool inInput = false;
    size_t from = 0;
    while (from < converterText.size()) {
        size_t end = converterText.find(L'\n', from);
        // A last line without a line break is read too; the next start then lies past the text and
        // ends the loop.
        if (end == std::wstring::npos) end = converterText.size();
        std::wstring line = converterText.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        const size_t indent = Indent(line);
        if (indent == 0) {
            // Only the first input is read.
            if (StartsWithAt(line, 0, L"Input #")) {
                // Once the input has begun, a line without indent ends the reading, be it a second
                // input, the output's heading or an empty line.
                if (inInput) break;
                inInput = true;
            } else if (inInput) {
                break;
            }
            context = Context::None;
            continue;
        }
        if (!inInput) continue;
        std::wstring key, value;
        // Stream and chapter lines are tested before the indent rules: a stream line can stand two
        // blanks in, where the last of those rules would drop the context.
        if (StartsWithAt(line, indent, L"Stream #")) {
            listing.streams.push_back(ReadStreamLine(line));
            context = Context::Stream;
        } else if (StartsWithAt(line, indent, L"Chapter #")) {
            listing.chapters.push_back(ReadChapterLine(line));
            context = Context::Chapter;
        } else if (indent == 2 && StartsWithAt(line, indent, L"Metadata:")) {
            // Only the "Metadata:" two blanks in is the file's. A deeper one, under a chapter or
            // stream, matches no branch and leaves the context with its owner.
            context = Context::File;
        } else if (indent == 2 && !StartsWithAt(line, indent, L"Chapters:")) {
            // Another line at this level, such as the duration, closes the file's tags, so a later
            // title is not taken for the file's.
            context = Context::None;
        } else if (ReadTag(line, key, value) && IsTitleKey(key)) {
            if (context == Context::File) listing.title = value;
            // The Chapter and Stream contexts are set only after an entry was added, so back() has
            // one to name.
            if (context == Context::Chapter) listing.chapters.back().title = value;
            if (context == Context::Stream) listing.streams.back().title = value;
        }
    }
    return listing;
}

std::vector<ListedChapter> ReadChapterMetadata(const std::string& metadata) {
    std::vector<ListedChapter> chapters;
    // A chapter's times count in milliseconds until its own TIMEBASE line says otherwise.
    double timeBase = 0.001;
    long long start = 0, end = 0;
    size_t from = 0;
    while (from < metadata.size()) {
        size_t lineEnd = metadata.find('\n', from);
        if (lineEnd == std::string::npos) lineEnd = metadata.size();
        const std::wstring line = FromUtf8(metadata.substr(from, lineEnd - from));
        from = lineEnd + 1;
        if (line == L"[CHAPTER]") {
            chapters.emplace_back();
            // Set back for each chapter, so one chapter's unit does not carry over to the next.
            timeBase = 0.001;
        } else if (chapters.empty()) {
            // Lines before the first [CHAPTER] are passed over, a title for the whole file among
            // them.
            continue;
        } else if (line.compare(0, 11, L"TIMEBASE=1/") == 0) {
            const long long denominator = ReadWholeNumber(line.substr(11));
            // The unit must be known before START and END are read, since each is converted at
            // once: with 1/90000, START=378000 gives 4.2 seconds. A denominator of zero or less
            // falls back to milliseconds.
            timeBase = denominator > 0 ? 1.0 / static_cast<double>(denominator) : 0.001;
        } else if (line.compare(0, 6, L"START=") == 0) {
            start = ReadWholeNumber(line.substr(6));
            chapters.back().start = static_cast<double>(start) * timeBase;
        } else if (line.compare(0, 4, L"END=") == 0) {
            end = ReadWholeNumber(line.substr(4));
            chapters.back().end = static_cast<double>(end) * timeBase;
        } else if (line.compare(0, 6, L"title=") == 0) {
            chapters.back().title = line.substr(6);
        }
    }
    return chapters;
}

std::vector<std::wstring> MissingFromListing(const MkvTracks& plan, const std::vector<ListedChapter>& chapters,
                                             const FileListing& listing) {
    std::vector<std::wstring> missing;
    // These lists point into the plan and the listing, which both outlive them; nothing is copied.
    std::vector<const MkvTrack*> sound, subtitles;
    for (const MkvTrack& track : plan.sound) sound.push_back(&track);
    for (const MkvTrack& track : plan.subtitles) subtitles.push_back(&track);
    std::vector<const ListedStream*> audio, captions;
    for (const ListedStream& stream : listing.streams) {
        if (stream.kind == ListedStream::Kind::Audio) audio.push_back(&stream);
        if (stream.kind == ListedStream::Kind::Subtitle) captions.push_back(&stream);
    }
    CheckTracks(sound, audio, L"sound track", missing);
    CheckTracks(subtitles, captions, L"subtitle track", missing);

    size_t found = 0;
    for (const ListedChapter& expected : chapters) {
        for (const ListedChapter& chapter : listing.chapters) {
            // The name must match exactly and the start may differ either way: a mark expected at
            // 300.0 is met by one at 300.4, not by one at 300.6.
            if (chapter.title == expected.title && std::fabs(chapter.start - expected.start) <= 0.5) {
                ++found;
                // Stops at the first match, so an expected mark counts once even when the file
                // holds several like it; found thus never exceeds the number expected and the
                // subtraction below cannot wrap.
                break;
            }
        }
    }
    if (found == 0 && !chapters.empty()) {
        missing.push_back(L"the chapter marks");
    } else if (found < chapters.size()) {
        missing.push_back(std::to_wstring(chapters.size() - found) + L" of " + std::to_wstring(chapters.size()) +
                          L" chapter marks");
    }
    return missing;
}

std::wstring JoinedParts(const std::vector<std::wstring>& parts) {
    std::wstring text;
    for (size_t i = 0; i < parts.size(); ++i) {
        // Only the last part gets " and " before it, and the first gets nothing, so a single part
        // comes back unchanged and an empty list gives an empty text.
        if (i > 0) text += i + 1 == parts.size() ? L" and " : L", ";
        text += parts[i];
    }
    return text;
}
