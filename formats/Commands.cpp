#include "Commands.h"

#include "ConverterText.h"
#include "Launcher.h"

namespace {

const wchar_t* VideoCodecName(VideoCodec codec) {
    switch (codec) {
    case VideoCodec::Mpeg4: return L"mpeg4";
    case VideoCodec::Wmv2: return L"wmv2";
    case VideoCodec::FlashVideo: return L"flv";
    case VideoCodec::ContainerDefault: break;
    }
    return nullptr;
}

const wchar_t* SoundCodecName(SoundCodec codec) {
    switch (codec) {
    case SoundCodec::Mp3: return L"libmp3lame";
    case SoundCodec::Wma2: return L"wmav2";
    case SoundCodec::ContainerDefault: break;
    }
    return nullptr;
}

}  // namespace

const wchar_t kFedInput[] = L" -thread_queue_size 64 -f mpeg -i -";

std::wstring FormatArguments(const OutputFormat& row, const std::wstring& sourceBitrate, bool monoSound) {
    std::wstring arguments = L" -y";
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
                           const picture::PictureDecision& picture, bool monoSound) {
    const OutputFormat* row = FormatRow(formatIndex);
    if (!row) return std::wstring();
    // A clip's streams are not mapped: the converter picks them itself.
    const std::wstring filters = picture::BuildPictureArguments(picture, row->picture).Filters(false);
    return EncodeCommandFrom(formatIndex, appFolder, L" -i " + QuoteArgument(sourceFile) + filters, outputFile,
                             sourceBitrate, monoSound);
}

std::wstring FedClipEncodeCommand(int formatIndex, const std::wstring& appFolder, const std::wstring& outputFile,
                                  const std::wstring& sourceBitrate, const picture::PictureDecision& picture,
                                  bool monoSound) {
    const OutputFormat* row = FormatRow(formatIndex);
    if (!row) return std::wstring();
    const std::wstring filters = picture::BuildPictureArguments(picture, row->picture).Filters(false);
    // The sound follows its time stamps: what a damaged clip lost of it is
    // filled with silence, so that it stays in step with the picture.
    return EncodeCommandFrom(formatIndex, appFolder, kFedInput + std::wstring(L" -af aresample=async=1") + filters,
                             outputFile, sourceBitrate, monoSound);
}

std::wstring EncodeCommandFrom(int formatIndex, const std::wstring& appFolder, const std::wstring& inputArguments,
                               const std::wstring& outputFile, const std::wstring& sourceBitrate, bool monoSound) {
    const OutputFormat* row = FormatRow(formatIndex);
    if (!row) return std::wstring();
    return QuoteArgument(appFolder + L"ffmpeg.exe") + inputArguments + FormatArguments(*row, sourceBitrate, monoSound) +
           QuoteArgument(outputFile);
}
