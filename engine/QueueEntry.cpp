/*
 * Compares the discs of entries and turns an entry into the texts shown for it. RowOf builds the
 * columns, with ItemText wording the clip or title, and EntryName joins two of those columns, so a
 * change to the row's wording also changes the name.
 */
#include "QueueEntry.h"

#include "Files.h"
#include "OutputFormats.h"
#include "Text.h"

bool SameDisc(const QueueDisc& a, const QueueDisc& b) {
    if (a.place.kind != b.place.kind || a.identity != b.identity || a.label != b.label) return false;
    // A disc may have moved to another drive, so its root is not compared; a folder or an image
    // must have the same path, upper or lower case aside.
    return a.place.kind == DriveKind::OpticalDrive || ::lstrcmpiW(a.place.root.c_str(), b.place.root.c_str()) == 0;
}

// The queue's file stores these words and Read matches them exactly, so rewording one makes files
// that hold the old word unreadable.
const wchar_t* StateName(QueueState state) {
    switch (state) {
    case QueueState::Waiting: return L"Waiting";
    case QueueState::Converting: return L"Converting";
    case QueueState::Done: return L"Done";
    case QueueState::Warning: return L"Warning";
    case QueueState::Failed: return L"Failed";
    case QueueState::Skipped: return L"Skipped";
    }
    return L"Waiting";
}

namespace {

std::wstring ItemText(const QueueEntry& entry) {
    if (entry.kind == QueueItemKind::Clip) return FileNameOf(entry.clip);
    std::wstring text = L"Title " + std::to_wstring(entry.title);
    const TitleChoice& choice = entry.choice;
    // Of 12 chapters, 1 to 12 is whole and gives "Title 2"; 3 to 5 gives "Title 2, chapters 3-5".
    const bool whole = choice.firstChapter <= 1 && (choice.lastChapter <= 0 || choice.lastChapter >= entry.chapters);
    if (whole) return text;
    if (choice.firstChapter == choice.lastChapter) return text + L", chapter " + std::to_wstring(choice.firstChapter);
    return text + L", chapters " + std::to_wstring(choice.firstChapter) + L"-" + std::to_wstring(choice.lastChapter);
}

}  // namespace

QueueRow RowOf(const QueueEntry& entry, int percent) {
    QueueRow row;
    row.disc = entry.disc.label.empty() ? entry.disc.place.root : entry.disc.label;
    row.item = ItemText(entry);
    const OutputFormat* format = FormatRow(entry.format);
    // An unknown format leaves the column empty and skips the quality, as there is no row to ask.
    row.format = format ? format->label : L"";
    if (format && format->TakesQuality()) row.format += std::wstring(L", ") + QualityItemText(entry.quality);
    row.output = FileNameOf(entry.outputFile);
    row.state = StateName(entry.state);
    if (entry.state == QueueState::Converting && percent >= 0) row.state += L" " + std::to_wstring(percent) + L"%";
    return row;
}

std::wstring EntryName(const QueueEntry& entry) {
    const QueueRow row = RowOf(entry);
    return row.disc + L" " + row.item;
}

size_t WaitingCount(const std::vector<QueueEntry>& entries) {
    size_t waiting = 0;
    for (const QueueEntry& entry : entries) waiting += entry.state == QueueState::Waiting ? 1 : 0;
    return waiting;
}
