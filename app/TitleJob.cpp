#include "TitleJob.h"

#include <cmath>
#include <cwchar>
#include <utility>

#include "ConvertRoutines.h"
#include "Launcher.h"

bool IsAudioOnlyFormat(int formatIndex) {
    return formatIndex >= 0 && formatIndex < kOutputFormatCount &&
           std::wcscmp(kOutputFormats[formatIndex].suffix, L".mp3") == 0;
}

std::wstring TitleEncodeCommand(int formatIndex, const std::wstring& appFolder, int audioStreamId,
                                const std::wstring& outputFile, const std::wstring& sourceBitrate) {
    if (formatIndex < 0 || formatIndex >= kOutputFormatCount) return std::wstring();
    const OutputFormat& format = kOutputFormats[formatIndex];
    // The program stream comes without a file name to guess its kind from.
    std::wstring command = QuoteArgument(appFolder + L"ffmpeg.exe") + L" -f mpeg -i -";
    if (IsAudioOnlyFormat(formatIndex)) {
        wchar_t audio[32] = L" ";
        if (audioStreamId >= 0) std::swprintf(audio, 32, L" -map 0:i:0x%X ", static_cast<unsigned>(audioStreamId));
        command += audio;
    } else {
        command += TitleMapArguments(audioStreamId);
    }
    // The rows' arguments start with a blank the maps already end with.
    const std::wstring before = format.argsBefore;
    command += before.empty() || before[0] != L' ' ? before : before.substr(1);
    if (format.takesBitrate) command += std::to_wstring(VideoBitrate(sourceBitrate)) + L"k " + format.argsAfter;
    return command + QuoteArgument(outputFile);
}

TitleSourceFeed::TitleSourceFeed(std::wstring discRoot, DiscTitle title, int audioStreamId)
    : discRoot_(std::move(discRoot)), title_(std::move(title)), audioStreamId_(audioStreamId) {}

std::wstring TitleSourceFeed::EncodeCommand(int formatIndex, const std::wstring& appFolder,
                                            const std::wstring& outputFile, const std::wstring& sourceBitrate) const {
    return TitleEncodeCommand(formatIndex, appFolder, audioStreamId_, outputFile, sourceBitrate);
}

OwnedHandle TitleSourceFeed::Start() {
    // A feed from before (a job run again) ends first.
    feeder_.reset();
    startFailed_ = false;
    OwnedHandle readEnd, writeEnd;
    if (!CreateFeedPipe(readEnd, writeEnd)) {
        startFailed_ = true;
        return OwnedHandle();
    }
    feeder_ = std::make_unique<TitleFeeder>(discRoot_, title_, std::move(writeEnd));
    return readEnd;
}

void TitleSourceFeed::Stop() {
    if (feeder_) feeder_->Stop();
}

bool TitleSourceFeed::Done() const { return !feeder_ || feeder_->Done(); }

std::wstring TitleSourceFeed::Failure() const {
    if (startFailed_) {
        FeedOutcome outcome;
        outcome.kind = FeedOutcome::Kind::OpenFailed;
        return FeedErrorMessage(title_, outcome);
    }
    if (!feeder_ || !feeder_->Done()) return std::wstring();
    return FeedErrorMessage(title_, feeder_->Outcome());
}

void DescribeTitleJob(JobDescription& job, const std::wstring& discRoot, const DiscTitle& title,
                      int audioStreamId) {
    job.durationSeconds = title.seconds > 0 ? static_cast<unsigned>(std::ceil(title.seconds)) : 1;
    job.sourceBitrate = TitleSourceBitrate(title);
    job.sourceFeed = std::make_shared<TitleSourceFeed>(discRoot, title, audioStreamId);
}
