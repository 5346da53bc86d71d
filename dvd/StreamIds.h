// How the converter's program-stream reader numbers the sound and
// subpicture streams of a DVD-Video disc, and the argument that picks one:
// the one place the window, the converter's command and the player take
// them from.
#pragma once


enum class AudioCoding { Ac3, Mpeg1, Mpeg2, Lpcm, Dts, Unknown };

// The sound streams ride in private stream 1 under a substream number
// (AC-3 0x80+n, DTS 0x88+n, LPCM 0xA0+n), MPEG audio in streams of its
// own, which the reader numbers by their whole start code (0x1C0+n).
constexpr int kAc3StreamBase = 0x80;
constexpr int kDtsStreamBase = 0x88;
constexpr int kLpcmStreamBase = 0xA0;
constexpr int kMpegAudioStreamBase = 0x1C0;
// Subpictures are substreams 0x20+n of private stream 1.
constexpr int kSubpictureStreamBase = 0x20;

// The stream id of the sound stream numbered n (0-7) of its coding; -1 for
// a coding the reader does not know.
inline int AudioStreamId(AudioCoding coding, int number) {
    switch (coding) {
    case AudioCoding::Ac3: return kAc3StreamBase + number;
    case AudioCoding::Dts: return kDtsStreamBase + number;
    case AudioCoding::Lpcm: return kLpcmStreamBase + number;
    case AudioCoding::Mpeg1:
    case AudioCoding::Mpeg2: return kMpegAudioStreamBase + number;
    case AudioCoding::Unknown: break;
    }
    return -1;
}

// The converter's option that takes the stream of an id, as a format for
// swprintf with the id as an unsigned int: "-map 0:i:0x1C0".
#define KORVANE_STREAM_MAP_FORMAT L"-map 0:i:0x%X"
