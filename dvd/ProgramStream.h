// The units of an MPEG program stream (a DVD's VOB files, a title's feed)
// and the time stamps of its packets: the one walker of packs and packets
// and the one PTS/DTS decoder the readers here share (the scrambling
// check, the samples, the video span, the subpicture head, the time-stamp
// guard).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ps {

constexpr unsigned char kPackStart = 0xBA;
constexpr unsigned char kProgramEnd = 0xB9;
constexpr unsigned char kSystemHeader = 0xBB;
constexpr unsigned char kPrivateStream1 = 0xBD;
constexpr unsigned char kPaddingStream = 0xBE;
constexpr unsigned char kPrivateStream2 = 0xBF;
constexpr unsigned char kFirstVideoStream = 0xE0;
constexpr int64_t kTicksPerSecond = 90000;
// Time stamps are 33 bits: they wrap at 2^33 ticks.
constexpr int64_t kTimeStampModulus = int64_t{1} << 33;

inline bool StartCodeAt(const unsigned char* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// The unit that begins at data, as far as size bytes tell.
struct Unit {
    enum class Kind {
        NotAUnit,    // no start code here, or one of the video's own (skip 1 or 4 bytes)
        Pack,        // a pack header with its stuffing
        ProgramEnd,  // the end code
        Packet,      // a packet with a length field (PES, system header, padding, private streams)
        Incomplete,  // a unit whose header is cut off at size: read on with more bytes
    };
    Kind kind = Kind::NotAUnit;
    unsigned code = 0;  // the start code's last byte (stream id of a packet)
    size_t length = 0;  // bytes of the unit: header and stuffing, or 6 + the packet's length
};
Unit ReadUnit(const unsigned char* data, size_t size);

// A packet of a pack: where it starts, the bytes it declares, the bytes of
// it that lie in the pack.
struct Packet {
    unsigned streamId = 0;
    const unsigned char* start = nullptr;
    size_t declared = 0;   // 6 + its length field
    size_t available = 0;  // of those, the bytes within the pack (6 at least)
    // Whether it carries an MPEG-2 PES header ('10' in its first flag bits),
    // with the header's bytes within the pack.
    bool Mpeg2Header() const { return available >= 9 && (start[6] & 0xC0) == 0x80; }
    // Where its payload starts (MPEG-2 header), from start.
    size_t PayloadOffset() const { return 9 + static_cast<size_t>(start[8]); }
};

// The header length of an MPEG-2 pack at pack (14 bytes and its stuffing);
// 0 when the bytes are no MPEG-2 pack header.
size_t Mpeg2PackHeaderLength(const unsigned char* pack, size_t size);

// Calls visit(const Packet&) for each packet of the MPEG-2 pack of size
// bytes (a 2048-byte sector) after its header, in order, until the bytes
// are no packet any more or visit returns false. False when the pack
// does not begin with an MPEG-2 pack header.
template <class Visit>
bool ForEachPacket(const unsigned char* pack, size_t size, Visit visit) {
    const size_t header = Mpeg2PackHeaderLength(pack, size);
    if (header == 0) return false;
    for (size_t at = header; at < size;) {
        const Unit unit = ReadUnit(pack + at, size - at);
        if (unit.kind != Unit::Kind::Packet) break;
        Packet packet;
        packet.start = pack + at;
        packet.streamId = unit.code;
        packet.declared = unit.length;
        packet.available = unit.length < size - at ? unit.length : size - at;
        if (!visit(static_cast<const Packet&>(packet))) break;
        at += unit.length;
    }
    return true;
}

// Calls visit(const Packet&) for each packet in a run of program stream
// bytes (whole packs or not), passing over pack headers and bytes that are
// no unit, until visit returns false.
template <class Visit>
void ForEachStreamPacket(const unsigned char* data, size_t size, Visit visit) {
    for (size_t at = 0; at < size;) {
        const Unit unit = ReadUnit(data + at, size - at);
        if (unit.kind == Unit::Kind::Incomplete) break;
        if (unit.kind == Unit::Kind::Packet) {
            Packet packet;
            packet.start = data + at;
            packet.streamId = unit.code;
            packet.declared = unit.length;
            packet.available = unit.length < size - at ? unit.length : size - at;
            if (!visit(static_cast<const Packet&>(packet))) break;
        }
        at += unit.length;
    }
}

// The time stamps of an MPEG-2 PES header.
struct PesTimes {
    bool hasPts = false;
    bool hasDts = false;
    int64_t pts = 0;
    int64_t dts = 0;
    // Whether every marker bit of the fields read is set, as a header
    // written whole has them.
    bool markersSet = true;
};
// The times of the packet at packet (its start code), of which available
// bytes are at hand; none when its header is not MPEG-2 or is cut off.
PesTimes ReadPesTimes(const unsigned char* packet, size_t available);

// The 33-bit time of a PTS or DTS field (five bytes, marker bits between).
int64_t ReadTimeStamp(const unsigned char* field);
// Whether the marker bits of a PTS or DTS field are set.
bool TimeStampMarkersSet(const unsigned char* field);
// Writes a PTS field with the prefix bits (0x2 for a PTS alone, 0x3 for a
// PTS before a DTS, 0x1 for a DTS) and its marker bits.
void PutTimeStamp(unsigned char* field, unsigned prefix, int64_t ticks);
// The system clock of an MPEG-2 pack header, in 90 kHz ticks.
int64_t PackClock(const unsigned char* pack);

// The step from one time stamp to the next the shorter way round the
// 33-bit circle.
int64_t TimeStep(int64_t from, int64_t to);

}  // namespace ps
