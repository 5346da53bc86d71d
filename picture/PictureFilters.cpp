#include "PictureFilters.h"

#include <cmath>

namespace picture {

namespace {

// The PSP's screen.
constexpr int kFrameWidth = 480;
constexpr int kFrameHeight = 272;

// The nearest even whole number, never below 2.
int RoundEven(double value) {
    const long long even = std::llround(value / 2) * 2;
    return even < 2 ? 2 : static_cast<int>(even);
}

double DisplayAspect(int width, int height, int sarNum, int sarDen) {
    if (sarNum <= 0 || sarDen <= 0) sarNum = sarDen = 1;
    return static_cast<double>(width) * sarNum / (static_cast<double>(height) * sarDen);
}

void Append(std::wstring& chain, const std::wstring& filter) {
    if (filter.empty()) return;
    if (!chain.empty()) chain += L',';
    chain += filter;
}

std::wstring DeinterlaceChain(Deinterlace mode) {
    switch (mode) {
    case Deinterlace::FlaggedFrames:
        // The decoder marks each frame by the stream's flags; yadif
        // changes only the frames marked interlaced.
        return L"yadif=deint=interlaced";
    case Deinterlace::InterlacedFrames:
        // idet marks each frame by what it shows; yadif then changes only
        // the frames marked interlaced.
        return L"idet,yadif=deint=interlaced";
    case Deinterlace::FieldMatch:
        // Frames fieldmatch cannot make whole from two fields stay marked
        // combed for yadif; decimate drops the repeated frame of each five.
        return L"fieldmatch,yadif=deint=interlaced,decimate";
    case Deinterlace::None:
        break;
    }
    return std::wstring();
}

std::wstring Scale(const FrameSize& size) {
    return L"scale=" + std::to_wstring(size.width) + L":" + std::to_wstring(size.height) + L",setsar=1";
}

// The row's shape for the picture after the crop.
std::wstring ShapeChain(const SourcePicture& picture, PictureShape shape) {
    switch (shape) {
    case PictureShape::SquarePixels: {
        if (!picture.Known()) return std::wstring();
        const FrameSize size = SquarePixelSize(picture.width, picture.height, picture.sarNum, picture.sarDen);
        const bool square = picture.sarNum == picture.sarDen;
        if (square && size.width == picture.width && size.height == picture.height) return std::wstring();
        return Scale(size);
    }
    case PictureShape::FitFrame480x272: {
        // Nothing known of the picture: it fills the frame.
        if (!picture.Known()) return Scale({kFrameWidth, kFrameHeight});
        const FrameSize size =
            FittedSize(picture.width, picture.height, picture.sarNum, picture.sarDen, kFrameWidth, kFrameHeight);
        std::wstring chain = Scale(size);
        if (size.width < kFrameWidth || size.height < kFrameHeight) {
            // The bars go on both sides alike, at even offsets for the
            // chroma planes.
            const int x = (kFrameWidth - size.width) / 2 / 2 * 2;
            const int y = (kFrameHeight - size.height) / 2 / 2 * 2;
            chain += L",pad=" + std::to_wstring(kFrameWidth) + L":" + std::to_wstring(kFrameHeight) + L":" +
                     std::to_wstring(x) + L":" + std::to_wstring(y);
        }
        return chain;
    }
    case PictureShape::KeepPixelAspect:
    case PictureShape::None:
        break;
    }
    return std::wstring();
}

}  // namespace

FrameSize SquarePixelSize(int width, int height, int sarNum, int sarDen) {
    return {RoundEven(height * DisplayAspect(width, height, sarNum, sarDen)), RoundEven(height)};
}

FrameSize FittedSize(int width, int height, int sarNum, int sarDen, int frameWidth, int frameHeight) {
    const double aspect = DisplayAspect(width, height, sarNum, sarDen);
    const double frameAspect = static_cast<double>(frameWidth) / frameHeight;
    if (std::fabs(aspect / frameAspect - 1) <= 0.01) return {frameWidth, frameHeight};
    if (aspect > frameAspect) return {frameWidth, RoundEven(frameWidth / aspect)};
    return {RoundEven(frameHeight * aspect), frameHeight};
}

std::wstring PictureArguments::Filters(bool mapped) const {
    if (overlayInput.empty()) {
        std::wstring chain = beforeOverlay;
        Append(chain, afterOverlay);
        return chain.empty() ? std::wstring() : L" -vf " + chain;
    }
    // [0:v:0] -> deinterlacing -> captions laid over -> crop and shape.
    std::wstring graph = L"[0:v:0]";
    if (!beforeOverlay.empty()) graph += beforeOverlay + L"[picture];[picture]";
    graph += L"[" + overlayInput + L"]overlay";
    if (!afterOverlay.empty()) graph += L"[captioned];[captioned]" + afterOverlay;
    if (mapped) graph += L"[v]";
    return L" -filter_complex " + graph;
}

std::wstring PictureArguments::VideoStream() const { return overlayInput.empty() ? L"0:v:0" : L"[v]"; }

PictureArguments BuildPictureArguments(const PictureDecision& decision, PictureShape shape,
                                       const std::wstring& overlayInput) {
    PictureArguments arguments;
    if (shape == PictureShape::None) return arguments;
    arguments.beforeOverlay = DeinterlaceChain(decision.deinterlace);
    arguments.overlayInput = overlayInput;

    SourcePicture picture = decision.source;
    if (picture.Known() && !decision.crop.Empty()) {
        const Crop& crop = decision.crop;
        Append(arguments.afterOverlay, L"crop=" + std::to_wstring(crop.width) + L":" + std::to_wstring(crop.height) +
                                           L":" + std::to_wstring(crop.x) + L":" + std::to_wstring(crop.y));
        picture.width = crop.width;
        picture.height = crop.height;
    }
    Append(arguments.afterOverlay, ShapeChain(picture, shape));
    return arguments;
}

}  // namespace picture
