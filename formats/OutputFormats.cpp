/*
 * Holds the table of output formats and works out chapter support, muxer names, bitrates and a
 * size estimate from it. A format is known by its row number: FindFormat turns a name into one,
 * and FormatRow checks it before the table is read. Its -1 for an unknown name can be passed on,
 * since the bitrate functions answer 0 for a row that does not exist. EstimatedOutputBytes joins
 * the picture's and the sound's bitrate with the duration. The table is constant, so calls may
 * come in any order.
 */
#include "OutputFormats.h"

#include <windows.h>

#include <climits>

#include "ConverterText.h"

// Every sound is stereo; the picture's filters (PictureFilters.h) are made
// for the row's shape.
const OutputFormat kOutputFormats[kOutputFormatCount] = {
    {L"DivX", L"divx", L"(divx).avi", Container::Avi, true, L"DIVX", VideoCodec::Mpeg4, VideoBitrateRule::FromSource, 0,
     PictureShape::KeepPixelAspect, SoundCodec::Mp3, 128, 0, 48000, 2, SoundOptions::BitrateRateChannels},
    {L"MPEG4", L"mpeg4", L".mp4", Container::Mp4, false, nullptr, VideoCodec::Mpeg4, VideoBitrateRule::FromSource, 0,
     PictureShape::KeepPixelAspect, SoundCodec::ContainerDefault, 128, 0, 48000, 2, SoundOptions::BitrateRateChannels},
    {L"Xvid", L"xvid", L"(xvid).avi", Container::Avi, true, L"XVID", VideoCodec::Mpeg4, VideoBitrateRule::FromSource, 0,
     PictureShape::KeepPixelAspect, SoundCodec::Mp3, 128, 0, 48000, 2, SoundOptions::BitrateRateChannels},
    // AAC at a bitrate of its own for a mono source, which it spends on
    // one channel's sound.
    {L"H.264/AVC", L"h264", L"(h264).mp4", Container::Mp4, false, nullptr, VideoCodec::ContainerDefault,
     VideoBitrateRule::FromSource, 0, PictureShape::KeepPixelAspect, SoundCodec::ContainerDefault, 160, 96, 48000, 2,
     SoundOptions::BitrateRateChannels},
    {L"WMV", L"wmv", L".wmv", Container::Asf, false, nullptr, VideoCodec::Wmv2, VideoBitrateRule::FromSource, 0,
     PictureShape::KeepPixelAspect, SoundCodec::Wma2, 64, 0, 48000, 2, SoundOptions::BitrateRateChannels},
    {L"QuickTime MOV", L"mov", L".mov", Container::QuickTime, false, nullptr, VideoCodec::Mpeg4,
     VideoBitrateRule::FromSource, 0, PictureShape::KeepPixelAspect, SoundCodec::Mp3, 128, 0, 48000, 2,
     SoundOptions::BitrateRateChannels},
    // The sound takes the MP3 encoder's own bitrate.
    {L"Flash Video", L"flv", L".flv", Container::FlashVideo, true, nullptr, VideoCodec::FlashVideo,
     VideoBitrateRule::Fixed, 128, PictureShape::SquarePixels, SoundCodec::Mp3, 0, 0, 44100, 2,
     SoundOptions::ChannelsRate},
    {L"Song PSP", L"psp", L"(psp).mp4", Container::Psp, true, nullptr, VideoCodec::Mpeg4, VideoBitrateRule::FromSource,
     0, PictureShape::FitFrame480x272, SoundCodec::Mp3, 56, 0, 44100, 2, SoundOptions::RateKilobitsChannels},
    {L"MP3 (audio only)", L"mp3", L".mp3", Container::Mp3, false, nullptr, VideoCodec::ContainerDefault,
     VideoBitrateRule::None, 0, PictureShape::None, SoundCodec::Mp3, 128, 0, 48000, 2,
     SoundOptions::BitrateRateChannels},
    // The files that keep a title whole: every sound track as the disc
    // holds it (its bitrate counted as DVD-Video's highest, DTS's), every
    // subtitle track, the chapter marks; the picture at a constant quality,
    // or copied.
    {L"MKV (H.264)", L"mkv", L"(h264).mkv", Container::Matroska, false, nullptr, VideoCodec::X264,
     VideoBitrateRule::ConstantQuality, 0, PictureShape::KeepPixelAspect, SoundCodec::Copy, 1536, 0, 48000, 0,
     SoundOptions::ChannelsRate},
    {L"MKV (H.265)", L"mkv-h265", L"(h265).mkv", Container::Matroska, false, nullptr, VideoCodec::X265,
     VideoBitrateRule::ConstantQuality, 0, PictureShape::KeepPixelAspect, SoundCodec::Copy, 1536, 0, 48000, 0,
     SoundOptions::ChannelsRate},
    {L"MKV (copy)", L"mkv-copy", L".mkv", Container::Matroska, false, nullptr, VideoCodec::Copy,
     VideoBitrateRule::Copy, 0, PictureShape::KeepPixelAspect, SoundCodec::Copy, 1536, 0, 48000, 0,
     SoundOptions::ChannelsRate},
};

