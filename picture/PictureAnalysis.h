// The analysis pass's report read back, and the decision taken from it.
// The converter runs over samples of the source with `idet` (how the
// fields of each frame relate: which comes first, whether one repeats the
// last frame's) and `cropdetect` (the rows and columns that hold more than
// black), and prints what they found; the routines here read that text,
// which may come in pieces, and decide. They are pure.
#pragma once

#include <cstdint>
#include <string>

#include "CodedFlags.h"
#include "PictureFilters.h"

namespace picture {

// The analysis pass's command: the converter reading a program stream of
// samples from its standard input, the first video stream through both
// filters, the frames thrown away.
std::wstring AnalysisCommand(const std::wstring& appFolder);

// idet's totals over every frame analysed.
struct FieldCounts {
    // Each frame by the field order it shows, judged over its neighbours.
    int64_t topFirst = 0;
    int64_t bottomFirst = 0;
    int64_t progressive = 0;
    int64_t undetermined = 0;
    // Each frame by whether one of its fields repeats the frame before.
    int64_t repeatNeither = 0;
    int64_t repeatTop = 0;
    int64_t repeatBottom = 0;
    bool seen = false;  // idet reported
};

// What the analysis pass printed, gathered.
struct AnalysisReport {
    SourcePicture source;
    double framesPerSecond = 0;  // 0 when not told
    FieldCounts fields;
    // The largest picture any frame showed: the first and last column and
    // row holding more than black, over all frames; none when no frame
    // showed anything.
    bool pictureSeen = false;
    int left = 0, right = 0, top = 0, bottom = 0;
};

// Reads the converter's text as it comes, line by line; a line split
// between two pieces is read once whole.
class AnalysisReader {
public:
    void Read(const std::wstring& chunk);
    // The report so far, the line still open included.
    AnalysisReport Report() const;

private:
    static void ReadLine(const std::wstring& line, AnalysisReport& report, bool& sourceSeen);

    AnalysisReport report_;
    bool sourceSeen_ = false;
    std::wstring open_;
};

// How the fields are to be made progressive. The stream's own flags
// decide where they tell (CodedFlags.h); idet's judgement of the pictures
// (which calls fine detail of a sharp progressive picture combed) only
// where they do not, and for telecine:
// - flags progressive: no deinterlacing, whatever idet saw;
// - flags interlaced: field matching and decimation when the source runs
//   at NTSC's 29.97 frames per second and idet finds one frame in ten or
//   more repeating a field of the frame before (film put on video by 3:2
//   pulldown; the pattern gives two in five); else deinterlacing of the
//   frames the stream marks interlaced, however still they look;
// - flags unknown: no deinterlacing when fewer than 12 frames were judged,
//   when fewer than one in ten shows a field order, or when the frames that
//   show one do not agree on it (the minority order more than a quarter of
//   the majority's: what progressive pictures with fine horizontal lines
//   give); field matching for telecine as above; else deinterlacing of the
//   frames idet finds combed.
Deinterlace DecideDeinterlace(const FieldCounts& fields, double framesPerSecond, const CodedFlags& coded);

// The crop of the bars black through every sample: the largest picture
// seen, its edges moved out to even rows and columns. None when nothing was
// seen, when that picture fills the frame, or when it would be less than a
// third of the frame either way (a title that is mostly black, not a
// letterboxed one).
Crop DecideCrop(const AnalysisReport& report);

// The whole decision for a source, from the analysis pass's report and the
// flags of the samples it read.
PictureDecision Decide(const AnalysisReport& report, const CodedFlags& coded);

}  // namespace picture
