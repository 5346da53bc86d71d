// The picture's pure routines: the filters a decision and a row's shape
// give, reading the analysis pass's report, the decision taken from it, and
// where the samples of a source lie.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "PictureAnalysis.h"
#include "PictureFilters.h"
#include "SampleReader.h"

using picture::AnalysisReader;
using picture::AnalysisReport;
using picture::Crop;
using picture::Deinterlace;
using picture::FieldCounts;
using picture::PictureDecision;
using picture::SourcePicture;

namespace {

// The pixel aspect comes as width:height, so 720x576 at 16:15 shows as 720 * 16 / 15 = 768 by 576,
// which is 4:3. Left-out arguments mean no deinterlacing and an empty crop.
PictureDecision Decision(int width, int height, int sarNum, int sarDen, Deinterlace deinterlace = Deinterlace::None,
                         Crop crop = Crop()) {
    PictureDecision decision;
    decision.source = {width, height, sarNum, sarDen};
    decision.deinterlace = deinterlace;
    decision.crop = crop;
    return decision;
}

// ---------------------------------------------------------------------------
// The filters.

TEST(PictureFilters, EachShapeAndDecisionGiveTheirChain) {
    // A default decision stands for an analysis that learned nothing; its rows below pin the
    // fallbacks. Square pixels then add no filter, while the PSP frame is still filled, since its
    // size does not depend on the source.
    const PictureDecision unknown;
    const PictureDecision pal43 = Decision(720, 576, 16, 15);
    // 720 * 32 / 27 is 853.33, which the square-pixel rows expect as 854, the nearest even width.
    // The 4:3 shape below comes out exact: 720 * 8 / 9 = 640.
    const PictureDecision ntsc169 = Decision(720, 480, 32, 27);
    const PictureDecision ntsc43 = Decision(720, 480, 8, 9);
    const PictureDecision square = Decision(640, 480, 1, 1);
    // 16:9 between bars in a 4:3 PAL frame, and 2.37:1 in a 16:9 NTSC one.
    const PictureDecision letterbox = Decision(720, 576, 16, 15, Deinterlace::None, {720, 432, 0, 72});
    const PictureDecision scope = Decision(720, 480, 32, 27, Deinterlace::None, {720, 360, 0, 60});
    // InterlacedFrames and FlaggedFrames both end in yadif=deint=interlaced, which touches just
    // the frames marked interlaced. They differ in who does the marking: with idet in front, its
    // findings replace the marks; without it, the stream's own flags stand.
    const PictureDecision interlaced = Decision(720, 576, 16, 15, Deinterlace::InterlacedFrames, {720, 432, 0, 72});
    // Field matching rebuilds the film frames first, yadif then handles frames still marked as
    // combed, and decimate comes last to drop the repeats. Decimating before matching would
    // compare frames still woven from two film pictures.
    const PictureDecision telecined = Decision(720, 480, 8, 9, Deinterlace::FieldMatch);
    const PictureDecision flagged = Decision(720, 576, 16, 15, Deinterlace::FlaggedFrames);
    struct Case {
        const char* name;
        PictureDecision decision;
        PictureShape shape;
        const wchar_t* filters;
    };
    // Fitted sizes and pad offsets are even. 4:3 in 480x272 needs 272 * 4 / 3 = 362.67 columns,
    // taken as 362; the bar of (480 - 362) / 2 = 59 becomes 58. The scope film needs 480 * 360 /
    // 853.33 = 202.5 lines, taken as 202, and its bar of 35 becomes 34. A 16:9 picture would need
    // 270 lines, but the rows expect it to fill the 272 without padding.
    const Case cases[] = {
        {"pixel aspect kept: nothing to do", pal43, PictureShape::KeepPixelAspect, L""},
        {"pixel aspect kept: bars cropped", letterbox, PictureShape::KeepPixelAspect, L" -vf crop=720:432:0:72"},
        {"deinterlaced before the crop", interlaced, PictureShape::KeepPixelAspect,
         L" -vf idet,yadif=deint=interlaced,crop=720:432:0:72"},
        {"the frames the stream marks interlaced deinterlaced", flagged, PictureShape::KeepPixelAspect,
         L" -vf yadif=deint=interlaced"},
        {"hard telecine matched back to film", telecined, PictureShape::KeepPixelAspect,
         L" -vf fieldmatch,yadif=deint=interlaced,decimate"},
        {"square pixels: NTSC 16:9", ntsc169, PictureShape::SquarePixels, L" -vf scale=854:480,setsar=1"},
        {"square pixels: NTSC 4:3", ntsc43, PictureShape::SquarePixels, L" -vf scale=640:480,setsar=1"},
        {"square pixels: PAL 4:3", pal43, PictureShape::SquarePixels, L" -vf scale=768:576,setsar=1"},
        {"square pixels: already square", square, PictureShape::SquarePixels, L""},
        {"square pixels: the cropped picture's aspect", letterbox, PictureShape::SquarePixels,
         L" -vf crop=720:432:0:72,scale=768:432,setsar=1"},
        {"square pixels: nothing known", unknown, PictureShape::SquarePixels, L""},
        {"PSP: 4:3 pillarboxed", pal43, PictureShape::FitFrame480x272, L" -vf scale=362:272,setsar=1,pad=480:272:58:0"},
        {"PSP: 16:9 fills the frame", ntsc169, PictureShape::FitFrame480x272, L" -vf scale=480:272,setsar=1"},
        {"PSP: a letterboxed 16:9 film fills it once cropped", letterbox, PictureShape::FitFrame480x272,
         L" -vf crop=720:432:0:72,scale=480:272,setsar=1"},
        {"PSP: 2.37:1 letterboxed", scope, PictureShape::FitFrame480x272,
         L" -vf crop=720:360:0:60,scale=480:202,setsar=1,pad=480:272:0:34"},
        {"PSP: nothing known fills the frame", unknown, PictureShape::FitFrame480x272, L" -vf scale=480:272,setsar=1"},
        {"no picture", interlaced, PictureShape::None, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const picture::PictureArguments arguments = picture::BuildPictureArguments(c.decision, c.shape);
        // The flag tells whether the command maps its streams by name. A -vf chain works on the
        // mapped stream in place, so both forms are equal and the stream to map stays the input's
        // own video.
        EXPECT_EQ(arguments.Filters(false), c.filters);
        EXPECT_EQ(arguments.Filters(true), c.filters) << "a plain chain needs no map of its own";
        EXPECT_EQ(arguments.VideoStream(), L"0:v:0");
    }
}

// Captions go over the deinterlaced picture, before the crop and the
// scaling, so that they keep their place in the source's frame.
TEST(PictureFilters, CaptionsAreLaidOverBetweenDeinterlacingAndCrop) {
    // Overlay takes two inputs, which a -vf chain cannot give it, so a caption stream switches the
    // whole chain to -filter_complex. Labels join the parts, and a part with nothing to do must
    // vanish together with its label, as the second and third rows show.
    struct Case {
        const char* name;
        PictureDecision decision;
        PictureShape shape;
        const wchar_t* graph;  // mapped, without the closing [v]
    };
    const Case cases[] = {
        {"everything", Decision(720, 576, 16, 15, Deinterlace::InterlacedFrames, {720, 432, 0, 72}),
         PictureShape::SquarePixels,
         L" -filter_complex [0:v:0]idet,yadif=deint=interlaced[picture];[picture][0:i:0x20]overlay[captioned];"
         L"[captioned]crop=720:432:0:72,scale=768:432,setsar=1"},
        {"captions alone", Decision(720, 576, 16, 15), PictureShape::KeepPixelAspect,
         L" -filter_complex [0:v:0][0:i:0x20]overlay"},
        {"no deinterlacing", Decision(720, 480, 32, 27), PictureShape::FitFrame480x272,
         L" -filter_complex [0:v:0][0:i:0x20]overlay[captioned];[captioned]scale=480:272,setsar=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument is the converter's specifier for the caption stream, here one picked
        // by its stream id; it goes into the graph unchanged.
        const picture::PictureArguments arguments = picture::BuildPictureArguments(c.decision, c.shape, L"0:i:0x20");
        // A command with maps has to name the graph's output, so the closing [v] and the stream to
        // map must agree. A change to one label without the other leaves the map pointing at
        // nothing.
        EXPECT_EQ(arguments.Filters(true), std::wstring(c.graph) + L"[v]");
        EXPECT_EQ(arguments.VideoStream(), L"[v]");
        // Without maps the converter takes the graph's unnamed output itself.
        EXPECT_EQ(arguments.Filters(false), c.graph);
    }
}

// The filters stand between the input (with a title's maps) and the row's
// arguments; the rest of the command is as it was.
TEST(PictureFilters, EncodeCommandsCarryTheFiltersBeforeTheRowsArguments) {
    const PictureDecision interlaced = Decision(720, 576, 16, 15, Deinterlace::InterlacedFrames, {720, 432, 0, 72});
    const std::wstring app = L"C:\\Tools\\", output = L"E:\\out";
    // The whole command is compared as text, spaces included, so a change in the spacing or order
    // of the row's arguments fails here too, not just a change in the filters.
    EXPECT_EQ(EncodeCommand(0, app, L"D:\\a.VOB", output, L"6000", interlaced),
              L"\"C:\\Tools\\ffmpeg.exe\" -i \"D:\\a.VOB\" -vf idet,yadif=deint=interlaced,crop=720:432:0:72"
              L" -y -vtag DIVX -f avi -vcodec mpeg4 -b 1500k  -acodec libmp3lame -ab 128000 -ar 48000 -ac 2 \"E:\\out\"");
    // Both calls must give the same text although the first passes a decision with deinterlacing
    // and a crop.
    EXPECT_EQ(EncodeCommand(8, app, L"D:\\a.VOB", output, L"6000", interlaced),
              EncodeCommand(8, app, L"D:\\a.VOB", output, L"6000"))
        << "the sound alone takes no picture filter";
}

// ---------------------------------------------------------------------------
// The analysis pass's report.

// What the converter printed for a letterboxed PAL source (shortened):
// the input's stream, the output's, cropdetect for each frame (the first
// dark, one with a brighter top), the progress line and idet's totals.
const char kLetterboxReport[] =
    "Input #0, mpeg, from 'pipe:':\r\n"
    "  Duration: N/A, start: 0.500000, bitrate: N/A\r\n"
    "    Stream #0:0[0x1bf]: Data: dvd_nav_packet\r\n"
    "    Stream #0:1[0x1e0]: Video: mpeg2video (Main), yuv420p(tv, progressive), 720x576 [SAR 16:15 DAR 4:3], "
    "25 fps, 25 tbr, 90k tbn, 50 tbc\r\n"
    "Stream mapping:\r\n"
    "  Stream #0:1 -> #0:0 (mpeg2video (native) -> wrapped_avframe (native))\r\n"
    "Output #0, null, to 'pipe:':\r\n"
    "    Stream #0:0: Video: wrapped_avframe, yuv420p, 640x480 [SAR 1:1 DAR 4:3], q=2-31, 200 kb/s, 30 fps\r\n"
    "[Parsed_cropdetect_1 @ 0000000002a1e2c0] x1:719 x2:0 y1:575 y2:0 w:-720 h:-576 x:0 y:0 pts:45000 t:0.500000 "
    "crop=-720:-576:0:0\r\n"
    "[Parsed_cropdetect_1 @ 0000000002a1e2c0] x1:0 x2:719 y1:72 y2:503 w:720 h:432 x:0 y:72 pts:48600 t:0.540000 "
    "crop=720:432:0:72\r\n"
    "frame=   40 fps=0.0 q=-0.0 size=N/A time=00:00:01.56 bitrate=N/A speed=3.1x    \r"
    "[Parsed_cropdetect_1 @ 0000000002a1e2c0] x1:2 x2:717 y1:70 y2:503 w:704 h:432 x:8 y:72 pts:52200 t:0.580000 "
    "crop=704:432:8:72\r\n"
    "[Parsed_idet_0 @ 0000000002a1d780] Repeated Fields: Neither:    72 Top:    24 Bottom:    24\r\n"
    "[Parsed_idet_0 @ 0000000002a1d780] Single frame detection: TFF:    96 BFF:     0 Progressive:    24 "
    "Undetermined:     0\r\n"
    "[Parsed_idet_0 @ 0000000002a1d780] Multi frame detection: TFF:   116 BFF:     0 Progressive:     4 "
    "Undetermined:     0\r\n";

// The converter's output arrives in arbitrary pieces, so the reader has to keep an unfinished line
// from one Read to the next. Single characters split every number and keyword; 7 and 100 split at
// shifting places. The progress line ends in a bare carriage return, and the cropdetect line after
// it is the one that supplies the top edge of 70.
TEST(PictureAnalysis, ReadsTheReportWhateverPiecesItComesIn) {
    const std::wstring text(kLetterboxReport, kLetterboxReport + std::strlen(kLetterboxReport));
    for (size_t piece : {text.size(), size_t{1}, size_t{7}, size_t{100}}) {
        SCOPED_TRACE(piece);
        AnalysisReader reader;
        // substr cuts the last piece to what is left, so the text's length need not be a multiple
        // of the piece.
        for (size_t at = 0; at < text.size(); at += piece) reader.Read(text.substr(at, piece));
        const AnalysisReport report = reader.Report();
        EXPECT_EQ(report.source.width, 720) << "the input's stream, not the output's";
        EXPECT_EQ(report.source.height, 576);
        EXPECT_EQ(report.source.sarNum, 16);
        EXPECT_EQ(report.source.sarDen, 15);
        // The output's stream line says 640x480 at 30 fps with 1:1 pixels, so a reader that let a
        // later stream line win would fail on the size, the pixel aspect and the rate.
        EXPECT_DOUBLE_EQ(report.framesPerSecond, 25);
        ASSERT_TRUE(report.fields.seen);
        // These are idet's multi frame totals (116, 0, 4). The single frame line just before them
        // has 96, 0 and 24, so taking the wrong line shows at once.
        EXPECT_EQ(report.fields.topFirst, 116);
        EXPECT_EQ(report.fields.bottomFirst, 0);
        EXPECT_EQ(report.fields.progressive, 4);
        EXPECT_EQ(report.fields.repeatNeither, 72);
        EXPECT_EQ(report.fields.repeatTop, 24);
        EXPECT_EQ(report.fields.repeatBottom, 24);
        // The largest picture any frame showed; the all-black frame adds nothing.
        ASSERT_TRUE(report.pictureSeen);
        // The edges are a union over the frames: left is the least of 0 and 2, right the greatest
        // of 719 and 717, top the least of 72 and 70, bottom 503 in both. They come from the x1 to
        // y2 values, not from crop=, which is already rounded. An all-black frame can be told by
        // its crossed edges, x1 greater than x2.
        EXPECT_EQ(report.left, 0);
        EXPECT_EQ(report.right, 719);
        EXPECT_EQ(report.top, 70);
        EXPECT_EQ(report.bottom, 503);
    }
    // The last line is read also without its line end.
    AnalysisReader open;
    open.Read(L"    Stream #0:1[0x1e0]: Video: mpeg2video (Main), yuv420p(tv), 720x480 [SAR 32:27 DAR 16:9], 29.97 fps");
    EXPECT_EQ(open.Report().source.width, 720);
    // The rate is the printed decimal, 29.97, whereas the decision tests below pass 30000 / 1001,
    // about 29.97003. The NTSC check has to accept both. Report is also called twice here, so
    // asking for it must not use up what was read.
    EXPECT_NEAR(open.Report().framesPerSecond, 29.97, 1e-9);
}

TEST(PictureAnalysis, ATruncatedOrForeignReportDecidesNothing) {
    for (const wchar_t* text : {L"", L"pipe:: Invalid data found when processing input\r\n",
                                L"Multi frame detection: TFF: 100 BFF:\r\n", L"x1:0 x2:719 crop=\r\n"}) {
        SCOPED_TRACE(text);
        AnalysisReader reader;
        reader.Read(text);
        // Empty flags leave idet's counts as the sole evidence. The third text breaks off after
        // TFF: 100; accepted with zeros for the rest, it would look like the plainly interlaced
        // source in the table below, so a cut line must count as not seen.
        const PictureDecision decision = picture::Decide(reader.Report(), picture::CodedFlags());
        EXPECT_FALSE(decision.source.Known());
        EXPECT_EQ(decision.deinterlace, Deinterlace::None);
        EXPECT_TRUE(decision.crop.Empty());
    }
}

// ---------------------------------------------------------------------------
// The decision.

FieldCounts Fields(int64_t tff, int64_t bff, int64_t progressive, int64_t neither, int64_t repeats) {
    FieldCounts fields;
    fields.topFirst = tff;
    fields.bottomFirst = bff;
    fields.progressive = progressive;
    fields.repeatNeither = neither;
    // An odd number of repeats gives the extra one to the bottom field: 5 becomes 2 and 3, while
    // 48 becomes 24 and 24.
    fields.repeatTop = repeats / 2;
    fields.repeatBottom = repeats - repeats / 2;
    // Without this mark the counts would read as a pass in which idet never reported, whatever
    // their values.
    fields.seen = true;
    return fields;
}

// Without the stream's flags (an MPEG-1 source has none) idet decides
// alone. The first four rows are what the converter's idet reported for the
// test fixtures of each kind (scripts/make-fixtures.sh).
TEST(PictureDecision, WithoutFlagsDeinterlacingFollowsWhatTheFieldsShow) {
    const double pal = 25, ntsc = 30000.0 / 1001;
    struct Case {
        const char* name;
        FieldCounts fields;
        double rate;
        Deinterlace expected;
    };
    // The rows fence in the limits. Combing in 16 of 100 frames counts as interlaced, in 6 of 100
    // it does not. An order of 15 to 1 is agreed, 75 to 38 is not. Eleven frames are too few to
    // judge. For telecine, 3:2 pulldown repeats a field in two frames of five, 48 of 120 here, and
    // 12 of 120 still suffices where still scenes hide the rest, provided the rate is NTSC's.
    const Case cases[] = {
        {"interlaced (50 pictures a second woven)", Fields(100, 0, 0, 100, 0), pal, Deinterlace::InterlacedFrames},
        {"hard telecine", Fields(116, 0, 4, 72, 48), ntsc, Deinterlace::FieldMatch},
        {"soft telecine", Fields(0, 0, 96, 96, 0), ntsc, Deinterlace::None},
        {"progressive", Fields(0, 0, 100, 100, 0), pal, Deinterlace::None},
        {"fine lines of a sharp progressive picture: no agreed order", Fields(75, 38, 37, 150, 0), pal,
         Deinterlace::None},
        {"interlaced video, mostly still", Fields(15, 1, 84, 100, 0), ntsc, Deinterlace::InterlacedFrames},
        {"a few stray frames in a film", Fields(6, 0, 94, 100, 0), pal, Deinterlace::None},
        {"repeated fields at PAL's rate are no telecine", Fields(116, 0, 4, 72, 48), pal,
         Deinterlace::InterlacedFrames},
        {"telecine with still scenes", Fields(60, 0, 60, 108, 12), ntsc, Deinterlace::FieldMatch},
        {"too few frames to tell", Fields(8, 0, 3, 11, 0), pal, Deinterlace::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Default flags hold no coded pictures, which is what sends the decision to idet's counts.
        EXPECT_EQ(picture::DecideDeinterlace(c.fields, c.rate, picture::CodedFlags()), c.expected);
    }
    EXPECT_EQ(picture::DecideDeinterlace(FieldCounts(), pal, picture::CodedFlags()), Deinterlace::None)
        << "idet never reported";
}

// The sequence flag is all or nothing: either all four sequences are progressive or none is. With
// the default, progressive frames sit in a sequence not marked progressive, as the second row
// below needs.
picture::CodedFlags Coded(int64_t pictures, int64_t progressiveFrames, bool progressiveSequence = false) {
    picture::CodedFlags flags;
    flags.pictures = pictures;
    flags.progressiveFrames = progressiveFrames;
    flags.sequences = 4;
    flags.progressiveSequences = progressiveSequence ? 4 : 0;
    return flags;
}

// The stream's flags decide where they tell, idet only where they do not
// and for telecine: the rows where the two disagree are the point.
TEST(PictureDecision, TheStreamsFlagsDecideOverWhatTheFieldsShow) {
    const double pal = 25, ntsc = 30000.0 / 1001;
    struct Case {
        const char* name;
        FieldCounts fields;
        picture::CodedFlags coded;
        double rate;
        Deinterlace expected;
    };
    // Progressive frames throughout outrank both combing and repeated fields, so soft telecine
    // stays untouched even with 48 repeats at NTSC's rate. Otherwise, repeats at that rate mean
    // field matching, with no need for an agreed field order (20 to 20 passes). What remains goes
    // to FlaggedFrames, even for 4 interlaced pictures in 100, because the filter leaves the other
    // 96 alone. Eleven coded pictures are too few, so idet's combing wins in the last row.
    const Case cases[] = {
        {"progressive flags, fine detail idet calls combed in one order", Fields(86, 3, 11, 100, 0),
         Coded(100, 100, true), pal, Deinterlace::None},
        {"progressive frames in an interlaced sequence, idet seeing combing", Fields(90, 0, 10, 100, 0),
         Coded(100, 100), pal, Deinterlace::None},
        {"soft telecine: progressive frames, repeated fields", Fields(0, 0, 96, 48, 48), Coded(96, 96), ntsc,
         Deinterlace::None},
        {"interlaced flags, pictures idet calls progressive", Fields(0, 0, 100, 100, 0), Coded(100, 0), pal,
         Deinterlace::FlaggedFrames},
        {"interlaced flags and combing", Fields(100, 0, 0, 100, 0), Coded(100, 0), pal, Deinterlace::FlaggedFrames},
        {"interlaced flags, no field order agreed", Fields(75, 38, 37, 150, 0), Coded(150, 0), pal,
         Deinterlace::FlaggedFrames},
        {"a film with a few pictures coded interlaced", Fields(6, 0, 94, 100, 0), Coded(100, 96), pal,
         Deinterlace::FlaggedFrames},
        {"hard telecine: interlaced flags, repeated fields at 29.97", Fields(116, 0, 4, 72, 48), Coded(120, 0), ntsc,
         Deinterlace::FieldMatch},
        {"hard telecine idet sees no field order in", Fields(20, 20, 80, 72, 48), Coded(120, 0), ntsc,
         Deinterlace::FieldMatch},
        {"repeated fields at PAL's rate are no telecine", Fields(116, 0, 4, 72, 48), Coded(120, 0), pal,
         Deinterlace::FlaggedFrames},
        {"too few pictures for the flags: idet decides", Fields(100, 0, 0, 100, 0), Coded(11, 11, true), pal,
         Deinterlace::InterlacedFrames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(picture::DecideDeinterlace(c.fields, c.rate, c.coded), c.expected);
    }
    // Enough interlaced flags settle the matter without any count from idet.
    EXPECT_EQ(picture::DecideDeinterlace(FieldCounts(), pal, Coded(100, 0)), Deinterlace::FlaggedFrames)
        << "idet never reported";
}

// The report's edges are inclusive, so 72 to 503 makes 503 - 72 + 1 = 432 lines. The crop must be
// even in place and size, as 4:2:0 video shares its colour between pairs of lines and columns, and
// it grows outwards so that no picture is cut.
TEST(PictureDecision, CropTakesTheBarsBlackThroughEverySample) {
    struct Case {
        const char* name;
        int width, height;
        bool seen;
        int left, right, top, bottom;
        Crop expected;
    };
    // In the odd row, left 3 moves to 2 and the end after 716 moves from 717 to 718, giving 716
    // columns; top 71 moves to 70 and the end from 503 to 504, giving 434 lines. A single dark
    // column at the left moves out to 0, which leaves no crop. The 121x81 picture is refused as
    // too small to be the film's frame.
    const Case cases[] = {
        {"letterbox", 720, 576, true, 0, 719, 72, 503, {720, 432, 0, 72}},
        {"pillarbox", 720, 480, true, 90, 629, 0, 479, {540, 480, 90, 0}},
        {"odd edges move out to even ones", 720, 576, true, 3, 716, 71, 502, {716, 434, 2, 70}},
        {"no bars", 720, 576, true, 0, 719, 0, 575, {}},
        {"one dark line less than a pair", 720, 576, true, 1, 719, 0, 575, {}},
        {"nothing but black", 720, 576, false, 0, 0, 0, 0, {}},
        {"a small picture in black: no film", 720, 576, true, 300, 420, 250, 330, {}},
        {"size not known", 0, 0, true, 0, 719, 72, 503, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisReport report;
        report.source = {c.width, c.height, 16, 15};
        report.pictureSeen = c.seen;
        report.left = c.left;
        report.right = c.right;
        report.top = c.top;
        report.bottom = c.bottom;
        // A source with no bars must give the default crop, not one of the full frame's size,
        // since the expected value in those rows is an empty Crop.
        const Crop crop = picture::DecideCrop(report);
        EXPECT_EQ(crop.width, c.expected.width);
        EXPECT_EQ(crop.height, c.expected.height);
        EXPECT_EQ(crop.x, c.expected.x);
        EXPECT_EQ(crop.y, c.expected.y);
    }
}

// ---------------------------------------------------------------------------
// The samples.

TEST(SamplePlan, EvenlySpacedRunsOrTheWholeOfASmallSource) {
    // The arguments are the source's sectors, the number of samples and the sectors in each. 16 *
    // 256 is exactly 4096, so this is the largest source for which sampling would save nothing,
    // and it comes back as a single run from 0.
    const std::vector<SectorRun> small = SamplePlan(4096, 16, 256);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0].first, 0u);
    EXPECT_EQ(small[0].sectors, 4096u);

    // A two-hour film of about 4.4 GB.
    const uint64_t total = 2150000;
    const std::vector<SectorRun> plan = SamplePlan(total, 16, 256);
    ASSERT_EQ(plan.size(), 16u);
    for (size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan[i].sectors, 256u);
        // Adding half a run gives its centre. Run i should sit in the middle of the i-th of 16
        // equal slices: the first at 1/32, about sector 67188, the last at 31/32. The tolerance of
        // 1e-4 allows 215 sectors of rounding or alignment.
        const double centre = (plan[i].first + 128.0) / total;
        EXPECT_NEAR(centre, (2 * i + 1) / 32.0, 1e-4);
        if (i > 0) {
            // Strictly greater: runs may neither overlap nor touch.
            EXPECT_GT(plan[i].first, plan[i - 1].first + plan[i - 1].sectors);
        }
    }
    EXPECT_LE(plan.back().first + plan.back().sectors, total);
    // An empty source gives no run at all, rather than one run of zero sectors.
    EXPECT_TRUE(SamplePlan(0, 16, 256).empty());
}

// A 2048-byte MPEG-2 pack: its header (with a number where the mux rate
// goes, to tell the packs apart), one packet, padding.
std::vector<unsigned char> Pack(unsigned streamId, const std::vector<unsigned char>& payload, unsigned number = 0) {
    // The pack header is 14 bytes, with the number at offsets 10 and 11, high byte first, where
    // PacksRead picks it up again. Numbers therefore stay distinct up to 65535.
    std::vector<unsigned char> pack = {0,    0,    1, 0xBA, 0x44, 0, 4, 0, 4, 1, static_cast<unsigned char>(number >> 8),
                                       static_cast<unsigned char>(number), 0xC3, 0xF8};
    // The length field counts what follows it: three more header bytes and the payload. The
    // packet's header is 9 bytes in all, so the payload starts at 14 + 9 = 23 in the pack.
    const size_t length = 3 + payload.size();
    pack.insert(pack.end(), {0, 0, 1, static_cast<unsigned char>(streamId), static_cast<unsigned char>(length >> 8),
                             static_cast<unsigned char>(length & 0xFF), 0x81, 0, 0});
    pack.insert(pack.end(), payload.begin(), payload.end());
    // Padding to the pack's end.
    const size_t rest = 2048 - pack.size() - 6;
    // The padding packet's own header takes 6 bytes and its length covers the rest. An 8-byte
    // payload ends at 31, leaving 2048 - 31 - 6 = 2011 bytes. A payload above 2019 bytes would
    // make this unsigned subtraction wrap.
    pack.insert(pack.end(), {0, 0, 1, 0xBE, static_cast<unsigned char>(rest >> 8), static_cast<unsigned char>(rest)});
    pack.resize(2048, 0xFF);
    return pack;
}

TEST(SamplePlan, ASampleStartsAtThePackThatStartsASequence) {
    // The tail holds a start code of its own, 0 0 1 followed by 0x05, so finding the 0 0 1 prefix
    // is not enough: the code after it has to be the sequence header's 0xB3.
    const std::vector<unsigned char> pictureTail = {0x12, 0x34, 0x56, 0, 0, 1, 0x05, 0x77};
    std::vector<unsigned char> withHeader = pictureTail;
    withHeader.insert(withHeader.end(), {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40, 0x33});
    std::vector<unsigned char> packs;
    // The sound pack carries the sequence header's bytes too, so the stream id must be checked
    // before the payload is searched. The fourth pack also starts a sequence and shows that the
    // first match wins.
    for (const auto& pack : {Pack(0xC0, {0, 0, 1, 0xB3}), Pack(0xE0, pictureTail), Pack(0xE0, withHeader),
                             Pack(0xE0, {0, 0, 1, 0xB3})}) {
        packs.insert(packs.end(), pack.begin(), pack.end());
    }
    // FirstSequencePack writes into the buffer it searches, so it gets a copy and the original
    // stays for comparison.
    std::vector<unsigned char> copy = packs;
    EXPECT_EQ(FirstSequencePack(copy.data(), copy.size()), 2) << "not the sound's bytes, not a picture's tail";
    // The end of the picture before the header became stuffing.
    const size_t payload = 2 * 2048 + 14 + 9;
    EXPECT_EQ(std::vector<unsigned char>(copy.begin() + payload, copy.begin() + payload + pictureTail.size()),
              std::vector<unsigned char>(pictureTail.size(), 0));
    EXPECT_EQ(copy[payload + pictureTail.size() + 3], 0xB3);
    copy[payload + pictureTail.size() + 3] = packs[payload + pictureTail.size() + 3];
    // Putting the blanked tail back should make the two buffers equal again; a byte changed
    // anywhere else, such as in a header or a length, would show in the comparison.
    for (size_t i = payload; i < payload + pictureTail.size(); ++i) copy[i] = packs[i];
    EXPECT_EQ(copy, packs) << "nothing else changed";

    std::vector<unsigned char> none(packs.begin(), packs.begin() + 2 * 2048);
    // The sound pack and the picture's tail alone hold no start, which is told by -1 because 0 is
    // a valid pack index.
    EXPECT_EQ(FirstSequencePack(none.data(), none.size()), -1);
}

// A source in memory whose packs count up, a sequence every `gop` packs;
// reads of the packs in `bad` fail.
class MemorySamples : public SampleReader {
public:
    // The base reader is set to four samples of eight packs, small enough for the tests to list
    // the expected packs by number.
    MemorySamples(uint64_t packs, uint64_t gop, std::vector<uint64_t> bad = {})
        : SampleReader(packs, 4, 8), packs_(packs), gop_(gop), bad_(std::move(bad)) {}
    bool IsOpen() const override { return true; }

protected:
    // The return value is in bytes. A read stops short at the first bad sector or at the source's
    // end and keeps what came before, so a bad first sector gives 0. The caller's buffer must hold
    // count * 2048 bytes.
    size_t ReadSectors(uint64_t first, uint32_t count, unsigned char* into) override {
        size_t done = 0;
        for (uint64_t sector = first; sector < first + count && sector < packs_; ++sector, done += 2048) {
            for (uint64_t b : bad_)
                if (b == sector) return done;
            std::vector<unsigned char> payload = {0x12, 0x34};
            // The two bytes in front stand for the end of the previous picture, so even a pack
            // that starts a sequence does not begin with its header.
            if (sector % gop_ == 0) payload.insert(payload.end(), {0, 0, 1, 0xB3});
            const std::vector<unsigned char> pack = Pack(0xE0, payload, static_cast<unsigned>(sector));
            std::memcpy(into + done, pack.data(), 2048);
        }
        return done;
    }

private:
    uint64_t packs_, gop_;
    std::vector<uint64_t> bad_;
};

// The packs a reader hands out, by the number each carries.
std::vector<uint64_t> PacksRead(BlockSource& source, BlockSource::Step& last) {
    std::vector<uint64_t> numbers;
    std::vector<unsigned char> block;
    // The step that ends the loop goes back through last, since an empty list alone cannot tell a
    // finished source from a failed one.
    while ((last = source.ReadNext(block)) == BlockSource::Step::Data) {
        for (size_t at = 0; at + 2048 <= block.size(); at += 2048) {
            numbers.push_back(block[at + 10] << 8 | block[at + 11]);
        }
    }
    return numbers;
}

TEST(SamplePlan, TheReaderHandsOutWholeSequencesFromEachPoint) {
    // 400 packs, four samples of 8 from about 50, 150, 250, 350 on; a
    // sequence starts every 5 packs.
    MemorySamples source(400, 5);
    BlockSource::Step last;
    EXPECT_EQ(PacksRead(source, last),
              (std::vector<uint64_t>{50, 51, 52, 53, 54, 55, 56, 57, 150, 151, 152, 153, 154, 155, 156, 157,
                                     250, 251, 252, 253, 254, 255, 256, 257, 350, 351, 352, 353, 354, 355, 356, 357}));
    EXPECT_EQ(last, BlockSource::Step::End);

    // Sequences every 7 packs: each sample begins at the next one.
    MemorySamples late(400, 7);
    // The four runs are centred on 50, 150, 250 and 350 and so begin at 46, 146, 246 and 346. With
    // a sequence every 7 packs the samples start at 49, 147, 252 and 350. The count of 32 shows
    // that packs skipped before the start are made up for after it: the third sample runs to 259,
    // past the planned end at 253.
    const std::vector<uint64_t> packs = PacksRead(late, last);
    ASSERT_EQ(packs.size(), 32u);
    for (size_t i = 0; i < packs.size(); i += 8) EXPECT_EQ(packs[i] % 7, 0u) << packs[i];

    // A sample that cannot be read is passed over; none readable fails.
    MemorySamples scratched(400, 5, {146});
    // 146 is the first sector of the second run, so that read yields nothing. The other three
    // samples give 3 * 8 = 24 packs, and the source still ends normally.
    EXPECT_EQ(PacksRead(scratched, last).size(), 24u);
    EXPECT_EQ(last, BlockSource::Step::End);
    // The first sector of each of the four runs is bad here, so no sample gives a pack, and the
    // result must be Failed rather than an End that looks like an empty source.
    MemorySamples unreadable(400, 5, {46, 146, 246, 346});
    EXPECT_TRUE(PacksRead(unreadable, last).empty());
    EXPECT_EQ(last, BlockSource::Step::Failed);
}

}  // namespace
