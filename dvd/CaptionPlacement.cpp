/*
 * Moves DVD captions into the kept part of the picture while the sectors stream past. ReadNext
 * appends sectors to held_ and scans them; the payloads of one subpicture stream are gathered into
 * unit_, with pieces_ noting where each came from. A completed unit is changed in that copy and
 * written back over the same bytes, so packet sizes and sector count stay the same. Only sectors
 * before the unit still being gathered are released, because a unit can be changed only once it is
 * whole.
 */
#include "CaptionPlacement.h"

#include <algorithm>
#include <utility>

#include "SubpictureUnits.h"

namespace {

// Big-endian: the bytes 0x01 0x2C give 300.
size_t Be16(const unsigned char* p) { return static_cast<size_t>(p[0]) << 8 | p[1]; }

// Shifts the run first..last (inclusive) by as little as puts it inside
// keptFirst..keptFirst+keptSize-1, its start at keptFirst when it is the
// longer; whether it moved.
bool PlaceRun(int& first, int& last, int keptFirst, int keptSize) {
    // With rows 60 to 479 kept, a run 500..540 shifts by -61 to 439..479. A run 0..499 is too long
    // to fit, so the second test overrides the first and it becomes 60..559. The start is tested
    // last so that it wins.
    const int keptLast = keptFirst + keptSize - 1;
    int shift = 0;
    if (last > keptLast) shift = keptLast - last;
    if (first + shift < keptFirst) shift = keptFirst - first;
    first += shift;
    last += shift;
    return shift != 0;
}

// SET_DAREA's six bytes: x1, x2, y1, y2, twelve bits each.
bool PlaceDisplayArea(unsigned char* p, const FrameArea& area, CaptionFrame frame) {
    // Two twelve-bit values share three bytes: 0x06 0x42 0x6B holds x1 = 0x064 (100) and x2 =
    // 0x26B (619).
    int x1 = static_cast<int>(p[0]) << 4 | p[1] >> 4, x2 = (p[1] & 0x0F) << 8 | p[2];
    int y1 = static_cast<int>(p[3]) << 4 | p[4] >> 4, y2 = (p[4] & 0x0F) << 8 | p[5];
    if (x2 < x1 || y2 < y1) return false;
    const bool movedAcross = PlaceRun(x1, x2, area.x, area.width);
    const bool movedDown = PlaceRun(y1, y2, area.y, area.height);
    const bool counted = frame == CaptionFrame::Kept && (area.x != 0 || area.y != 0);
    // Counting from the kept corner changes the bytes even when the caption already fitted. The
    // results can't be negative, since PlaceRun leaves each start at or after the area's.
    if (counted) {
        x1 -= area.x;
        x2 -= area.x;
        y1 -= area.y;
        y2 -= area.y;
    }
    if (!movedAcross && !movedDown && !counted) return false;
    p[0] = static_cast<unsigned char>(x1 >> 4);
    p[1] = static_cast<unsigned char>((x1 & 0x0F) << 4 | x2 >> 8);
    p[2] = static_cast<unsigned char>(x2 & 0xFF);
    p[3] = static_cast<unsigned char>(y1 >> 4);
    p[4] = static_cast<unsigned char>((y1 & 0x0F) << 4 | y2 >> 8);
    p[5] = static_cast<unsigned char>(y2 & 0xFF);
    return true;
}

}  // namespace

bool PlaceCaptionUnit(unsigned char* unit, size_t size, const FrameArea& area, CaptionFrame frame) {
    if (area.Empty()) return false;
    bool moved = false;
    ForEachSubpictureCommand(unit, size, [&](unsigned char command, unsigned char* arguments, size_t) {
        // The call stands before the || so that later display areas are still placed after one has
        // moved. Returning true carries on to the next command.
        if (command == 0x05) moved = PlaceDisplayArea(arguments, area, frame) || moved;  // the display area
        return true;
    });
    return moved;
}

CaptionPlacingSource::CaptionPlacingSource(std::unique_ptr<BlockSource> source, int streamId, const FrameArea& area,
                                           CaptionFrame frame)
    : source_(std::move(source)), streamId_(streamId), area_(area), frame_(frame) {}

