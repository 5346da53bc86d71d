// The output formats: one row per radio item, in item order. Each row says
// what it makes (container, picture or sound only, chapter marks, how its
// video bitrate is set, how its picture is shaped) and carries the
// converter arguments that make it. Adding a format is one row here plus
// its tests: the window's labels, the output checks and the estimates all
// read the row.
#pragma once

// The container a row writes; the file's ending alone chooses it where the
// arguments name none.
enum class Container { Avi, Mp4, Asf, QuickTime, FlashVideo, Psp, Mp3 };

// How a row's video bitrate is set.
enum class VideoBitrateRule {
    FromSource,  // a quarter of the source's, never below 800 kb/s, put after "-b "
    Fixed,       // fixed in the arguments (fixedVideoKbps)
    None,        // no picture
};

// How a row shapes the picture.
enum class PictureShape {
    KeepPixelAspect,  // the source's frame size, its pixel aspect stored in the file
    SquarePixels,     // square pixels at the source's display aspect
    FitFrame480x272,  // a 480x272 frame with square pixels, the picture fitted inside
    None,             // no picture
};

struct OutputFormat {
    const wchar_t* label;       // radio item text
    const wchar_t* suffix;      // replaces the clip's extension in the output name
    Container container;
    bool soundOnly;             // the file holds sound and no picture
    bool carriesChapters;       // the container keeps chapter marks
    VideoBitrateRule videoBitrate;
    int fixedVideoKbps;         // for VideoBitrateRule::Fixed
    int audioKbps;              // the sound's bitrate; the encoder's default counted generously
    PictureShape picture;
    const wchar_t* argsBefore;  // converter arguments after the input
    const wchar_t* argsAfter;   // arguments after "<bitrate>k " (empty when none)

    bool TakesBitrate() const { return videoBitrate == VideoBitrateRule::FromSource; }
};

constexpr int kOutputFormatCount = 9;
extern const OutputFormat kOutputFormats[kOutputFormatCount];

// The row of a format index; null for an index with no row.
const OutputFormat* FormatRow(int formatIndex);
