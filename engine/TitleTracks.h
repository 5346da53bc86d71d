// A title made into a file that keeps it whole (the rows that keep the
// tracks, MkvTracks.h): the encode command with every sound and subtitle
// track, and the feed's edits that go with it.
#pragma once

#include <memory>
#include <string>

#include "CaptionPlacement.h"
#include "DiscTitles.h"
#include "PictureFilters.h"
#include "Quality.h"
#include "TitleChoices.h"
#include "TitleReader.h"

// The frame of the file's subtitles (SubtitleFrameText): the part of the
// picture a crop keeps when the row shapes the picture, else the disc's.
std::wstring KeptSubtitleFrame(int formatIndex, const DiscTitle& title, const picture::PictureDecision& picture);

// The encode command of a row that keeps the tracks for a title fed on
// standard input: the picture (shaped as decided, or copied), then every
// sound and subtitle track of the plan for the choice, the chapter marks
// of chaptersFile (none when empty), cut to a chapter range's length, with
// the file's title tag. Empty for a row that does not keep the tracks.
std::wstring KeptTitleCommand(int formatIndex, const std::wstring& appFolder, const DiscTitle& title,
                              const TitleChoice& choice, const std::wstring& outputFile,
                              const std::wstring& chaptersFile, const std::wstring& fileTitle,
                              const picture::PictureDecision& picture, Quality quality);

// The feed's edits for such a file: every subtitle stream of the title made
// known at the head of the feed; with a crop, every stream's captions moved
// into the picture kept and counted from its corner (CaptionFrame::Kept).
std::unique_ptr<BlockSource> KeptTitleSource(std::unique_ptr<BlockSource> source, const DiscTitle& title,
                                             const FrameArea& kept);
