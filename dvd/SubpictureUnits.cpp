#include "SubpictureUnits.h"

#include "DiscTitles.h"
#include "ProgramStream.h"

namespace {

size_t Be16(const unsigned char* p) { return static_cast<size_t>(p[0]) << 8 | p[1]; }

}  // namespace

void ForEachSubpicturePacket(unsigned char* sector, const SubpicturePacketVisitor& take) {
    ps::ForEachPacket(sector, kDvdSectorBytes, [&](const ps::Packet& packet) {
        // Private stream 1, whole in the sector, with an MPEG-2 header; its
        // payload starts with the substream's number.
        if (packet.streamId != ps::kPrivateStream1 || packet.available < packet.declared || !packet.Mpeg2Header())
            return true;
        const size_t offset = packet.PayloadOffset();
        if (offset >= packet.declared) return true;
        unsigned char* payload = sector + (packet.start - sector) + offset;
        if (*payload >= kSubpictureStreamBase && *payload < kSubpictureStreamBase + 32)
            take(*payload, payload + 1, packet.declared - offset - 1, (packet.start[7] & 0x80) != 0);
        return true;
    });
}

bool ForEachSubpictureCommand(unsigned char* unit, size_t size, const SubpictureCommandVisitor& visit) {
    if (size < 4) return false;
    // The unit's size, then where its first control sequence starts; each
    // sequence: its delay, where the next one starts, then its commands up
    // to 0xFF.
    const size_t declared = Be16(unit);
    if (declared < 4 || declared > size) return false;
    size_t sequence = Be16(unit + 2);
    for (int count = 0; count < 256 && sequence + 4 <= declared; ++count) {
        const size_t next = Be16(unit + sequence + 2);
        size_t at = sequence + 4;
        bool end = false;
        while (!end && at < declared) {
            const unsigned char command = unit[at++];
            size_t bytes = 0;
            switch (command) {
            case 0x00:  // forced start of display
            case 0x01:  // start of display
            case 0x02:  // end of display
                break;
            case 0x03:  // colours
            case 0x04:  // contrast
                bytes = 2;
                break;
            case 0x05:  // display area
                bytes = 6;
                break;
            case 0x06:  // where the pixel data of the two fields starts
                bytes = 4;
                break;
            case 0x07:  // colour and contrast changes: their size first, itself included
                if (at + 2 > declared || Be16(unit + at) < 2) {
                    end = true;
                    continue;
                }
                bytes = Be16(unit + at);
                break;
            default:  // 0xFF, the end, or a command the decoder does not know either
                end = true;
                continue;
            }
            if (at + bytes > declared) return true;
            if (!visit(command, unit + at, bytes)) return true;
            at += bytes;
        }
        if (next <= sequence) break;
        sequence = next;
    }
    return true;
}
