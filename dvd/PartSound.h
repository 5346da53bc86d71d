// A chapter range's sound, all of it and nothing more. A DVD carries the
// sound of a moment behind its picture, in the units that follow: a
// chapter's first unit holds the last fraction of a second of the sound of
// the chapter before it, and the sound of the chapter's own last fraction
// of a second lies in the next chapter's first unit. Fed as its cells are,
// a range would start with sound from before it and end without its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TitleReader.h"

// The presentation times a navigation pack (a 2048-byte sector) gives its
// unit's pictures, from its PCI, in 90 kHz ticks: the start of the first
// and the end of the last. False when the sector is no navigation pack.
bool UnitTimes(const unsigned char* sector, int64_t& start, int64_t& end);

// A source that hands out a part of a title from a source that reads the
// part and then goes on (into the next chapter): of the part's first
// partSectors sectors, every packet but the sound presented before the
// first unit's pictures (which becomes padding); after them, only the
// sound presented before the end of the last unit's pictures, the rest
// padding, until the sound stream soundStreamId (StreamIds.h) has come
// past that end. With trimStart false the part's sound is left alone; with
// partSectors 0 the part runs to the source's end. Sound further than
// kMostLead from the part's edges is not the neighbouring chapters' (a new
// run of times).
class PartSoundSource : public BlockSource {
public:
    PartSoundSource(std::unique_ptr<BlockSource> source, bool trimStart, uint64_t partSectors, int soundStreamId);

    // Sound is carried at most this far from its picture (90 kHz ticks).
    static constexpr int64_t kMostLead = 2 * 90000;
    // How far past the part the sound of its end is looked for.
    static constexpr uint64_t kMostTailSectors = 2048;

    bool IsOpen() const override { return source_ && source_->IsOpen(); }
    Step ReadNext(std::vector<unsigned char>& buffer) override;
    uint64_t BytesRead() const override { return source_ ? source_->BytesRead() : 0; }
    uint32_t FailedSector() const override { return source_ ? source_->FailedSector() : 0; }

private:
    enum class Sound : unsigned char { Unseen, Dropped, Passed };
    // Edits the sector; false once the tail is done (the sector not needed).
    bool Edit(unsigned char* sector);

    std::unique_ptr<BlockSource> source_;
    bool trimStart_;
    uint64_t partSectors_;
    int soundStream_;
    uint64_t sectors_ = 0;  // handed out so far
    int64_t start_ = -1;    // the first unit's start; -1 before its navigation pack
    int64_t end_ = -1;      // the end of the last unit of the part seen so far
    // At the start and in the tail, per sound stream, by its id.
    Sound head_[0x200] = {};
    Sound tail_[0x200] = {};
    bool done_ = false;
};