// Every container is listed and there is no default, so a compiler that warns about unhandled
// enumerators can point out a new one. Until it gets a case, it counts as keeping no chapters.
bool KeepsChapters(Container container) {
    switch (container) {
    case Container::Mp4:
    case Container::Asf:
    case Container::QuickTime:
    case Container::Mp3:
    case Container::Matroska: return true;
    case Container::Avi:
    case Container::FlashVideo:
    case Container::Psp: break;
    }
    return false;
}

// The names are those ffmpeg's -f option takes. A container without a case of its own falls
// through to "mp3", so a new one needs a line here.
const wchar_t* MuxerName(Container container) {
    switch (container) {
    case Container::Avi: return L"avi";
    case Container::Mp4: return L"mp4";
    case Container::Asf: return L"asf";
    case Container::QuickTime: return L"mov";
    case Container::FlashVideo: return L"flv";
    case Container::Psp: return L"psp";
    case Container::Matroska: return L"matroska";
    case Container::Mp3: break;
    }
    return L"mp3";
}

// The pointer leads into the constant table: it stays valid for the whole run and must not be
// freed. Callers have to test for null.
const OutputFormat* FormatRow(int formatIndex) {
    return formatIndex < 0 || formatIndex >= kOutputFormatCount ? nullptr : &kOutputFormats[formatIndex];
}

int FindFormat(const std::wstring& name) {
    for (int i = 0; i < kOutputFormatCount; ++i) {
        // Label and short name both count, in any case: "xvid" gives 2 and "MKV-COPY" gives 11.
        // The first match wins, and since the result is a position, moving rows changes it.
        if (::lstrcmpiW(name.c_str(), kOutputFormats[i].label) == 0 ||
            ::lstrcmpiW(name.c_str(), kOutputFormats[i].name) == 0)
            return i;
    }
    return -1;
}

int SoundKbpsOfFormat(int formatIndex) {
    const OutputFormat* format = FormatRow(formatIndex);
    if (!format) return 0;
    // A row with 0 leaves the bitrate to the encoder, as Flash Video does, so an assumed figure
    // stands in for it. An unknown row gives a plain 0 instead.
    return format->soundKbps > 0 ? format->soundKbps : kEncoderSoundKbps;
}

// A quarter of the source's bitrate, but at least 800 kb/s: "6000" gives 1500, while "3000" would
// give 750 and is raised to 800.
int VideoBitrate(const std::wstring& sourceBitrate) {
    // What does not read counts as 1000 kb/s, which gives the least too.
    long long source = ReadWholeNumber(sourceBitrate);
    // A number outside int's range is replaced, not clamped, so a huge value ends at 800 as well.
    // After this the cast below cannot overflow.
    if (source < INT_MIN || source > INT_MAX) source = 1000;
    const long long quarter = source / 4;
    return quarter <= 800 ? 800 : static_cast<int>(quarter);
}

// 0 means the row asks for no bitrate: its picture is encoded at constant quality, copied or
// absent.
int VideoKbps(const OutputFormat& row, const std::wstring& sourceBitrate) {
    switch (row.videoBitrate) {
    case VideoBitrateRule::FromSource: return VideoBitrate(sourceBitrate);
    case VideoBitrateRule::Fixed: return row.fixedVideoKbps;
    case VideoBitrateRule::ConstantQuality:
    case VideoBitrateRule::Copy:
    case VideoBitrateRule::None: break;
    }
    return 0;
}

int VideoKbpsOfFormat(int formatIndex, const std::wstring& sourceBitrate) {
    const OutputFormat* format = FormatRow(formatIndex);
    return format ? VideoKbps(*format, sourceBitrate) : 0;
}

// For DivX, a source of "6000" and 3600 seconds: 1500 + 128 = 1628 kb/s, or 203500 bytes a second,
// makes 732600000 bytes. A fifth more and the fixed 1000000 give 880120000. A duration of 0 gives
// 0, meaning no estimate.
uint64_t EstimatedOutputBytes(int formatIndex, const std::wstring& sourceBitrate, unsigned durationSeconds) {
    if (durationSeconds == 0) return 0;
    const uint64_t kbps = static_cast<uint64_t>(VideoKbpsOfFormat(formatIndex, sourceBitrate)) +
                          static_cast<uint64_t>(SoundKbpsOfFormat(formatIndex));
    // Counted in 64 bits, because at that rate six hours already pass what 32 bits hold.
    // Multiplying by 1000 before dividing by 8 loses no remainder.
    const uint64_t bytes = kbps * 1000 / 8 * durationSeconds;
    return bytes + bytes / 5 + 1000000;
}
