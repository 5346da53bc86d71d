// An empty subpicture packet put at the head of a title's feed. The
// converter learns a program stream's streams from the packets it reads
// while it probes the input's first seconds: a subtitle stream whose first
// caption comes later (forty minutes into a film, say) is not there for it
// to map. One valid, empty packet of the stream at the head makes it seen.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "TitleReader.h"

// A whole sector (2048 bytes) to go before the first block of a title: the
// pack header of that block's first pack, then a packet of private stream 1
// with the subpicture substream streamId (0x20+n) holding a subpicture that
// shows nothing (its one command stops the display), presented at the time
// of the block's first video picture (at its pack's clock when it has
// none), then padding. Empty when the block does not begin with a pack.
std::string EmptySubpicturePacket(const unsigned char* firstBlock, size_t size, int streamId);

// A source that hands out the empty subpicture packet of streamId before
// the first block of the source it wraps, then that source's blocks as
// they come. Its byte count is the wrapped source's.
class LeadingSubpictureSource : public WrappingSource {
public:
    LeadingSubpictureSource(std::unique_ptr<BlockSource> source, int streamId);

    Step ReadNext(std::vector<unsigned char>& buffer) override;

private:
    int streamId_;
    bool headDone_ = false;
};
