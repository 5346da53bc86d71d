// Burned captions kept whole where the picture is cropped: each caption of
// a subpicture stream whose display area reaches out of the part of the
// frame that is kept (a caption in the black bar below a letterboxed film)
// is moved into it, its size, colours, times and forced flag as they were.
// The move is made on the subpicture units as the feed passes them, so the
// converter decodes the captions where they are shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "TitleReader.h"

// A rectangle of the source's frame, in its pixels.
struct FrameArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
};

// Moves the display area (its SET_DAREA command) of every control sequence
// of a whole subpicture unit into area: by as little as it takes, up or
// down, left or right; an area larger than the one kept keeps its top or
// left edge at the kept one's. True when anything moved. A unit that is not
// whole or not well formed is left as it is.
// With CaptionFrame::Kept the place is then written as counted from the
// area's top left corner: the frame of soft subtitles that go with the
// cropped picture.
enum class CaptionFrame { Source, Kept };
bool PlaceCaptionUnit(unsigned char* unit, size_t size, const FrameArea& area,
                      CaptionFrame frame = CaptionFrame::Source);

// A source that hands out what the source it wraps hands out, with the
// captions of the subpicture stream streamId (0x20+n) placed into area, in
// the frame given. The sectors that hold a unit are held back until its
// last byte has come (a unit is a few sectors, its control sequences at its
// end), at most kMostHeldSectors; a unit longer than that passes as it is.
class CaptionPlacingSource : public BlockSource {
public:
    CaptionPlacingSource(std::unique_ptr<BlockSource> source, int streamId, const FrameArea& area,
                         CaptionFrame frame = CaptionFrame::Source);

    static constexpr size_t kMostHeldSectors = 4096;

    bool IsOpen() const override { return source_ && source_->IsOpen(); }
    Step ReadNext(std::vector<unsigned char>& buffer) override;
    uint64_t BytesRead() const override { return source_ ? source_->BytesRead() : 0; }
    uint32_t FailedSector() const override { return source_ ? source_->FailedSector() : 0; }

private:
    // A run of a unit's bytes in held_.
    struct Piece {
        size_t at;
        size_t size;
    };
    void ScanSector(size_t at);
    void TakePayload(size_t at, size_t size, bool unitStart);
    void FinishUnit();

    std::unique_ptr<BlockSource> source_;
    int streamId_;
    FrameArea area_;
    CaptionFrame frame_;
    std::vector<unsigned char> held_;  // sectors read and not yet handed out
    size_t ready_ = 0;                 // bytes of held_ that may go
    std::vector<Piece> pieces_;        // of the unit being gathered
    std::vector<unsigned char> unit_;  // its bytes so far
    size_t unitSize_ = 0;              // its size, once its first two bytes came
    bool ended_ = false;
    Step endStep_ = Step::End;
};
