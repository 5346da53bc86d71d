// Reading a title as a DVD player plays it, through libdvdnav: the chosen
// angle's units of an interleaved block and none of the others', cells in
// the program chain's order, from the title's own entry program (or a
// chosen chapter) to the end of the last chapter chosen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DiscNavigator.h"
#include "DiscTitles.h"
#include "TitleReader.h"

// Where a chapter of a title starts: a program of one of its title set's
// program chains (both 1-based), as the title set's chapter table gives it.
struct ChapterStart {
    int chain = 0;
    int program = 0;
};

// The chapter (1-based) that the program of the chain belongs to in a title
// whose chapters start where the table says: the last chapter starting in
// that chain at that program or before it; 0 when the title does not play
// that program (another chain, or before the title's first chapter there).
int ChapterAtProgram(const std::vector<ChapterStart>& chapters, int chain, int program);

// Where a cell of a title set's program chain lies in its VOBs, as the
// title set's IFO gives it: its first and last sectors and the sector of
// its last unit's navigation pack.
struct CellPlace {
    int chain = 0;
    int cell = 0;
    uint32_t firstSector = 0;
    uint32_t lastUnit = 0;
    uint32_t lastSector = 0;
};

// Hands out the 2048-byte sectors the navigator plays for one title, in
// play order, navigation packs included, in blocks of up to kBlockSectors.
// Playback ends (End) after the last chosen chapter, when it leaves the
// title (for a menu, another title or the end of the disc's program) or
// comes back to a cell it has played (a loop). Stills and waits are
// skipped at once: nothing here waits but the disc.
//
// Whatever the disc's navigation does, reading ends within a bound that
// follows the title's size, and fails (Failed, at the sector after the
// last one handed out) when the title could not be played as its tables
// say: nothing of it played; more sectors than the chosen chapters' cells
// hold; a unit whose navigation pack lies outside its cell, or at or
// before the last one of its cell (a unit read twice, or the navigation
// gone back); a cell left
// before its last unit (the rest of it skipped); or a long run of events
// without a sector.
class NavigationReader : public BlockSource {
public:
    // angle: 1-based; an angle the title does not have leaves the reader
    // closed. firstChapter and lastChapter (1-based, inclusive) choose the
    // chapters; lastChapter 0, or past the title's last, plays to the end.
    NavigationReader(const std::wstring& discRoot, const DiscTitle& title, int angle = 1, int firstChapter = 1,
                     int lastChapter = 0);

    // Whether the disc could be opened and the title (at that chapter and
    // angle) started.
    bool IsOpen() const override { return static_cast<bool>(navigator_); }
    Step ReadNext(std::vector<unsigned char>& buffer) override;
    uint64_t BytesRead() const override { return bytesRead_; }
    // About where it failed: the sector after the last one handed out.
    uint32_t FailedSector() const override { return failedSector_; }

private:
    enum class Event { Sector, Other, Left, Failed };
    // Plays on to the next event; a sector is written at into.
    Event Next(unsigned char* into);
    // Whether the cell playback has come to is one to hand out.
    bool CellInTitle(int cell);
    // Whether the cell being handed out was played to its last unit; true
    // when it is not known.
    bool CellPlayedWhole() const;
    // Whether a unit's navigation pack lies in the cell being handed out
    // (in its angle block); true when that is not known.
    bool UnitInCell(uint32_t unit) const;

    DvdNav navigator_;
    int titleSet_ = 0;
    int lastChapter_ = 0;
    std::vector<ChapterStart> chapters_;
    std::vector<CellPlace> cellPlaces_;
    uint64_t mostSectors_ = 0;  // the chosen chapters' cells together
    uint64_t sectorsOut_ = 0;
    int playingChain_ = 0;  // of the cell being handed out
    int playingCell_ = 0;
    bool unitSeen_ = false;  // a navigation pack of that cell was
    uint32_t lastUnit_ = 0;  // handed out, at this sector
    int setPlayed_ = 0;      // the title set and domain the navigator is in
    int domain_ = 0;
    int chapter_ = 0;        // of the cell being played; 0 before the first
    std::vector<std::pair<int, int>> cellsPlayed_;  // chain, cell
    bool inTitle_ = false;   // the current cell is handed out
    bool ended_ = false;
    bool failed_ = false;
    uint32_t nextSector_ = 0;  // the sector after the last one handed out
    uint64_t bytesRead_ = 0;
    uint32_t failedSector_ = 0;
};

// A title cut to the chapters chosen (1-based, inclusive; lastChapter 0 or
// past the end: to the title's end): its cells of those chapters, and their
// time. Its number, chapter count, streams and the rest stay the title's.
DiscTitle TitleChapters(const DiscTitle& title, int firstChapter, int lastChapter);

// Opens the source a title is read from: the title played through the
// navigator when libdvdnav loads and plays it; otherwise (angle 1 only) the
// title's cells of those chapters read in IFO order. Null when neither can
// be had. Called where the title is fed, off the window's thread.
std::unique_ptr<BlockSource> OpenTitleSource(const std::wstring& discRoot, const DiscTitle& title, int angle = 1,
                                             int firstChapter = 1, int lastChapter = 0);
