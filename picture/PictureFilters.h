// What Korvane does to the picture of an encode, and the converter's filter
// arguments that do it: deinterlacing (only where the source needs it),
// the source's constant black bars cropped, and the picture shaped for the
// format row (its pixel aspect kept, square pixels, or fitted into a fixed
// frame). The decision comes from the analysis pass (PictureAnalysis.h);
// everything here is pure.
#pragma once

#include <string>

#include "OutputFormats.h"

namespace picture {

// How the source's fields are made into progressive frames.
enum class Deinterlace {
    None,              // progressive already: the frames pass untouched
    FlaggedFrames,     // only the frames the stream marks interlaced are deinterlaced
    InterlacedFrames,  // only the frames that show combing are deinterlaced (a stream without such marks)
    FieldMatch,        // hard telecine: fields matched back into film frames, the repeated frame in five dropped
};

// A rectangle of the source's frame, in its pixels; empty for the whole frame.
struct Crop {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
};

// The source's coded frame and the shape of its pixels.
struct SourcePicture {
    int width = 0;  // 0 when unknown
    int height = 0;
    int sarNum = 1;  // the pixel aspect, width to height
    int sarDen = 1;

    bool Known() const { return width > 0 && height > 0; }
};

// What the analysis decided for a source. The default is a source nothing
// is known of: no deinterlacing, no crop, no size.
struct PictureDecision {
    SourcePicture source;
    Deinterlace deinterlace = Deinterlace::None;
    Crop crop;
};

// A frame size.
struct FrameSize {
    int width = 0;
    int height = 0;
};

// The size the picture (width x height pixels of the given aspect) takes in
// square pixels: its height kept, its width that of its display aspect,
// both even.
FrameSize SquarePixelSize(int width, int height, int sarNum, int sarDen);

// The picture's size in square pixels fitted inside a frame of frameWidth
// x frameHeight: as large as fits at its display aspect, both sides even.
// A picture whose aspect is within 1 % of the frame's fills it.
FrameSize FittedSize(int width, int height, int sarNum, int sarDen, int frameWidth, int frameHeight);

// The filters for a decision and a row's shape, in two pieces around the
// place where captions are laid over the picture: after deinterlacing, and
// before the crop and the scaling, so that they keep their place in the
// source's frame.
struct PictureArguments {
    std::wstring beforeOverlay;  // deinterlacing; empty when none
    std::wstring afterOverlay;   // crop and shape; empty when none
    std::wstring overlayInput;   // the captions' stream ("0:i:0x20"); empty when none

    bool Empty() const { return beforeOverlay.empty() && afterOverlay.empty() && overlayInput.empty(); }
    // The converter's arguments: " -vf <chain>" for a plain chain,
    // " -filter_complex <graph>" with captions laid over; empty when the
    // picture passes untouched. A source whose streams are picked by maps
    // takes the graph's output through VideoStream(); without maps the
    // converter takes the graph's unnamed output by itself.
    std::wstring Filters(bool mapped) const;
    // What the output's video map names: "0:v:0", or the graph's "[v]".
    std::wstring VideoStream() const;
};

// The filters of a row's picture for a decision, with captions from
// overlayInput (a stream of the converter's first input; empty for none)
// laid over. A row without a picture gets none.
PictureArguments BuildPictureArguments(const PictureDecision& decision, PictureShape shape,
                                       const std::wstring& overlayInput = std::wstring());

}  // namespace picture
