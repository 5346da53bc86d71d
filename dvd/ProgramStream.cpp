/*
 * Splits program stream bytes into units and converts the 33-bit times held in pack and packet
 * headers. The packet walkers build on ReadUnit: they step on by the length it gives, which is at
 * least 1 for anything but an incomplete unit, so stray bytes cannot hold them up. The functions
 * share no state and work on the caller's bytes alone.
 */
#include "ProgramStream.h"

namespace ps {

Unit ReadUnit(const unsigned char* data, size_t size) {
    Unit unit;
    if (size < 4) {
        unit.kind = Unit::Kind::Incomplete;
        return unit;
    }
    if (!StartCodeAt(data)) {
        unit.length = 1;
        return unit;
    }
    unit.code = data[3];
    if (unit.code == kPackStart) {
        if (size < 14) {
            unit.kind = Unit::Kind::Incomplete;
            return unit;
        }
        // The top bits of this byte tell the two pack layouts apart, and with them the header's
        // length.
        if ((data[4] & 0xC0) == 0x40) {
            unit.length = 14 + (data[13] & 0x07);  // MPEG-2, with its stuffing
        } else if ((data[4] & 0xF0) == 0x20) {
            unit.length = 12;  // MPEG-1
        } else {
            unit.length = 4;
            return unit;
        }
        unit.kind = size < unit.length ? Unit::Kind::Incomplete : Unit::Kind::Pack;
        return unit;
    }
    if (unit.code == kProgramEnd) {
        unit.kind = Unit::Kind::ProgramEnd;
        unit.length = 4;
        return unit;
    }
    if (unit.code < kSystemHeader) {
        // A start code of the video's own (a picture, a slice), not a unit
        // of the program stream.
        unit.length = 4;
        return unit;
    }
    if (size < 6) {
        unit.kind = Unit::Kind::Incomplete;
        return unit;
    }
    unit.kind = Unit::Kind::Packet;
    // This is the declared length and may run beyond size; the walkers clip it into
    // Packet::available.
    unit.length = 6 + (static_cast<size_t>(data[4]) << 8 | data[5]);
    return unit;
}

size_t Mpeg2PackHeaderLength(const unsigned char* pack, size_t size) {
    if (size < 14 || !StartCodeAt(pack) || pack[3] != kPackStart || (pack[4] & 0xC0) != 0x40) return 0;
    const size_t length = 14 + (pack[13] & 0x07);
    return length <= size ? length : 0;
}

int64_t ReadTimeStamp(const unsigned char* p) {
    return (int64_t{(p[0] >> 1) & 0x07} << 30) | (int64_t{p[1]} << 22) | (int64_t{p[2] >> 1} << 15) |
           (int64_t{p[3]} << 7) | int64_t{p[4] >> 1};
}

bool TimeStampMarkersSet(const unsigned char* p) { return (p[0] & 1) && (p[2] & 1) && (p[4] & 1); }

// The shifts leave bit 0 of bytes 0, 2 and 4 free for the markers: 90000 ticks with prefix 2
// become 21 00 05 BF 21 in hex, which ReadTimeStamp turns back into 90000.
void PutTimeStamp(unsigned char* p, unsigned prefix, int64_t ticks) {
    p[0] = static_cast<unsigned char>(prefix << 4 | (ticks >> 29 & 0x0E) | 1);
    p[1] = static_cast<unsigned char>(ticks >> 22 & 0xFF);
    p[2] = static_cast<unsigned char>((ticks >> 14 & 0xFE) | 1);
    p[3] = static_cast<unsigned char>(ticks >> 7 & 0xFF);
    p[4] = static_cast<unsigned char>((ticks << 1 & 0xFE) | 1);
}

PesTimes ReadPesTimes(const unsigned char* packet, size_t available) {
    PesTimes times;
    if (available < 9 || (packet[6] & 0xC0) != 0x80) return times;
    const unsigned flags = packet[7] >> 6;
    const size_t headerEnd = 9 + static_cast<size_t>(packet[8]);
    if ((flags & 2) && packet[8] >= 5 && available >= 14) {
        times.hasPts = true;
        times.pts = ReadTimeStamp(packet + 9);
        times.markersSet = TimeStampMarkersSet(packet + 9);
    }
    // A DTS counts only beside a PTS, and only when the whole declared header is at hand; the PTS
    // needs just its own five bytes.
    if (flags == 3 && packet[8] >= 10 && available >= 19 && headerEnd <= available) {
        times.hasDts = true;
        times.dts = ReadTimeStamp(packet + 14);
        times.markersSet = times.markersSet && TimeStampMarkersSet(packet + 14);
    }
    return times;
}

int64_t PackClock(const unsigned char* pack) {
    const unsigned char* s = pack + 4;
    return (int64_t{s[0] >> 3 & 0x07} << 30) | (int64_t{s[0] & 0x03} << 28) | (int64_t{s[1]} << 20) |
           (int64_t{s[2] >> 3} << 15) | (int64_t{s[2] & 0x03} << 13) | (int64_t{s[3]} << 5) | (s[4] >> 3);
}

// Masking makes the difference a forward step, and one over half the circle becomes negative: from
// 2^33 - 10 to 5 is 15, the other way round -15.
int64_t TimeStep(int64_t from, int64_t to) {
    int64_t step = (to - from) & (kTimeStampModulus - 1);
    if (step > kTimeStampModulus / 2) step -= kTimeStampModulus;
    return step;
}

}  // namespace ps
