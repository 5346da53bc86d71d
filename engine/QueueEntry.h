// An entry of the queue: one conversion asked for earlier and kept until
// its turn, frozen as it was when "Add to queue" was pressed (the disc as
// its Read found it, the clip or the title with its choices, the format,
// the quality and the output folder), with where it has got to. The queue
// holds entries of several discs; each finds its own disc again when its
// turn comes, by the label and serial number of a disc in a drive, or by
// the path and file identity of a folder or an image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DiscListing.h"
#include "Quality.h"

enum class QueueState { Waiting, Converting, Done, Warning, Failed, Skipped };

// The disc of an entry, as the Read that listed its item found it: the
// place (a drive's root at the time, "D:": the disc may be in another drive
// when its turn comes; or the folder's or the image's path), the label and
// what tells it from another disc.
using QueueDisc = DiscSource;

// Whether two entries' discs are the same disc: the same label and
// identity, and for a folder or an image the same path.
bool SameDisc(const QueueDisc& a, const QueueDisc& b);

enum class QueueItemKind { Clip, Title };

struct QueueEntry {
    // Tells the entry from the others of the queue for as long as it is in
    // it, whichever Korvane (the window or the command line) changes it.
    uint64_t id = 0;
    QueueDisc disc;
    QueueItemKind kind = QueueItemKind::Title;
    // A clip: its path below the disc's root ("VIDEO_TS\VTS_01_1.VOB").
    std::wstring clip;
    // A title: its number, its chapter count, and what to take from it.
    int title = 0;
    int chapters = 0;
    TitleChoice choice;
    int format = 0;  // a row of kOutputFormats
    // What its file may take (output::EstimatedOutputBytes); 0 when not known.
    uint64_t neededBytes = 0;
    // The quality asked for; a row of constant quality alone takes it.
    Quality quality = kDefaultQuality;
    // The folder the file goes to, with its trailing backslash, and the
    // file, once its job has named it.
    std::wstring outputFolder;
    std::wstring outputFile;
    QueueState state = QueueState::Waiting;
    // How its job ended, as the result box words it; empty before that.
    std::wstring result;
};

// The texts of an entry's row in the queue window and in the command
// line's list, in column order.
struct QueueRow {
    std::wstring disc;    // the label; the place when the disc has none
    std::wstring item;    // "Title 2", "Title 2, chapters 3-5", "VTS_01_1.VOB"
    std::wstring format;  // the format row's label, and its quality when it takes one
    std::wstring output;  // the file's name once known
    std::wstring state;   // "Waiting", "Converting 35%", "Done", ...
};
// percent: how far a converting entry has come; -1 when not known yet.
QueueRow RowOf(const QueueEntry& entry, int percent = -1);

// "Waiting", "Converting", "Done", "Warning", "Failed", "Skipped".
const wchar_t* StateName(QueueState state);

// How the result box and the stop question name an entry: the disc's label
// and the item ("MYSHOW_D2 Title 3, chapters 1-4").
std::wstring EntryName(const QueueEntry& entry);

// The entries still to be converted.
size_t WaitingCount(const std::vector<QueueEntry>& entries);
