#include "TitleJob.h"

#include <cwchar>
#include <utility>

#include "ConvertRoutines.h"
#include "SampleReader.h"

bool IsAudioOnlyFormat(int formatIndex) {
    const OutputFormat* format = FormatRow(formatIndex);
    return format && format->soundOnly;
}

std::wstring TitleEncodeCommand(int formatIndex, const std::wstring& appFolder, int audioStreamId,
                                const std::wstring& outputFile, const std::wstring& sourceBitrate,
                                const picture::PictureDecision& picture) {
    const OutputFormat* row = FormatRow(formatIndex);
    if (!row) return std::wstring();
    // The program stream comes on standard input, without a file name to
    // guess its kind from; an audio-only file takes the sound alone. The
    // video map names what the picture's filters make of the title's video.
    const picture::PictureArguments shaped = picture::BuildPictureArguments(picture, row->picture);
    std::wstring maps = IsAudioOnlyFormat(formatIndex) ? std::wstring() : L" -map " + shaped.VideoStream();
    // The sound's map without its closing blank: the format's arguments
    // begin with one.
    std::wstring sound = TitleMapArguments(audioStreamId, false);
    sound.pop_back();
    return EncodeCommandFrom(formatIndex, appFolder, L" -f mpeg -i -" + maps + sound + shaped.Filters(true), outputFile,
                             sourceBitrate);
}

TitleSourceFeed::TitleSourceFeed(std::wstring discRoot, DiscTitle title, int audioStreamId)
    : discRoot_(std::move(discRoot)), title_(std::move(title)), audioStreamId_(audioStreamId) {}

std::wstring TitleSourceFeed::EncodeCommand(int formatIndex, const std::wstring& appFolder,
                                            const std::wstring& outputFile, const std::wstring& sourceBitrate,
                                            const picture::PictureDecision& picture) const {
    return TitleEncodeCommand(formatIndex, appFolder, audioStreamId_, outputFile, sourceBitrate, picture);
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

double TitleSourceFeed::FedSeconds() const {
    // Only a title fed to its end was fed whole.
    if (!feeder_ || !feeder_->Done() || feeder_->Outcome().kind != FeedOutcome::Kind::Finished) return 0;
    return feeder_->Outcome().fedSeconds;
}

void DescribeTitleJob(JobDescription& job, const std::wstring& discRoot, const DiscTitle& title,
                      int audioStreamId) {
    // Whole seconds, rounded up: never 0, which would ask for a probe.
    unsigned seconds = title.seconds > 0 && title.seconds < 4e9 ? static_cast<unsigned>(title.seconds) : 0;
    if (seconds < title.seconds || seconds == 0) ++seconds;
    job.durationSeconds = seconds;
    job.sourceBitrate = TitleSourceBitrate(title);
    job.sourceFeed = [discRoot, title, audioStreamId]() -> std::unique_ptr<SourceFeed> {
        return std::make_unique<TitleSourceFeed>(discRoot, title, audioStreamId);
    };
    job.pictureSamples = [discRoot, title] { return OpenTitleSamples(discRoot, title); };
}
