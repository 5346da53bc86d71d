/*
 * Hands packets from the reading thread to the decoders, with one mutex over both queues and one
 * condition variable for every wait. Put moves a packet's data in and blocks while Full holds;
 * Take moves it out and makes room. A notify reaches both sides, so each waiter tests its own
 * condition again.
 */
#include "Packets.h"

namespace player {

PacketQueues::~PacketQueues() {
    for (std::deque<AVPacket*>& queue : queues_) {
        for (AVPacket* packet : queue) av_packet_free(&packet);
    }
}

void PacketQueues::Use(Kind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    used_[kind] = true;
}

void PacketQueues::Drop(Kind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    used_[kind] = false;
    for (AVPacket* packet : queues_[kind]) av_packet_free(&packet);
    queues_[kind].clear();
    bytes_[kind] = 0;
    changed_.notify_all();
}

bool PacketQueues::Full() const {
    // The cap covers both queues, as one may run far past its share while the other is short:
    // after the start, 5 MB of picture and 0.5 MB of sound is not full until the sound holds 1 MB.
    if (bytes_[kPicture] + bytes_[kSound] >= kMostBytes) return true;
    bool any = false;
    for (int kind : {kPicture, kSound}) {
        if (!used_[kind]) continue;
        if (bytes_[kind] < (started_ ? kEnoughBytes[kind] : kStartBytes[kind])) return false;
        any = true;
    }
    // False with no queue in use, so Put drops the packet instead of waiting.
    return any;
}

bool PacketQueues::Put(Kind kind, AVPacket* packet) {
    AVPacket* held = av_packet_alloc();
    if (!held) return false;
    av_packet_move_ref(held, packet);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || !Full(); });
    if (stopped_) {
        av_packet_free(&held);
        return false;
    }
    if (!used_[kind]) {  // nobody takes it
        av_packet_free(&held);
        return true;
    }
    bytes_[kind] += static_cast<size_t>(held->size);
    queues_[kind].push_back(held);
    changed_.notify_all();
    return true;
}

void PacketQueues::End() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

void PacketQueues::Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = true;
    changed_.notify_all();
}

void PacketQueues::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

PacketQueues::Got PacketQueues::Take(Kind kind, AVPacket* packet) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this, kind] { return stopped_ || ended_ || !queues_[kind].empty(); });
    if (stopped_) return Got::Stopped;
    // Packets queued before End are still handed out first.
    if (queues_[kind].empty()) return Got::End;
    AVPacket* held = queues_[kind].front();
    queues_[kind].pop_front();
    // Counted before the move below, which resets the size.
    bytes_[kind] -= static_cast<size_t>(held->size);
    changed_.notify_all();
    lock.unlock();
    av_packet_move_ref(packet, held);
    av_packet_free(&held);
    return Got::Packet;
}

}  // namespace player
