// Telling which subpicture streams of a title hold captions the disc flags
// forced (those a player shows with the subtitles off: a line of a
// foreign language in the film, say). A disc marks a stream of forced
// captions as such in its IFO; forced captions amid the others of a stream
// show only in the captions themselves, so they are watched for as the
// feed passes them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "TitleReader.h"

// Whether a whole subpicture unit (ForEachSubpictureCommand) is shown
// forced: one of its control sequences holds the command that starts its
// display forced.
bool UnitIsForced(unsigned char* unit, size_t size);

// The streams 0x20-0x3F as bits of a mask: bit n for stream 0x20+n.
using SubpictureMask = uint32_t;
std::vector<int> StreamsOfMask(SubpictureMask mask);

// Gathers the subpicture units of a program stream from its sectors (whole
// packs of 2048 bytes) and marks the streams that showed a forced caption.
class FlaggedCaptionsWatch {
public:
    // Reads the whole sectors of data; a part sector at its end is left.
    void Scan(unsigned char* data, size_t size);
    SubpictureMask Flagged() const { return flagged_; }

    // A unit longer than this is no subpicture unit (its size is 16 bits).
    static constexpr size_t kMostUnitBytes = 65535;

private:
    void Take(int stream, const unsigned char* payload, size_t size, bool unitStart);

    struct Unit {
        std::vector<unsigned char> bytes;
        size_t size = 0;  // from its first two bytes; 0 before they came
    };
    Unit units_[32];
    SubpictureMask flagged_ = 0;
};

// A source that hands out what the source it wraps hands out and watches
// its subpicture units; the streams seen holding forced captions are put
// into the mask it shares, which its owner may read from any thread.
class FlaggedCaptionsSource : public BlockSource {
public:
    FlaggedCaptionsSource(std::unique_ptr<BlockSource> source, std::shared_ptr<std::atomic<SubpictureMask>> flagged);

    bool IsOpen() const override { return source_ && source_->IsOpen(); }
    Step ReadNext(std::vector<unsigned char>& buffer) override;
    uint64_t BytesRead() const override { return source_ ? source_->BytesRead() : 0; }
    uint32_t FailedSector() const override { return source_ ? source_->FailedSector() : 0; }

private:
    std::unique_ptr<BlockSource> source_;
    std::shared_ptr<std::atomic<SubpictureMask>> flagged_;
    FlaggedCaptionsWatch watch_;
};