void CaptionPlacingSource::ScanSector(size_t at) {
    // Payloads are kept as offsets into held_, because growing or erasing the vector would leave
    // pointers dangling.
    ForEachSubpicturePacket(held_.data() + at, [this](int streamId, unsigned char* payload, size_t size, bool start) {
        if (streamId == streamId_) TakePayload(static_cast<size_t>(payload - held_.data()), size, start);
    });
}

void CaptionPlacingSource::TakePayload(size_t at, size_t size, bool unitStart) {
    // A unit cut off (by a new one, or by the start of the feed) passes as it is.
    if (unitStart && !unit_.empty()) {
        unit_.clear();
        pieces_.clear();
        unitSize_ = 0;
    }
    if (size == 0) return;
    pieces_.push_back({at, size});
    unit_.insert(unit_.end(), held_.begin() + static_cast<std::ptrdiff_t>(at),
                 held_.begin() + static_cast<std::ptrdiff_t>(at + size));
    // The size stands in the unit's first two bytes, which may arrive in separate packets, so it
    // is read only once both are there.
    if (unitSize_ == 0 && unit_.size() >= 2) unitSize_ = Be16(unit_.data());
    if (unitSize_ != 0 && unit_.size() >= unitSize_) FinishUnit();
}

void CaptionPlacingSource::FinishUnit() {
    if (PlaceCaptionUnit(unit_.data(), unitSize_, area_, frame_)) {
        // Back into the packets it came in.
        size_t from = 0;
        // A 5000-byte unit in three pieces of 2000 is copied back as 2000, 2000 and 1000; bytes
        // after the unit's end stay untouched.
        for (const Piece& piece : pieces_) {
            const size_t count = std::min(piece.size, unitSize_ - from);
            std::copy_n(unit_.begin() + static_cast<std::ptrdiff_t>(from), count,
                        held_.begin() + static_cast<std::ptrdiff_t>(piece.at));
            from += count;
            if (from == unitSize_) break;
        }
    }
    unit_.clear();
    pieces_.clear();
    unitSize_ = 0;
}

BlockSource::Step CaptionPlacingSource::ReadNext(std::vector<unsigned char>& buffer) {
    for (;;) {
        if (ready_ > 0) {
            const size_t count = std::min(ready_, static_cast<size_t>(kBlockSectors) * kDvdSectorBytes);
            buffer.assign(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(count));
            held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(count));
            ready_ -= count;
            // The erase moved the remaining bytes forward, so the offsets follow. They can't drop
            // below zero, as ready_ never reaches past the first piece.
            for (Piece& piece : pieces_) piece.at -= count;
            return Step::Data;
        }
        if (ended_) {
            // What is held goes as it is; then the end, or the failure.
            unit_.clear();
            pieces_.clear();
            unitSize_ = 0;
            // ended_ stays set, so each later call returns the same end or failure without reading
            // the source again.
            if (held_.empty()) {
                buffer.clear();
                return endStep_;
            }
            ready_ = held_.size();
            continue;
        }
        const Step step = source_ ? source_->ReadNext(buffer) : Step::Failed;
        if (step != Step::Data) {
            ended_ = true;
            endStep_ = step;
            continue;
        }
        const size_t start = held_.size();
        held_.insert(held_.end(), buffer.begin(), buffer.end());
        for (size_t at = start; at + kDvdSectorBytes <= held_.size(); at += kDvdSectorBytes) ScanSector(at);
        // A unit longer than any should be is let go unchanged.
        if (!pieces_.empty() && held_.size() - pieces_.front().at > kMostHeldSectors * kDvdSectorBytes) {
            // Dropping the pieces releases every held sector; later payloads of that unit no
            // longer begin at its size field.
            unit_.clear();
            pieces_.clear();
            unitSize_ = 0;
        }
        // Up to the sector where the unit being gathered began.
        ready_ = pieces_.empty() ? held_.size() : pieces_.front().at / kDvdSectorBytes * kDvdSectorBytes;
    }
}
