// A title of a disc as the converter's source: the encode command that
// reads the chosen part of the title from standard input with the chosen
// sound track, captions and chapter marks, and the feeder thread that reads
// the part's cells from the disc into it.
#pragma once

#include <memory>
#include <string>

#include "TitleChoices.h"
#include "ConverterJob.h"
#include "DiscTitles.h"
#include "TitleFeeder.h"

// The encode command of a format row for a title fed on standard input:
// the format's arguments as for a clip, after the maps of the title's
// picture (not for an audio-only format), with the chosen captions burned
// in with the title's palette, and of the chosen sound track; with the
// chapter marks of the metadata file chaptersFile (none when empty); cut
// to the chosen chapters' length when they are not the whole title; and
// after the picture's filters, the captions laid over between the
// deinterlacing and the crop and shape. Empty for an index with no row,
// and for a row that keeps the tracks (KeptTitleCommand in TitleTracks.h).
std::wstring TitleEncodeCommand(int formatIndex, const std::wstring& appFolder, const DiscTitle& title,
                                const TitleChoice& choice, const std::wstring& outputFile,
                                const std::wstring& sourceBitrate, const std::wstring& chaptersFile,
                                const picture::PictureDecision& picture = picture::PictureDecision());

// The length a chapter range's output is cut to, its cells' own times, as
// the converter's " -t 12.345". The feed runs on to the end of the last
// unit it reads, and the sound in it a little past the picture. Empty (no
// cut) for the whole title, or for cells without times of their own.
std::wstring CutArgument(const DiscTitle& title, const TitleChoice& choice);

// Whether a format row makes a file without a picture.
bool IsAudioOnlyFormat(int formatIndex);

// The metadata file with a job's chapter marks, beside its working file.
std::wstring ChaptersFileFor(const std::wstring& workingFile);

// The job description's parts that make a job convert a title: no probe
// (the duration is the chosen part's, rounded up to whole seconds), the
// source bitrate from the part's bytes over its time, the feed, and the
// samples of the part's cells for the analysis of its picture. For a
// format whose container keeps chapter marks, the feed writes them into a
// metadata file beside the working file when it starts, marked as the
// working file is (OutputFiles.h), and deletes it when it goes. Burned captions that reach out of the part of the frame
// the command's crop keeps are moved into it as they are fed.
class TitleSourceFeed : public SourceFeed {
public:
    // fileTitle: the file's title tag, for a row that keeps the tracks.
    TitleSourceFeed(std::wstring discRoot, DiscTitle title, TitleChoice choice, std::wstring fileTitle = {});
    ~TitleSourceFeed() override;

    std::wstring EncodeCommand(int formatIndex, const std::wstring& appFolder, const std::wstring& outputFile,
                               const std::wstring& sourceBitrate, const picture::PictureDecision& picture,
                               Quality quality) const override;
    OwnedHandle Start() override;
    void Stop() override;
    bool Done() const override;
    std::wstring Failure() const override;
    double FedSeconds() const override;
    std::wstring MissingTracks(const std::wstring& checkLog) const override;

private:
    void DeleteChaptersFile();

    std::wstring discRoot_;
    DiscTitle title_;
    TitleChoice choice_;
    DiscTitle part_;  // the chapters chosen
    // The metadata file the last command named; written by Start().
    mutable std::wstring chaptersFile_;
    // The part of the frame the last command's crop keeps; empty for all.
    mutable picture::Crop keptArea_;
    std::wstring fileTitle_;
    // The last command keeps every track (TitleTracks.h), and its picture
    // is shaped (not copied).
    mutable bool keepsTracks_ = false;
    mutable bool shapesPicture_ = true;
    bool chaptersWritten_ = false;
    OwnedHandle chaptersMark_;  // held while the file is there
    std::unique_ptr<TitleFeeder> feeder_;
    bool startFailed_ = false;
};

// Fills in a job description for converting the choice's part of a title
// of the disc at discRoot.
void DescribeTitleJob(JobDescription& job, const std::wstring& discRoot, const DiscTitle& title,
                      const TitleChoice& choice, const std::wstring& fileTitle = {});
