#include "CaptionPlacement.h"

#include <algorithm>
#include <utility>

namespace {

size_t Be16(const unsigned char* p) { return static_cast<size_t>(p[0]) << 8 | p[1]; }

// Shifts the run first..last (inclusive) by as little as puts it inside
// keptFirst..keptFirst+keptSize-1, its start at keptFirst when it is the
// longer; whether it moved.
bool PlaceRun(int& first, int& last, int keptFirst, int keptSize) {
    const int keptLast = keptFirst + keptSize - 1;
    int shift = 0;
    if (last > keptLast) shift = keptLast - last;
    if (first + shift < keptFirst) shift = keptFirst - first;
    first += shift;
    last += shift;
    return shift != 0;
}

// SET_DAREA's six bytes: x1, x2, y1, y2, twelve bits each.
bool PlaceDisplayArea(unsigned char* p, const FrameArea& area) {
    int x1 = static_cast<int>(p[0]) << 4 | p[1] >> 4, x2 = (p[1] & 0x0F) << 8 | p[2];
    int y1 = static_cast<int>(p[3]) << 4 | p[4] >> 4, y2 = (p[4] & 0x0F) << 8 | p[5];
    if (x2 < x1 || y2 < y1) return false;
    const bool movedAcross = PlaceRun(x1, x2, area.x, area.width);
    const bool movedDown = PlaceRun(y1, y2, area.y, area.height);
    if (!movedAcross && !movedDown) return false;
    p[0] = static_cast<unsigned char>(x1 >> 4);
    p[1] = static_cast<unsigned char>((x1 & 0x0F) << 4 | x2 >> 8);
    p[2] = static_cast<unsigned char>(x2 & 0xFF);
    p[3] = static_cast<unsigned char>(y1 >> 4);
    p[4] = static_cast<unsigned char>((y1 & 0x0F) << 4 | y2 >> 8);
    p[5] = static_cast<unsigned char>(y2 & 0xFF);
    return true;
}

constexpr unsigned char kPackStart = 0xBA;
constexpr unsigned char kPrivateStream1 = 0xBD;

}  // namespace

bool PlaceCaptionUnit(unsigned char* unit, size_t size, const FrameArea& area) {
    if (area.Empty() || size < 4) return false;
    // The unit's size, then where its first control sequence starts; each
    // sequence: its delay, where the next one starts (the last names
    // itself), then its commands up to 0xFF.
    const size_t declared = Be16(unit);
    if (declared < 4 || declared > size) return false;
    bool moved = false;
    size_t sequence = Be16(unit + 2);
    for (int count = 0; count < 256 && sequence + 4 <= declared; ++count) {
        const size_t next = Be16(unit + sequence + 2);
        size_t at = sequence + 4;
        bool end = false;
        while (!end && at < declared) {
            switch (unit[at++]) {
            case 0x00:  // forced start of display
            case 0x01:  // start of display
            case 0x02:  // end of display
                break;
            case 0x03:  // colours
            case 0x04:  // contrast
                at += 2;
                break;
            case 0x05:  // display area
                if (at + 6 > declared) return moved;
                moved = PlaceDisplayArea(unit + at, area) || moved;
                at += 6;
                break;
            case 0x06:  // where the pixel data of the two fields starts
                at += 4;
                break;
            case 0x07:  // colour and contrast changes: their size first, itself included
                if (at + 2 > declared || Be16(unit + at) < 2) {
                    end = true;
                    break;
                }
                at += Be16(unit + at);
                break;
            default:  // 0xFF, the end, or a command the decoder does not know either
                end = true;
                break;
            }
        }
        if (next <= sequence) break;
        sequence = next;
    }
    return moved;
}

CaptionPlacingSource::CaptionPlacingSource(std::unique_ptr<BlockSource> source, int streamId, const FrameArea& area)
    : source_(std::move(source)), streamId_(streamId), area_(area) {}

void CaptionPlacingSource::ScanSector(size_t at) {
    const unsigned char* sector = held_.data() + at;
    const unsigned char* end = sector + kDvdSectorBytes;
    // An MPEG-2 pack header, 14 bytes and its stuffing, then its packets.
    if (sector[0] != 0 || sector[1] != 0 || sector[2] != 1 || sector[3] != kPackStart || (sector[4] & 0xC0) != 0x40) {
        return;
    }
    const unsigned char* packet = sector + 14 + (sector[13] & 0x07);
    while (packet + 6 <= end && packet[0] == 0 && packet[1] == 0 && packet[2] == 1) {
        const unsigned char* next = packet + 6 + Be16(packet + 4);
        if (next > end) return;
        // Private stream 1 with an MPEG-2 header; its payload starts with
        // the substream's number. A unit begins in a packet with a time.
        if (packet[3] == kPrivateStream1 && packet + 9 <= next && (packet[6] & 0xC0) == 0x80) {
            const unsigned char* payload = packet + 9 + packet[8];
            if (payload < next && *payload == streamId_) {
                TakePayload(static_cast<size_t>(payload + 1 - held_.data()), static_cast<size_t>(next - payload - 1),
                            (packet[7] & 0x80) != 0);
            }
        }
        packet = next;
    }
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
    if (unitSize_ == 0 && unit_.size() >= 2) unitSize_ = Be16(unit_.data());
    if (unitSize_ != 0 && unit_.size() >= unitSize_) FinishUnit();
}

void CaptionPlacingSource::FinishUnit() {
    if (PlaceCaptionUnit(unit_.data(), unitSize_, area_)) {
        // Back into the packets it came in.
        size_t from = 0;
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
            for (Piece& piece : pieces_) piece.at -= count;
            return Step::Data;
        }
        if (ended_) {
            // What is held goes as it is; then the end, or the failure.
            unit_.clear();
            pieces_.clear();
            unitSize_ = 0;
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
            unit_.clear();
            pieces_.clear();
            unitSize_ = 0;
        }
        // Up to the sector where the unit being gathered began.
        ready_ = pieces_.empty() ? held_.size() : pieces_.front().at / kDvdSectorBytes * kDvdSectorBytes;
    }
}
