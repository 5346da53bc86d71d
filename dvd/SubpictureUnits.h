// The subpicture streams of a program stream as the feed's watchers read
// them: the packets of a subpicture stream in a sector, and the commands
// of a whole subpicture unit's control sequences. Pure.
#pragma once

#include <cstddef>
#include <functional>

// Each packet of a subpicture stream (private stream 1, substreams
// 0x20-0x3F) in a whole 2048-byte MPEG-2 pack, in order: take(streamId,
// payload, size, unitStart), its payload after the substream's number,
// unitStart when the packet carries a time (a unit begins in such a one).
// A sector that is no pack gives none.
using SubpicturePacketVisitor =
    std::function<void(int streamId, unsigned char* payload, size_t size, bool unitStart)>;
void ForEachSubpicturePacket(unsigned char* sector, const SubpicturePacketVisitor& take);

// The commands of a whole subpicture unit, its size its first two bytes
// (at most size): its control sequences as each names the next (the last
// names itself), and in each its commands up to its end:
// visit(command, arguments, argumentBytes); visit returns false to stop.
// A command the decoder does not know either ends its sequence. False
// when the unit is not well formed (its size past size, or under 4).
using SubpictureCommandVisitor = std::function<bool(unsigned char command, unsigned char* arguments, size_t bytes)>;
bool ForEachSubpictureCommand(unsigned char* unit, size_t size, const SubpictureCommandVisitor& visit);
