#include "CodedFlags.h"

#include <algorithm>
#include <cstring>

#include "ProgramStream.h"

namespace picture {

namespace {

constexpr unsigned char kExtensionStart = 0xB5;
constexpr int kSequenceExtension = 1;
constexpr int kPictureCodingExtension = 8;
constexpr size_t kPackBytes = 2048;

// The bytes of an extension read for its flags, counted from the byte with
// its identifier: the sequence extension's progressive_sequence is in its
// second byte, the picture coding extension's progressive_frame in its fifth.
constexpr int kSequenceBytes = 2;
constexpr int kPictureBytes = 5;

}  // namespace

CodedFlags& CodedFlags::operator+=(const CodedFlags& other) {
    sequences += other.sequences;
    progressiveSequences += other.progressiveSequences;
    pictures += other.pictures;
    progressiveFrames += other.progressiveFrames;
    fieldPictures += other.fieldPictures;
    repeatFirstFields += other.repeatFirstFields;
    return *this;
}

CodedScan ScanByFlags(const CodedFlags& flags) {
    if (flags.pictures < kFewestCodedPictures) return CodedScan::Unknown;
    if (flags.sequences > 0 && flags.progressiveSequences == flags.sequences) return CodedScan::Progressive;
    // A field picture is never progressive_frame: counted with the rest.
    return flags.progressiveFrames == flags.pictures ? CodedScan::Progressive : CodedScan::Interlaced;
}

void CodedFlagReader::FeedVideo(const unsigned char* data, size_t size) {
    const unsigned char* p = data;
    const unsigned char* const end = data + size;
    while (p < end) {
        if (want_ > 0) {
            // An extension's bytes: none of them can begin a start code
            // (the stream never holds 00 00 01 but as one).
            const int take =
                static_cast<int>(std::min<size_t>(static_cast<size_t>(want_), static_cast<size_t>(end - p)));
            std::memcpy(extension_ + have_, p, static_cast<size_t>(take));
            have_ += take;
            want_ -= take;
            p += take;
            if (have_ == 1) {
                // The identifier tells how many bytes to read; another
                // extension is passed over.
                const int id = extension_[0] >> 4;
                want_ = id == kSequenceExtension        ? kSequenceBytes - 1
                        : id == kPictureCodingExtension ? kPictureBytes - 1
                                                        : 0;
            }
            if (want_ == 0) Extension();
            continue;
        }
        const unsigned char byte = *p++;
        if (codeNext_) {
            codeNext_ = false;
            if (byte == kExtensionStart) {
                want_ = 1;
                have_ = 0;
            }
            zeros_ = byte == 0 ? 1 : 0;
            continue;
        }
        if (byte == 0) {
            if (zeros_ < 2) ++zeros_;
            continue;
        }
        if (byte == 1 && zeros_ >= 2) codeNext_ = true;
        zeros_ = 0;
        // Nothing in the bytes up to the next zero can start a code.
        const void* zero = std::memchr(p, 0, static_cast<size_t>(end - p));
        if (!codeNext_) p = zero ? static_cast<const unsigned char*>(zero) : end;
    }
}

void CodedFlagReader::Extension() {
    const int id = extension_[0] >> 4;
    if (id == kSequenceExtension) {
        ++flags_.sequences;
        if (extension_[1] & 0x08) ++flags_.progressiveSequences;
    } else if (id == kPictureCodingExtension) {
        ++flags_.pictures;
        const int structure = extension_[2] & 0x03;
        if (structure == 1 || structure == 2) ++flags_.fieldPictures;
        if (extension_[3] & 0x02) ++flags_.repeatFirstFields;
        if (extension_[4] & 0x80) ++flags_.progressiveFrames;
    }
    have_ = 0;
}

void CodedFlagReader::FeedPacks(const unsigned char* packs, size_t size) {
    for (size_t at = 0; at + kPackBytes <= size; at += kPackBytes) {
        ps::ForEachPacket(packs + at, kPackBytes, [this](const ps::Packet& packet) {
            if (packet.streamId != ps::kFirstVideoStream || !packet.Mpeg2Header()) return true;
            const size_t payload = packet.PayloadOffset();
            if (payload < packet.available) FeedVideo(packet.start + payload, packet.available - payload);
            return true;
        });
    }
}

}  // namespace picture
