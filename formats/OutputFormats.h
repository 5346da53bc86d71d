// The output formats: one row per radio item, in item order. Each row says
// what it makes in numbers and names: its container, its picture's codec,
// bitrate and shape, its sound's codec, bitrate, sampling rate and
// channels. The converter's arguments are made from these (Commands.h), and
// the window's labels, the command line's format names, the output checks
// and the size estimates all read the row; nothing else in the program
// names a format. Adding a format is one row here plus its tests.
#pragma once

#include <cstdint>
#include <string>

// The container a row writes.
enum class Container { Avi, Mp4, Asf, QuickTime, FlashVideo, Psp, Mp3, Matroska };

// Whether the container keeps chapter marks.
bool KeepsChapters(Container container);
// The converter's name for the container's muxer ("avi").
const wchar_t* MuxerName(Container container);

// The picture's encoder; ContainerDefault leaves it to the converter,
// which takes the container's own (x264's H.264 in MP4); Copy keeps the
// source's picture as it is.
enum class VideoCodec { ContainerDefault, Mpeg4, Wmv2, FlashVideo, X264, X265, Copy };
// The sound's encoder; ContainerDefault leaves it to the converter, which
// takes the container's own (AAC in MP4 and QuickTime); Copy keeps the
// source's sound tracks as they are (LPCM, which Matroska does not hold
// as it is, made into FLAC).
enum class SoundCodec { ContainerDefault, Mp3, Wma2, Copy };

// How a row's video bitrate is set.
enum class VideoBitrateRule {
    FromSource,  // a quarter of the source's, never below 800 kb/s (VideoBitrate)
    Fixed,       // fixedVideoKbps
    ConstantQuality,  // no bitrate: the encoder's rate factor for the chosen quality (Quality.h)
    Copy,             // the source's picture, copied
    None,             // no picture
};

// How a row shapes the picture.
enum class PictureShape {
    KeepPixelAspect,  // the source's frame size, its pixel aspect stored in the file
    SquarePixels,     // square pixels at the source's display aspect
    FitFrame480x272,  // a 480x272 frame with square pixels, the picture fitted inside
    None,             // no picture
};

// The order a row gives its sound options in. The converter reads them in
// any order; each row keeps the one its command line has always had.
enum class SoundOptions {
    BitrateRateChannels,   // -ab <bits per second> -ar <rate> -ac <channels>
    RateKilobitsChannels,  // -ar <rate> -ab <kilobits>k -ac <channels>
    ChannelsRate,          // -ac <channels> -ar <rate>: the encoder's own bitrate
};

// The sound's bitrate counted for a row whose encoder chooses its own, in
// kb/s: more than any of them takes for stereo.
constexpr int kEncoderSoundKbps = 192;

struct OutputFormat {
    const wchar_t* label;   // the radio item's text
    const wchar_t* name;    // the command line's short name ("divx")
    const wchar_t* suffix;  // replaces the clip's extension in the output name
    Container container;
    bool namesContainer;      // the arguments name the container (-f); else the ending chooses it
    const wchar_t* videoTag;  // the codec tag written (-vtag); null for the codec's own
    VideoCodec videoCodec;
    VideoBitrateRule videoBitrate;
    int fixedVideoKbps;  // for VideoBitrateRule::Fixed
    PictureShape picture;
    SoundCodec soundCodec;
    int soundKbps;      // 0: the encoder's own choice
    int monoSoundKbps;  // for a source whose sound is mono; 0: soundKbps
    int sampleRate;     // Hz
    int channels;       // of the file's sound
    SoundOptions soundOptions;

    bool SoundOnly() const { return picture == PictureShape::None; }
    bool TakesBitrate() const { return videoBitrate == VideoBitrateRule::FromSource; }
    bool TakesQuality() const { return videoBitrate == VideoBitrateRule::ConstantQuality; }
    // The row keeps every sound and subtitle track of a title (MkvTracks.h).
    bool KeepsTracks() const { return soundCodec == SoundCodec::Copy; }
    bool CarriesChapters() const { return KeepsChapters(container); }
};

constexpr int kOutputFormatCount = 12;
extern const OutputFormat kOutputFormats[kOutputFormatCount];

// The row of a format index; null for an index with no row.
const OutputFormat* FormatRow(int formatIndex);

// The index of the row a name stands for: its label or its short name,
// whatever the case ("H.264/AVC", "h264", "mp3 (audio only)"); -1 when
// none.
int FindFormat(const std::wstring& name);

// ---------------------------------------------------------------------------
// Bitrates, and what a row's file may take, for the free-space checks.

// The video bitrate in kb/s for a source bitrate text (kb/s): a quarter of
// it, never below 800; an empty or non-numeric text counts as 1000.
int VideoBitrate(const std::wstring& sourceBitrate);

// The row's video bitrate in kb/s: the one made from the source's for rows
// that take one, the fixed one otherwise; 0 without a picture.
int VideoKbps(const OutputFormat& row, const std::wstring& sourceBitrate);

// The sound's bitrate in kb/s a row's file is reckoned with (its own, or
// kEncoderSoundKbps where the encoder chooses); 0 for an index with no row.
int SoundKbpsOfFormat(int formatIndex);

// VideoKbps of the row at an index; 0 for an index with no row.
int VideoKbpsOfFormat(int formatIndex, const std::wstring& sourceBitrate);

// Bytes the output may take: (video + sound) bitrate x duration, with a
// fifth more and one megabyte for the container's overhead and rate
// swings. 0 when the duration is unknown (0).
uint64_t EstimatedOutputBytes(int formatIndex, const std::wstring& sourceBitrate, unsigned durationSeconds);
