/*
 * Turns a disc title into one converter command and a matching chain of wrappers around its feed.
 * The command takes the input options first, then the maps and stream arguments, then the
 * picture's filters; EncodeCommandFrom adds the row's codec and the output file. Whether the row
 * copies the picture decides both the filters and the subtitle frame, so the two agree on the
 * picture's size.
 */
#include "TitleTracks.h"

#include "CaptionPlacement.h"
#include "Commands.h"
#include "Launcher.h"
#include "MkvTracks.h"
#include "SubpictureHead.h"
#include "TitleJob.h"

namespace {

bool CopiesPicture(const OutputFormat& row) { return row.videoCodec == VideoCodec::Copy; }

}  // namespace

std::wstring KeptSubtitleFrame(int formatIndex, const DiscTitle& title, const picture::PictureDecision& picture) {
    const OutputFormat* row = FormatRow(formatIndex);
    // A copied picture keeps its full size whatever crop was decided, so the crop's size counts
    // only for a row that encodes.
    if (!row || CopiesPicture(*row) || picture.crop.Empty()) return SubtitleFrameText(title);
    return SubtitleFrameText(title, picture.crop.width, picture.crop.height);
}

std::wstring KeptTitleCommand(int formatIndex, const std::wstring& appFolder, const DiscTitle& title,
                              const TitleChoice& choice, const std::wstring& outputFile,
                              const std::wstring& chaptersFile, const std::wstring& fileTitle,
                              const picture::PictureDecision& picture, Quality quality) {
    const OutputFormat* row = FormatRow(formatIndex);
    if (!row || !row->KeepsTracks()) return std::wstring();
    const MkvTracks tracks = PlanMkvTracks(title, choice.audio, choice.subtitles);
    // A copied picture's packets that carry no time of their own (the
    // pictures after the first of a packet) are timed by the converter.
    std::wstring input = MkvInputOptions(title, tracks) + (CopiesPicture(*row) ? L" -fflags +genpts" : L"") +
                         kFedInput;
    if (!chaptersFile.empty()) input += L" -f ffmetadata -i " + QuoteArgument(chaptersFile);
    // A copied picture passes no filter.
    const picture::PictureArguments shaped = picture::BuildPictureArguments(
        CopiesPicture(*row) ? picture::PictureDecision() : picture, row->picture);
    std::wstring maps = L" -map " + (CopiesPicture(*row) ? std::wstring(L"0:v:0") : shaped.VideoStream());
    maps += MkvStreamArguments(title, tracks, fileTitle, KeptSubtitleFrame(formatIndex, title, picture));
    maps.pop_back();
    // The chapters file is input 1, the second -i after the feed, so these options may be added
    // only when it was.
    if (!chaptersFile.empty()) maps += L" -map_metadata 1 -map_chapters 1";
    maps += CutArgument(title, choice);
    // The empty bitrate and the false for mono sound go unread: FormatArguments returns early for
    // a row that keeps the tracks.
    return EncodeCommandFrom(formatIndex, appFolder, input + maps + (CopiesPicture(*row) ? L"" : shaped.Filters(true)),
                             outputFile, std::wstring(), false, quality);
}

std::unique_ptr<BlockSource> KeptTitleSource(std::unique_ptr<BlockSource> source, const DiscTitle& title,
                                             const FrameArea& kept) {
    // Each pass wraps the result of the one before: two streams with a crop give four wrappers,
    // the last stream's outermost.
    for (const SubpictureStream& stream : title.subpictures) {
        if (!source) break;
        if (!kept.Empty())
            source = std::make_unique<CaptionPlacingSource>(std::move(source), stream.streamId, kept,
                                                            CaptionFrame::Kept);
        source = std::make_unique<LeadingSubpictureSource>(std::move(source), stream.streamId);
    }
    return source;
}
