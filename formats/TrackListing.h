// A finished file as the converter lists it when it reads it back
// ("ffmpeg.exe -i <file>"): its title tag, its chapter marks and its
// streams with their languages, flags and names; and what of a title's
// tracks the file lacks, for the verdict.
#pragma once

#include <string>
#include <vector>

#include "MkvTracks.h"

struct ListedStream {
    enum class Kind { Video, Audio, Subtitle, Other };

    Kind kind = Kind::Other;
    int id = -1;            // a program stream's id ("[0x80]"); -1 when the listing gives none
    std::wstring language;  // the listing's "(eng)"; empty without one
    std::wstring codec;     // "ac3", "dvd_subtitle"
    bool isDefault = false;
    bool forced = false;
    std::wstring title;     // its title tag
};

struct ListedChapter {
    double start = 0;  // seconds
    double end = 0;
    std::wstring title;
};

struct FileListing {
    std::wstring title;  // the file's title tag
    std::vector<ListedChapter> chapters;
    std::vector<ListedStream> streams;

    size_t Count(ListedStream::Kind kind) const;
};

// The first input's title tag, chapters and streams the converter's text
// lists; nothing of a text that lists none.
FileListing ReadFileListing(const std::wstring& converterText);

// The ids of the sound streams a program stream's listing shows (the
// analysis pass lists those of the samples it read), in its order.
std::vector<int> ListedSoundIds(const FileListing& listing);

// The chapter marks a chapter metadata file gives (ChapterMetadata in
// TitleChoices.h): each [CHAPTER]'s start, end and title, in seconds.
std::vector<ListedChapter> ReadChapterMetadata(const std::string& metadata);

// What of the plan's tracks and the chapter marks expected the listing
// lacks, each as a part of a sentence: "the sound track "German (MPEG-1,
// 2.0)"", "the language tag of the subtitle track "English"", "the forced
// flag of the subtitle track "English (forced)"", "2 of 5 chapter marks".
// The listing's tracks are taken in their order, the plan's sound tracks
// against its sound streams, its subtitle tracks against its subtitle
// streams; a chapter mark is there when one of the file starts within half
// a second of it with its name. Empty when nothing is missing.
std::vector<std::wstring> MissingFromListing(const MkvTracks& plan, const std::vector<ListedChapter>& chapters,
                                             const FileListing& listing);

// The parts joined as a sentence lists them: "a", "a and b", "a, b and c".
std::wstring JoinedParts(const std::vector<std::wstring>& parts);
