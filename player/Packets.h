// The packets read from the clip on their way to the two decoders: one
// queue for the picture, one for the sound, filled by the one thread that
// reads the clip. The reader waits while every queue in use holds enough,
// or all together hold too much; a decoder waits for its next packet.
// Until the playback has started, "enough" is little: the first picture
// needs a few packets, and reading seconds ahead then would only take the
// processor from that picture and its window.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "Media.h"

namespace player {

class PacketQueues {
public:
    enum Kind { kPicture = 0, kSound = 1 };
    enum class Got { Packet, End, Stopped };

    PacketQueues() = default;
    ~PacketQueues();
    PacketQueues(const PacketQueues&) = delete;
    PacketQueues& operator=(const PacketQueues&) = delete;

    // The queue has a decoder that takes its packets: only then does the
    // reader wait for it to hold enough.
    void Use(Kind kind);
    // Nobody takes the queue's packets after all: those held are dropped,
    // and so are those that come.
    void Drop(Kind kind);

    // Takes over the packet's data into the queue; waits first while the
    // queues hold enough. False when stopping.
    bool Put(Kind kind, AVPacket* packet);
    // No more packets come: each decoder sees the end once its queue is
    // empty.
    void End();
    // Ends the waits on both sides at once, for good.
    void Stop();
    // The first picture is shown: the queues fill to their full size now.
    void Started();

    // The next packet of the kind into `packet`, waiting for it.
    Got Take(Kind kind, AVPacket* packet);

private:
    // What a queue holds before the reader waits for it: some seconds of a
    // disc's picture, and of its sound at the highest bit rates a disc
    // carries (more of the usual AC-3).
    static constexpr size_t kEnoughBytes[2] = {4 << 20, 1 << 20};
    // Before the start: the picture's first group or two (a DVD's picture
    // holds at most 224 KB before it must be decoded), a few sound frames.
    static constexpr size_t kStartBytes[2] = {256 << 10, 64 << 10};
    // What all together may hold.
    static constexpr size_t kMostBytes = 32 << 20;

    bool Full() const;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<AVPacket*> queues_[2];
    size_t bytes_[2] = {0, 0};
    bool used_[2] = {false, false};
    bool ended_ = false;
    bool stopped_ = false;
    bool started_ = false;
};

}  // namespace player
