#include "TitleJob.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include "CaptionPlacement.h"
#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "NavigationReader.h"
#include "OutputFiles.h"
#include "SampleReader.h"
#include "PartSound.h"
#include "SubpictureHead.h"
#include "Text.h"
#include "TitleChoices.h"
#include "TitleTracks.h"
#include "TrackListing.h"

namespace {

bool WriteTextFile(const std::wstring& path, const std::string& text) {
    OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// The length a chapter range's output is cut to (CutArgument); 0 for none.
double CutSeconds(const DiscTitle& title, const TitleChoice& choice) {
    if (WholeTitle(title, choice)) return 0;
    double seconds = 0;
    for (const TitleCell& cell : ChosenPart(title, choice).cells) seconds += cell.seconds;
    return seconds;
}

}  // namespace

std::wstring CutArgument(const DiscTitle& title, const TitleChoice& choice) {
    const double seconds = CutSeconds(title, choice);
    if (!(seconds > 0)) return std::wstring();
    wchar_t length[32];
    std::swprintf(length, 32, L" -t %.3f", seconds);
    return length;
}

bool IsAudioOnlyFormat(int formatIndex) {
    const OutputFormat* format = FormatRow(formatIndex);
    return format && format->SoundOnly();
}

std::wstring ChaptersFileFor(const std::wstring& workingFile) { return workingFile + L".chapters.txt"; }

std::wstring TitleEncodeCommand(int formatIndex, const std::wstring& appFolder, const DiscTitle& title,
                                const TitleChoice& choice, const std::wstring& outputFile,
                                const std::wstring& sourceBitrate, const std::wstring& chaptersFile,
                                const picture::PictureDecision& picture) {
    const OutputFormat* row = FormatRow(formatIndex);
    // A row that keeps the tracks has a command of its own (TitleTracks.h).
    if (!row || row->KeepsTracks()) return std::wstring();
    // The program stream comes on standard input, without a file name to
    // guess its kind from; an audio-only file takes the sound alone.
    const bool withPicture = !IsAudioOnlyFormat(formatIndex);
    const int captions = withPicture ? ChosenSubtitleStreamId(title, choice) : -1;
    std::wstring input;
    wchar_t overlay[16] = L"";
    if (captions >= 0) {
        // The subtitle decoder's options: the title's own colours, and
        // only the captions flagged forced when those are chosen from a
        // stream that holds others too.
        const std::string palette = SubtitlePaletteText(title);
        if (!palette.empty()) input += L" -palette " + FromUtf8(palette);
        if (BurnsFlaggedCaptionsOnly(title, choice)) input += L" -forced_subs_only 1";
        std::swprintf(overlay, 16, L"0:i:0x%X", static_cast<unsigned>(captions));
    }
    input += kFedInput;
    if (!chaptersFile.empty()) input += L" -f ffmetadata -i " + QuoteArgument(chaptersFile);
    // The captions are laid over the picture after the deinterlacing and
    // before the crop and the format's shape, so they keep their place in
    // the source's frame; the video map names what the filters make.
    const picture::PictureArguments shaped = picture::BuildPictureArguments(picture, row->picture, overlay);
    std::wstring maps = withPicture ? L" -map " + shaped.VideoStream() : std::wstring();
    // The sound's map without its closing blank: the format's arguments
    // begin with one.
    std::wstring sound = TitleMapArguments(ChosenAudioStreamId(title, choice), false);
    sound.pop_back();
    maps += sound;
    if (!chaptersFile.empty()) maps += L" -map_metadata 1 -map_chapters 1";
    maps += CutArgument(title, choice);
    // A mono track is given the row's bitrate for mono.
    const int audio = choice.audio;
    const bool mono = audio >= 0 && static_cast<size_t>(audio) < title.audio.size() &&
                      title.audio[static_cast<size_t>(audio)].channels == 1;
    return EncodeCommandFrom(formatIndex, appFolder, input + maps + shaped.Filters(true), outputFile, sourceBitrate,
                             mono);
}

TitleSourceFeed::TitleSourceFeed(std::wstring discRoot, DiscTitle title, TitleChoice choice, std::wstring fileTitle)
    : discRoot_(std::move(discRoot)),
      title_(std::move(title)),
      choice_(choice),
      part_(ChosenPart(title_, choice_)),
      fileTitle_(std::move(fileTitle)) {}

TitleSourceFeed::~TitleSourceFeed() {
    feeder_.reset();
    DeleteChaptersFile();
}

std::wstring TitleSourceFeed::EncodeCommand(int formatIndex, const std::wstring& appFolder,
                                            const std::wstring& outputFile, const std::wstring& sourceBitrate,
                                            const picture::PictureDecision& picture, Quality quality) const {
    const OutputFormat* row = FormatRow(formatIndex);
    chaptersFile_ = row && row->CarriesChapters() ? ChaptersFileFor(outputFile) : std::wstring();
    keptArea_ = picture.crop;
    keepsTracks_ = row && row->KeepsTracks();
    shapesPicture_ = !row || row->videoCodec != VideoCodec::Copy;
    if (keepsTracks_)
        return KeptTitleCommand(formatIndex, appFolder, title_, choice_, outputFile, chaptersFile_, fileTitle_, picture,
                                quality);
    return TitleEncodeCommand(formatIndex, appFolder, title_, choice_, outputFile, sourceBitrate, chaptersFile_,
                              picture);
}

void TitleSourceFeed::DeleteChaptersFile() {
    if (chaptersWritten_) ::DeleteFileW(chaptersFile_.c_str());
    chaptersWritten_ = false;
    output::DropMark(chaptersMark_);
}

OwnedHandle TitleSourceFeed::Start() {
    // A feed from before (a job run again) ends first.
    feeder_.reset();
    startFailed_ = false;
    DeleteChaptersFile();
    if (!chaptersFile_.empty()) {
        // A file the converter cannot read fails its pass with its own words.
        // Marked first, so that a Korvane cut off leaves nothing unmarked.
        chaptersMark_ = output::PutMark(chaptersFile_);
        chaptersWritten_ = WriteTextFile(chaptersFile_, ChapterMetadata(title_, choice_));
    }
    OwnedHandle readEnd, writeEnd;
    if (!CreateFeedPipe(readEnd, writeEnd)) {
        startFailed_ = true;
        return OwnedHandle();
    }
    // The title as a player plays it (the angle and the chapters chosen);
    // burned captions: the stream is made known at the head of the feed,
    // however late its first caption comes.
    // Captions that reach out of the part of the picture the crop keeps
    // are moved into it, so that they stay whole.
    const int captions = ChosenSubtitleStreamId(title_, choice_);
    const FrameArea kept{keptArea_.x, keptArea_.y, keptArea_.width, keptArea_.height};
    // A chapter range's sound: from a later chapter's start the sound of
    // the chapter before is dropped, and before the title's end the next
    // chapter's first unit is read on for the range's own last sound.
    const TitleChoice valid = ValidChoice(title_, choice_);
    const int sound = ChosenAudioStreamId(title_, choice_);
    const bool fromLater = valid.firstChapter > 1;
    const bool beforeEnd = sound >= 0 && valid.lastChapter < std::max(title_.chapters, 1);
    const uint64_t partSectors = beforeEnd ? part_.Bytes() / kDvdSectorBytes : 0;
    // A file that keeps every track: every subtitle stream's captions (the
    // chapter range's sound cut by the track chosen).
    const bool keepsTracks = keepsTracks_;
    const FrameArea keptTracks = shapesPicture_ ? kept : FrameArea{};
    feeder_ = std::make_unique<TitleFeeder>(
        [root = discRoot_, title = title_, choice = valid, captions, kept, sound, fromLater, beforeEnd, partSectors,
         keepsTracks, keptTracks]() -> std::unique_ptr<BlockSource> {
            std::unique_ptr<BlockSource> source = OpenTitleSource(root, title, choice.angle, choice.firstChapter,
                                                                  choice.lastChapter + (beforeEnd ? 1 : 0));
            if (source && (fromLater || beforeEnd))
                source = std::make_unique<PartSoundSource>(std::move(source), fromLater, partSectors, sound);
            if (keepsTracks) return KeptTitleSource(std::move(source), title, keptTracks);
            if (!source || captions < 0) return source;
            if (!kept.Empty()) source = std::make_unique<CaptionPlacingSource>(std::move(source), captions, kept);
            return std::make_unique<LeadingSubpictureSource>(std::move(source), captions);
        },
        part_, std::move(writeEnd));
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
    return FeedErrorMessage(part_, feeder_->Outcome());
}

double TitleSourceFeed::FedSeconds() const {
    // Only a title fed to its end was fed whole.
    if (!feeder_ || !feeder_->Done() || feeder_->Outcome().kind != FeedOutcome::Kind::Finished) return 0;
    const double fed = feeder_->Outcome().fedSeconds, cut = CutSeconds(title_, choice_);
    return cut > 0 && cut < fed ? cut : fed;
}

std::wstring TitleSourceFeed::MissingTracks(const std::wstring& checkLog) const {
    if (!keepsTracks_) return std::wstring();
    const std::vector<ListedChapter> chapters =
        chaptersFile_.empty() ? std::vector<ListedChapter>() : ReadChapterMetadata(ChapterMetadata(title_, choice_));
    return JoinedParts(
        MissingFromListing(PlanMkvTracks(title_, choice_.audio, choice_.subtitles), chapters, ReadFileListing(checkLog)));
}

void DescribeTitleJob(JobDescription& job, const std::wstring& discRoot, const DiscTitle& title,
                      const TitleChoice& choice, const std::wstring& fileTitle) {
    const DiscTitle part = ChosenPart(title, choice);
    // Whole seconds, rounded up: never 0, which would ask for a probe.
    unsigned seconds = part.seconds > 0 && part.seconds < 4e9 ? static_cast<unsigned>(part.seconds) : 0;
    if (seconds < part.seconds || seconds == 0) ++seconds;
    job.durationSeconds = seconds;
    job.sourceBitrate = TitleSourceBitrate(part);
    job.sourceFeed = [discRoot, title, choice, fileTitle]() -> std::unique_ptr<SourceFeed> {
        return std::make_unique<TitleSourceFeed>(discRoot, title, choice, fileTitle);
    };
    job.pictureSamples = [discRoot, part] { return OpenTitleSamples(discRoot, part); };
}
