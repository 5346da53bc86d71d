// What an MPEG-2 video stream says of its own frames: the sequence
// extension's progressive_sequence and each picture coding extension's
// progressive_frame, picture_structure and repeat_first_field, counted
// over the bytes the analysis samples. The encoder wrote them knowing how
// the pictures were made; the decoder marks each frame interlaced by them
// (progressive_frame and progressive_sequence both clear), and a
// deinterlacer told to change only interlaced frames follows that mark.
// Pure: bytes in, counts out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace picture {

struct CodedFlags {
    int64_t sequences = 0;             // sequence extensions read
    int64_t progressiveSequences = 0;  // of them with progressive_sequence set
    int64_t pictures = 0;              // picture coding extensions read
    int64_t progressiveFrames = 0;     // of them with progressive_frame set
    int64_t fieldPictures = 0;         // coded as one field (picture_structure 1 or 2)
    int64_t repeatFirstFields = 0;     // repeat_first_field set: soft pulldown

    CodedFlags& operator+=(const CodedFlags& other);
};

// What the flags say of the source as a whole.
enum class CodedScan {
    Unknown,      // fewer than kFewestCodedPictures pictures read (MPEG-1 has none)
    Progressive,  // every sequence progressive, or no picture coded interlaced
    Interlaced,   // some picture coded interlaced (the decoder marks it so)
};

// Below this many pictures the flags say nothing.
constexpr int64_t kFewestCodedPictures = 12;

CodedScan ScanByFlags(const CodedFlags& flags);

// Reads an MPEG-2 video elementary stream fed in pieces of any size: a
// start code or an extension split between two pieces is read whole.
class CodedFlagReader {
public:
    // The next bytes of the elementary stream.
    void FeedVideo(const unsigned char* data, size_t size);
    // Whole 2048-byte program-stream packs (as a DVD holds them): the
    // payload of their video packets (stream 0xE0) is read; anything that
    // is no MPEG-2 pack is passed over.
    void FeedPacks(const unsigned char* packs, size_t size);

    const CodedFlags& Flags() const { return flags_; }

private:
    void Extension();

    CodedFlags flags_;
    int zeros_ = 0;          // zero bytes in a row just read (at most 2 kept)
    bool codeNext_ = false;  // the next byte is a start code's value
    int want_ = 0;           // bytes of the extension still to gather
    int have_ = 0;
    unsigned char extension_[5] = {};
};

}  // namespace picture
