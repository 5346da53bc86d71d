#include "Commands.h"

#include "ConverterText.h"
#include "Launcher.h"
#include "Quality.h"

namespace {

const wchar_t* VideoCodecName(VideoCodec codec) {
    switch (codec) {
    case VideoCodec::Mpeg4: return L"mpeg4";
    case VideoCodec::Wmv2: return L"wmv2";
    case VideoCodec::FlashVideo: return L"flv";
    case VideoCodec::X264:
    case VideoCodec::X265:
    case VideoCodec::Copy:
    case VideoCodec::ContainerDefault: break;
    }
    return nullptr;
}

const wchar_t* SoundCodecName(SoundCodec codec) {
    switch (codec) {
    case SoundCodec::Mp3: return L"libmp3lame";
    case SoundCodec::Wma2: return L"wmav2";
    case SoundCodec::Copy:
    case SoundCodec::ContainerDefault: break;
    }
    return nullptr;
}

// The picture of a row that keeps a title whole: at the quality's rate
// factor, or copied. x265 reports only its errors, as x264 does.
std::wstring KeptPictureArguments(const OutputFormat& row, Quality quality) {
    switch (row.videoCodec) {
    case VideoCodec::X264: return L" -c:v libx264 -crf " + std::to_wstring(X264RateFactor(quality));
    case VideoCodec::X265:
        return L" -c:v libx265 -crf " + std::to_wstring(X265RateFactor(quality)) + L" -x265-params log-level=error";
    case VideoCodec::Copy: return L" -c:v copy";
    default: break;
    }
    return std::wstring();
}

// A clip given to a row that keeps the tracks: its picture and every sound
// track, copied (a clip tells neither the tracks' languages nor the
// subtitles' colours).
std::wstring ClipTracks(const OutputFormat& row) {
    return row.KeepsTracks() ? L" -map 0:v:0 -map 0:a? -c:a copy" : L"";
}

// Before the input: a copied picture's packets that carry no time of their
// own are timed by the converter.
const wchar_t* CopyTiming(const OutputFormat& row) { return row.videoCodec == VideoCodec::Copy ? L" -fflags +genpts" : L""; }

}  // namespace

const wchar_t kFedInput[] = L" -thread_queue_size 64 -f mpeg -i -";

std::wstring FormatArguments(const OutputFormat& row, const std::wstring& sourceBitrate, bool monoSound,
                             Quality quality) {
    std::wstring arguments = L" -y";
    // Its sound and subtitle tracks have arguments of their own
    // (MkvTracks.h for a title, ClipTracks for a clip).
    if (row.KeepsTracks()) return arguments + KeptPictureArguments(row, quality) + L" ";
    if (!row.SoundOnly()) {
        if (row.videoTag) arguments += std::wstring(L" -vtag ") + row.videoTag;
        if (row.namesContainer) arguments += std::wstring(L" -f ") + MuxerName(row.container);
        if (const wchar_t* codec = VideoCodecName(row.videoCodec)) arguments += std::wstring(L" -vcodec ") + codec;
        // A bitrate made from the source's is followed by a blank of its
        // own: the command lines have always had two there.
        arguments += L" -b " + std::to_wstring(VideoKbps(row, sourceBitrate)) + (row.TakesBitrate() ? L"k " : L"k");
    }
    if (const wchar_t* codec = SoundCodecName(row.soundCodec)) arguments += std::wstring(L" -acodec ") + codec;
    const int soundKbps = monoSound && row.monoSoundKbps > 0 ? row.monoSoundKbps : row.soundKbps;
    const std::wstring rate = L" -ar " + std::to_wstring(row.sampleRate);
    const std::wstring channels = L" -ac " + std::to_wstring(row.channels);
    switch (row.soundOptions) {
    case SoundOptions::BitrateRateChannels:
        arguments += L" -ab " + std::to_wstring(soundKbps * 1000) + rate + channels;
        break;
    case SoundOptions::RateKilobitsChannels:
        arguments += rate + L" -ab " + std::to_wstring(soundKbps) + L"k" + channels;
        break;
    case SoundOptions::ChannelsRate: arguments += channels + rate; break;
    }
    return arguments + L" ";
}

std::wstring ProbeCommand(const std::wstring& appFolder, const std::wstring& sourceFile) {
    return QuoteArgument(appFolder + L"ffmpeg.exe") + L" -i " + QuoteArgument(sourceFile);
}

std::wstring EncodeCommand(int formatIndex, const std::wstring& appFolder, const std::wstring& sourceFile,
                           const std::wstring& outputFile, const std::wstring& sourceBitrate,
                           const picture::PictureDecision& picture, bool monoSound, Quality quality) {
    const OutputFormat* row = FormatRow(formatIndex);
    if (!row) return std::wstring();
    // A clip's streams are not mapped: the converter picks them itself.
    const std::wstring filters = picture::BuildPictureArguments(picture, row->picture).Filters(false);
    return EncodeCommandFrom(formatIndex, appFolder,
                             CopyTiming(*row) + (L" -i " + QuoteArgument(sourceFile)) + ClipTracks(*row) + filters,
                             outputFile, sourceBitrate, monoSound, quality);
}

std::wstring FedClipEncodeCommand(int formatIndex, const std::wstring& appFolder, const std::wstring& outputFile,
                                  const std::wstring& sourceBitrate, const picture::PictureDecision& picture,
                                  bool monoSound, Quality quality) {
    const OutputFormat* row = FormatRow(formatIndex);
    if (!row) return std::wstring();
    const std::wstring filters = picture::BuildPictureArguments(picture, row->picture).Filters(false);
    // The sound follows its time stamps: what a damaged clip lost of it is
    // filled with silence, so that it stays in step with the picture.
    // Copied sound passes no filter.
    const wchar_t* sound = row->KeepsTracks() ? L"" : L" -af aresample=async=1";
    return EncodeCommandFrom(formatIndex, appFolder, CopyTiming(*row) + (kFedInput + ClipTracks(*row)) + sound + filters,
                             outputFile, sourceBitrate, monoSound, quality);
}

std::wstring EncodeCommandFrom(int formatIndex, const std::wstring& appFolder, const std::wstring& inputArguments,
                               const std::wstring& outputFile, const std::wstring& sourceBitrate, bool monoSound,
                               Quality quality) {
    const OutputFormat* row = FormatRow(formatIndex);
    if (!row) return std::wstring();
    return QuoteArgument(appFolder + L"ffmpeg.exe") + inputArguments +
           FormatArguments(*row, sourceBitrate, monoSound, quality) + QuoteArgument(outputFile);
}
