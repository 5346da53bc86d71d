// The length of the video in a program stream, read from its presentation
// times: made-up streams that show each rule, fed whole and in pieces, and
// the test clips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "Text.h"
#include "VideoSpan.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int64_t kFrame = 3600;  // 25 pictures a second
constexpr int64_t kWrap = int64_t{1} << 33;

void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// An MPEG-2 pack header with stuffing bytes.
Bytes Pack(int stuffing = 0) {
    Bytes pack = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, static_cast<unsigned char>(0xF8 | stuffing)};
    pack.insert(pack.end(), static_cast<size_t>(stuffing), 0xFF);
    return pack;
}

// A PES packet of the stream id, with a PTS when pts is 0 or more, and the
// payload.
Bytes Packet(unsigned char id, int64_t pts, const Bytes& payload) {
    const bool timed = pts >= 0;
    Bytes header = {0x80, static_cast<unsigned char>(timed ? 0x80 : 0), static_cast<unsigned char>(timed ? 5 : 0)};
    if (timed) {
        pts %= kWrap;
        header.push_back(static_cast<unsigned char>(0x21 | ((pts >> 29) & 0x0E)));
        header.push_back(static_cast<unsigned char>(pts >> 22));
        header.push_back(static_cast<unsigned char>(0x01 | ((pts >> 14) & 0xFE)));
        header.push_back(static_cast<unsigned char>(pts >> 7));
        header.push_back(static_cast<unsigned char>(0x01 | ((pts << 1) & 0xFE)));
    }
    const size_t length = header.size() + payload.size();
    Bytes packet = {0, 0, 1, id, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    Append(packet, header);
    Append(packet, payload);
    return packet;
}

// A sequence header of 720x576 at 25 pictures a second, then picture data.
Bytes SequenceStart() {
    Bytes bytes = {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0xFF, 0xFF, 0xE0, 0x18};
    bytes.insert(bytes.end(), 300, 0x55);
    return bytes;
}

// One pack per picture: the video packet with the picture's time, then a
// packet of sound and one of navigation that the meter passes over.
Bytes Pictures(const std::vector<int64_t>& times, bool withSequence = true) {
    Bytes stream;
    for (size_t i = 0; i < times.size(); ++i) {
        Append(stream, Pack(i % 3 == 0 ? 2 : 0));
        Append(stream, Packet(0xE0, times[i], i == 0 && withSequence ? SequenceStart() : Bytes(400, 0x66)));
        // Start codes inside another stream's payload are not units.
        Append(stream, Packet(0xBD, times[i], {0x80, 0, 0, 1, 0xE0, 0, 0, 1, 0xBA, 0x11}));
        Append(stream, Packet(0xBF, -1, Bytes(100, 0)));
    }
    return stream;
}

std::vector<int64_t> Steady(int64_t first, int count) {
    std::vector<int64_t> times;
    for (int i = 0; i < count; ++i) times.push_back(first + i * kFrame);
    return times;
}

std::vector<int64_t> Joined(std::vector<int64_t> a, const std::vector<int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

double MeterSeconds(const Bytes& stream, size_t piece) {
    VideoSpanMeter meter;
    for (size_t at = 0; at < stream.size(); at += piece)
        meter.Feed(stream.data() + at, std::min(piece, stream.size() - at));
    return meter.Known() ? meter.Seconds() : -1;
}

TEST(VideoSpan, MadeUpStreams) {
    // Pictures in decoding order: an I, a P three later, the two Bs between.
    std::vector<int64_t> reordered;
    for (int group = 0; group < 25; ++group) {
        const int64_t base = 900000 + group * 4 * kFrame;
        for (int64_t step : {0, 3, 1, 2}) reordered.push_back(base + step * kFrame);
    }
    Bytes mpeg1 = {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1};
    Append(mpeg1, Pictures(Steady(0, 100)));
    Bytes garbage(1001, 0x47);
    Append(garbage, Pictures(Steady(0, 100)));
    Bytes soundOnly;
    for (int i = 0; i < 50; ++i) {
        Append(soundOnly, Pack());
        Append(soundOnly, Packet(0xBD, i * kFrame, Bytes(500, 1)));
    }
    const struct {
        const char* what;
        Bytes stream;
        double seconds;  // -1: no video time seen
    } cases[] = {
        {"100 pictures", Pictures(Steady(45000, 100)), 4.0},
        {"pictures out of order", Pictures(reordered), 4.0},
        {"times start again at a cell", Pictures(Joined(Steady(900000, 50), Steady(3000, 50))), 4.0},
        {"times go round 2^33", Pictures(Steady(kWrap - 40 * kFrame, 100)), 4.0},
        {"a jump back of three seconds", Pictures(Joined(Steady(900000, 50), Steady(900000 - 3 * 90000, 50))), 4.0},
        // The converter keeps a gap of less than 10 s as time.
        {"a gap of 5 s", Pictures(Joined(Steady(0, 50), Steady(50 * kFrame + 5 * 90000, 50))), 9.0},
        {"a jump of 30 s", Pictures(Joined(Steady(0, 50), Steady(50 * kFrame + 30 * 90000, 50))), 4.0},
        {"no picture rate: the last picture's time unknown", Pictures(Steady(0, 100), false), 99 * 0.04},
        {"an MPEG-1 pack before", mpeg1, 4.0},
        {"garbage before", garbage, 4.0},
        {"sound only", soundOnly, -1},
        {"nothing", Bytes(), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t piece : {size_t{1} << 20, size_t{2048}, size_t{7}, size_t{1}}) {
            SCOPED_TRACE(piece);
            EXPECT_NEAR(c.seconds, MeterSeconds(c.stream, piece), 1e-9);
        }
    }
}

TEST(VideoSpan, TestClips) {
    // Made by scripts/make-fixtures.sh: the video of each lasts this long.
    const struct {
        const wchar_t* file;
        double seconds;
    } clips[] = {{L"sample-4x3.vob", 6.0}, {L"silent-4x3.vob", 4.0}, {L"demo-title.mpg", 20.0}};
    for (const auto& c : clips) {
        SCOPED_TRACE(ToUtf8(c.file));
        const std::string bytes = ReadBytes(FixturesDir() + c.file);
        ASSERT_FALSE(bytes.empty());
        VideoSpanMeter meter;
        meter.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        ASSERT_TRUE(meter.Known());
        EXPECT_NEAR(c.seconds, meter.Seconds(), 0.05);
    }
}

}  // namespace
