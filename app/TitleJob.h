// A title of a disc as the converter's source: the encode command that
// reads the title from standard input with its chosen audio track, and the
// feeder thread that reads the title's cells from the disc into it.
#pragma once

#include <memory>
#include <string>

#include "ConverterJob.h"
#include "DiscTitles.h"
#include "TitleFeeder.h"

// The encode command of a format row for a title fed on standard input:
// the format's arguments as for a clip, after the maps of the title's video
// (not for an audio-only format) and of the audio stream with that program
// stream id (none when below 0), and after the picture's filters. Empty for
// an index with no row.
std::wstring TitleEncodeCommand(int formatIndex, const std::wstring& appFolder, int audioStreamId,
                                const std::wstring& outputFile, const std::wstring& sourceBitrate,
                                const picture::PictureDecision& picture = picture::PictureDecision());

// Whether a format row makes a file without a picture.
bool IsAudioOnlyFormat(int formatIndex);

// The job description's parts that make a job convert a title: no probe
// (the duration is the title's, rounded up to whole seconds), the source
// bitrate from the title's bytes over its time, the feed, and the samples
// of the title's cells for the analysis of its picture.
class TitleSourceFeed : public SourceFeed {
public:
    TitleSourceFeed(std::wstring discRoot, DiscTitle title, int audioStreamId);

    std::wstring EncodeCommand(int formatIndex, const std::wstring& appFolder, const std::wstring& outputFile,
                               const std::wstring& sourceBitrate,
                               const picture::PictureDecision& picture) const override;
    OwnedHandle Start() override;
    void Stop() override;
    bool Done() const override;
    std::wstring Failure() const override;
    double FedSeconds() const override;

private:
    std::wstring discRoot_;
    DiscTitle title_;
    int audioStreamId_;
    std::unique_ptr<TitleFeeder> feeder_;
    bool startFailed_ = false;
};

// Fills in a job description for converting a title of the disc at
// discRoot, with the audio stream of the given program stream id (-1 for
// none).
void DescribeTitleJob(JobDescription& job, const std::wstring& discRoot, const DiscTitle& title,
                      int audioStreamId);
