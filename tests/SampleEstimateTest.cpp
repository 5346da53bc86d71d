// The size of a constant-quality file told from a short encode of its
// source's samples, as the converter reports that encode.
#include <gtest/gtest.h>

#include "SampleEstimate.h"

namespace {

// The end of the converter's text of the H.264 row's encode of the demo
// title's samples into the null output (16 samples of 12 frames).
const wchar_t kEncode[] =
    L"Input #0, mpeg, from 'pipe:':\r\n"
    L"  Duration: N/A, start: 0.540000, bitrate: N/A\r\n"
    L"  Stream #0:1[0x1e0]: Video: mpeg2video (Main), yuv420p(tv, progressive), 720x576 [SAR 64:45 DAR 16:9], "
    L"29.97 fps, 25 tbr, 90k tbn\r\n"
    L"Output #0, null, to 'pipe:':\r\n"
    L"  Stream #0:0: Video: h264, yuv420p(tv, progressive), 720x576 [SAR 64:45 DAR 16:9], q=2-31, 25 fps, 25 tbn\r\n"
    L"  Stream #0:1: Audio: ac3, 48000 Hz, mono, fltp, 448 kb/s\r\n"
    L"frame=   46 fps=0.0 q=0.0 size=N/A time=00:00:01.63 bitrate=N/A speed= 2.6x    \r"
    L"frame=  192 fps= 41 q=-1.0 Lsize=N/A time=00:01:00.00 bitrate=N/A speed=2.1x    \r\n"
    L"video:623kB audio:164kB subtitle:1kB other streams:0kB global headers:0kB muxing overhead: unknown\r\n";

}  // namespace

TEST(SampleEstimate, TheSamplesBytesPerPictureSecondGiveTheFilesSize) {
    SampleEncode encode;
    ASSERT_TRUE(ReadSampleEncode(kEncode, encode));
    EXPECT_EQ(encode.bytes, (623u + 164u + 1u) * 1024u);
    EXPECT_EQ(encode.frames, 192u);
    EXPECT_DOUBLE_EQ(encode.frameRate, 25.0) << "the output's rate, not the input's";
    EXPECT_DOUBLE_EQ(encode.Seconds(), 7.68) << "pictures, not the samples' jumping times";
    // Two hours at the samples' bytes per second.
    EXPECT_EQ(BytesForSeconds(encode, 7200), 756480000u);
    EXPECT_EQ(BytesForSeconds(encode, 0), 0u);
    EXPECT_EQ(BytesForSeconds(SampleEncode(), 7200), 0u);

    const std::wstring text = kEncode;
    const std::wstring broken[] = {
        text.substr(0, text.find(L"video:")),                      // ended before its sizes
        text.substr(0, text.find(L"frame=")) + text.substr(text.find(L"video:")),  // no status
        std::wstring(L"Output #0, null, to 'pipe:':\r\nframe=    0 fps=0.0\r\nvideo:0kB audio:0kB subtitle:0kB other "
                     L"streams:0kB\r\n"),                          // nothing encoded
        text.substr(text.find(L"frame=")),                         // no output listed
    };
    for (const std::wstring& each : broken) {
        SampleEncode none;
        EXPECT_FALSE(ReadSampleEncode(each, none));
    }
}
