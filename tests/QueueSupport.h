// Entries of the queue as the tests make them.
#pragma once

#include <string>
#include <vector>

#include "QueueEntry.h"

// Builds queue entries with fixed values, so that tests of the file, the rows and the windows can
// compare against known texts. Disc makes the disc part, TitleEntry puts a title's choices on it,
// and SampleQueue combines them into five entries and fills in ids, states and results. Nothing
// here touches a drive or the disk.
inline QueueDisc Disc(DriveKind kind, const std::wstring& root, const std::wstring& label, DiscIdentity identity) {
    QueueDisc disc;
    disc.place.kind = kind;
    disc.place.root = root;
    disc.place.label = label;
    disc.label = label;
    disc.identity = identity;
    return disc;
}

// Of 12 chapters, 1 to 12 shows as the whole title, 3 to 5 as "chapters 3-5" and 4 to 4 as
// "chapter 4". The id and state are left to the caller.
inline QueueEntry TitleEntry(const QueueDisc& disc, int title, int first, int last, int format) {
    QueueEntry entry;
    entry.disc = disc;
    entry.kind = QueueItemKind::Title;
    entry.title = title;
    entry.chapters = 12;
    entry.choice.audio = 1;
    entry.choice.subtitles = TitleChoice::kForcedCaptions;
    entry.choice.firstChapter = first;
    entry.choice.lastChapter = last;
    entry.choice.angle = 2;
    entry.format = format;
    entry.outputFolder = L"C:\\Videos\\";
    return entry;
}

// Entries of two discs in drives, a folder and an image, in every state.
inline std::vector<QueueEntry> SampleQueue() {
    const QueueDisc d1 = Disc(DriveKind::OpticalDrive, L"D:", L"MYSHOW_D1", {0x5A3C19F0u, 0, 0});
    const QueueDisc d2 = Disc(DriveKind::OpticalDrive, L"E:", L"MYSHOW_D2", {0x00000A01u, 0, 0});
    // The name holds spaces and an equals sign, so reading its root= line back must keep
    // everything after the first one.
    const QueueDisc folder =
        Disc(DriveKind::Folder, L"F:\\Discs\\MY FILM = 2", L"MY FILM = 2", {0, 18432, 133000000000000000ull});
    // A size above 4294967295 needs more than 32 bits to be read back whole.
    const QueueDisc image = Disc(DriveKind::Image, L"F:\\Discs\\Été.iso", L"ÉTÉ", {0, 4700000000ull, 1234});
    std::vector<QueueEntry> entries;
    entries.push_back(TitleEntry(d1, 1, 1, 12, 0));
    entries.back().id = 3;
    entries.back().state = QueueState::Done;
    entries.back().outputFile = L"C:\\Videos\\MYSHOW_D1 Title 01(divx).avi";
    entries.back().result = L"saved as \"C:\\Videos\\MYSHOW_D1 Title 01(divx).avi\".";
    entries.push_back(TitleEntry(d2, 2, 3, 5, 9));
    // Ids rise with gaps. The damaged-file cases replace texts such as "entry 7" and "title=2", so
    // changed values here must be changed there too.
    entries.back().id = 7;
    entries.back().state = QueueState::Converting;
    entries.back().quality = Quality::High;
    entries.back().neededBytes = 1500000000ull;
    entries.push_back(TitleEntry(folder, 1, 4, 4, 8));
    entries.back().id = 8;
    entries.back().state = QueueState::Warning;
    // The line break must survive a file that is itself made of lines.
    entries.back().result = L"WARNING: first line\r\nsecond line";
    QueueEntry clip;
    clip.id = 9;
    clip.disc = image;
    // A clip is named by its path, so title and chapters stay unset.
    clip.kind = QueueItemKind::Clip;
    clip.clip = L"VIDEO_TS\\VTS_01_1.VOB";
    clip.format = 6;
    clip.outputFolder = L"\\\\server\\share\\out\\";
    clip.state = QueueState::Skipped;
    entries.push_back(clip);
    entries.push_back(TitleEntry(d1, 4, 1, 12, 1));
    entries.back().id = 12;
    entries.back().state = QueueState::Failed;
    return entries;
}
