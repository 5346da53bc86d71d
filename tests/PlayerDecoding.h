// Helpers for the tests of the player's reading and decoding: a title's
// bytes from files, and a clip decoded whole as the player decodes it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Captions.h"
#include "Handle.h"
#include "Input.h"
#include "Packets.h"
#include "SoundDecoder.h"
#include "VideoDecoder.h"

namespace player {

// A title's bytes as the disc reader hands them out: the given bytes in
// blocks of `blockBytes`, the last one short; Failed once `failAt` bytes
// have been handed out.
class BytesAsBlocks : public BlockSource {
public:
    BytesAsBlocks(std::string bytes, size_t blockBytes, uint64_t failAt = UINT64_MAX, bool open = true)
        : bytes_(std::move(bytes)), blockBytes_(blockBytes), failAt_(failAt), open_(open) {}

    bool IsOpen() const override { return open_; }
    Step ReadNext(std::vector<unsigned char>& buffer) override {
        buffer.clear();
        if (at_ >= failAt_) return Step::Failed;
        if (at_ >= bytes_.size()) return Step::End;
        const size_t count = std::min<uint64_t>({blockBytes_, bytes_.size() - at_, failAt_ - at_});
        buffer.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
        at_ += count;
        return Step::Data;
    }
    uint64_t BytesRead() const override { return at_; }
    uint32_t FailedSector() const override { return static_cast<uint32_t>(at_ / 2048); }

private:
    std::string bytes_;
    size_t blockBytes_;
    uint64_t failAt_;
    bool open_;
    size_t at_ = 0;
};

// What the player makes of a source, decoded from start to end.
struct Decoded {
    bool opened = false;
    std::wstring reason;  // why not
    ClipInfo info;
    bool withSound = false;
    std::vector<double> times;  // of the pictures, in order
    size_t pictureBytes = 0;    // of the first picture
    size_t litPixels = 0;       // of the first picture
    std::string sound;          // 16-bit stereo at 48 kHz
    // The first picture at or after each time asked for (BGRA); empty when
    // none came.
    std::vector<std::vector<uint8_t>> snapshots;
};

// Opens the source as the player does and runs its reader and both
// decoders, with the captions it asks for, to the end; without `pictures`
// only the sound is decoded. Keeps the pictures due at the times given.
inline Decoded DecodeWhole(const PlaySource& source, int soundStreamId, bool pictures = true,
                           const std::vector<double>& snapshotTimes = {}) {
    Decoded decoded;
    std::atomic<bool> stop{false};
    MediaInput input;
    decoded.opened = input.Open(source, soundStreamId, stop, decoded.reason);
    if (!decoded.opened) return decoded;
    decoded.info = input.Description();
    PacketQueues packets;
    OwnedHandle wake(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::unique_ptr<Captions> captions;
    if (source.captionStreamId >= 0)
        captions = std::make_unique<Captions>(source.captionPalette, source.forcedCaptionsOnly, input.Origin());
    std::unique_ptr<VideoDecoder> video;
    if (pictures)
        video = std::make_unique<VideoDecoder>(input.Picture(), input.Origin(), decoded.info, packets, wake.Get(),
                                               captions.get());
    std::unique_ptr<SoundDecoder> sound;
    if (input.Sound()) sound = std::make_unique<SoundDecoder>(input.Sound(), input.Origin(), packets);
    decoded.withSound = sound != nullptr;

    std::thread reader([&] {
        PacketPtr packet(av_packet_alloc());
        for (;;) {
            const PacketKind kind = input.ReadPacket(packet.get());
            if (kind == PacketKind::End) break;
            if (kind == PacketKind::Caption) {
                if (captions) captions->Decode(input.CaptionStream(), packet.get());
                av_packet_unref(packet.get());
            } else if (!packets.Put(kind == PacketKind::Picture ? PacketQueues::kPicture : PacketQueues::kSound,
                                    packet.get())) {
                break;
            }
        }
        packets.End();
    });
    std::thread listener([&] {
        std::vector<uint8_t> block(64 * 1024);
        for (size_t got = block.size(); sound && got == block.size();) {
            got = sound->Read(block.data(), block.size());
            decoded.sound.append(reinterpret_cast<const char*>(block.data()), got);
        }
    });
    Picture picture;
    while (video && !video->Finished()) {
        if (!video->Pop(picture)) {
            WaitForSingleObject(wake.Get(), 1000);
            continue;
        }
        if (decoded.times.empty()) {
            decoded.pictureBytes = picture.pixels.size();
            for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4)
                decoded.litPixels += (picture.pixels[i] | picture.pixels[i + 1] | picture.pixels[i + 2]) != 0;
        }
        decoded.times.push_back(picture.time);
        decoded.snapshots.resize(snapshotTimes.size());
        for (size_t i = 0; i < snapshotTimes.size(); ++i) {
            if (decoded.snapshots[i].empty() && picture.time >= snapshotTimes[i] - 0.001)
                decoded.snapshots[i] = picture.pixels;
        }
    }
    reader.join();
    listener.join();
    packets.Stop();
    return decoded;
}

// The left channel of 16-bit stereo.
inline std::string LeftChannel(const std::string& stereo) {
    std::string left;
    for (size_t i = 0; i + 3 < stereo.size(); i += 4) left.append(stereo, i, 2);
    return left;
}

}  // namespace player
