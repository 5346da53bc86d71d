// The player's reading and decoding, in-process: what it learns of a clip,
// the pictures and sound it decodes from a clip or from a title read once
// through the disc reader's interface, the sound track it takes, and its
// picture filter.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Playback.h"
#include "PlayerDecoding.h"
#include "Processes.h"
#include "TestSupport.h"
#include "Text.h"

using namespace player;

namespace {

PlaySource Clip(const std::wstring& path) { return PlaySource{path, {}}; }

// A title read through a block source over the bytes; `opened` counts the
// openings.
PlaySource Title(std::string bytes, size_t blockBytes, int* opened, uint64_t failAt = UINT64_MAX) {
    return PlaySource{L"", [=]() -> std::unique_ptr<BlockSource> {
                          ++*opened;
                          return std::make_unique<BytesAsBlocks>(bytes, blockBytes, failAt);
                      }};
}

// The pictures come one frame apart, in order, from the clip's start on (a
// little more where two pieces meet: one's sound may last a little longer
// than its picture).
void ExpectSteadyPictures(const Decoded& decoded, double seconds) {
    const double frame = 1.0 / decoded.info.rate.Value();
    ASSERT_FALSE(decoded.times.empty());
    EXPECT_NEAR(static_cast<double>(decoded.times.size()), seconds / frame, 3);
    EXPECT_LT(decoded.times.front(), 0.1);
    for (size_t i = 1; i < decoded.times.size(); ++i) {
        const double step = decoded.times[i] - decoded.times[i - 1];
        ASSERT_TRUE(step > frame * 0.9 && step < frame * 1.5) << "picture " << i << " after " << step << " s";
    }
}

// Padded with silence from the clip's start, the sound runs as long as the
// clip.
void ExpectSoundFor(const Decoded& decoded, double seconds, double tone) {
    ASSERT_TRUE(decoded.withSound);
    EXPECT_NEAR(static_cast<double>(decoded.sound.size()) / (kAudioRate * kAudioBytesPerFrame), seconds, 0.1);
    EXPECT_NEAR(ToneFrequency(LeftChannel(decoded.sound), kAudioRate), tone, tone * 0.03);
}

TEST(PlayerInput, DescribesAndDecodesTheFixtureClips) {
    struct Case {
        const wchar_t* clip;
        int width, height;
        Ratio aspect, rate;
        bool sound;
        double seconds;
    } cases[] = {
        {L"sample-4x3.vob", 720, 576, {4, 3}, {25, 1}, true, 6},
        {L"sample-16x9.vob", 720, 480, {16, 9}, {30000, 1001}, true, 6},
        {L"silent-4x3.vob", 720, 576, {4, 3}, {25, 1}, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.clip));
        const Decoded decoded = DecodeWhole(Clip(FixturesDir() + c.clip), -1);
        ASSERT_TRUE(decoded.opened) << ToUtf8(decoded.reason);
        EXPECT_EQ(decoded.info.width, c.width);
        EXPECT_EQ(decoded.info.height, c.height);
        EXPECT_EQ(decoded.info.aspect.num, c.aspect.num);
        EXPECT_EQ(decoded.info.aspect.den, c.aspect.den);
        EXPECT_EQ(decoded.info.rate.num, c.rate.num);
        EXPECT_EQ(decoded.info.rate.den, c.rate.den);
        EXPECT_EQ(decoded.info.hasAudio, c.sound);
        ExpectSteadyPictures(decoded, c.seconds);
        EXPECT_EQ(decoded.pictureBytes, static_cast<size_t>(c.width) * c.height * 4);
        EXPECT_GT(decoded.litPixels, static_cast<size_t>(c.width) * c.height / 2);
        if (c.sound) ExpectSoundFor(decoded, c.seconds, 440);
        else EXPECT_FALSE(decoded.withSound);
    }
}

// A DVD clip's packs without those of its picture stream.
std::string WithoutPicture(const std::string& vob) {
    std::string kept;
    for (size_t pack = 0; pack + 2048 <= vob.size(); pack += 2048) {
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(vob[pack + i]); };
        bool picture = false;
        for (size_t at = 14 + (byte(13) & 7); at + 6 <= 2048; at += 6 + (byte(at + 4) << 8 | byte(at + 5))) {
            picture = picture || byte(at + 3) == 0xE0;
        }
        if (!picture) kept.append(vob, pack, 2048);
    }
    return kept;
}

TEST(PlayerInput, SourcesWithoutPicturesSayWhy) {
    TempFolder folder;
    const std::wstring text = folder.Path() + L"text.vob";
    const std::wstring soundOnly = folder.Path() + L"sound-only.vob";
    ASSERT_TRUE(WriteBytes(text, "This is a text file, not a video.\r\n"));
    ASSERT_TRUE(WriteBytes(soundOnly, WithoutPicture(ReadBytes(FixturesDir() + L"sample-4x3.vob"))));
    const PlaySource closed{L"", [] { return std::make_unique<BytesAsBlocks>("", 2048, UINT64_MAX, false); }};
    struct Case {
        const char* name;
        PlaySource source;
        std::wstring reason;
    } cases[] = {
        {"text", Clip(text), L"Invalid data found when processing input"},
        {"sound only", Clip(soundOnly), L"it has no video stream"},
        {"no such file", Clip(folder.Path() + L"none.vob"), L"No such file or directory"},
        {"title that cannot be opened", closed, L"the disc's video files cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = DecodeWhole(c.source, -1);
        EXPECT_FALSE(decoded.opened);
        EXPECT_EQ(decoded.reason, c.reason);
    }
}

// The clip of the two-language disc holds English 2.0 at 440 Hz first and
// French 5.1 at 880 Hz second. Left to choose, the player takes the track
// the converter takes for the file (the one with more channels); asked for
// a stream id, that one, and none when the clip has no such track.
TEST(PlayerSound, TakesTheConvertersTrackUnlessAskedForOne) {
    const std::wstring clip = VobPath("languages", "VTS_01_1.VOB");
    struct Case {
        int streamId;
        double tone;  // 0: no sound
    } cases[] = {{-1, 880}, {0x80, 440}, {0x81, 880}, {0x82, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.streamId);
        const Decoded decoded = DecodeWhole(Clip(clip), c.streamId, false);
        ASSERT_TRUE(decoded.opened) << ToUtf8(decoded.reason);
        EXPECT_TRUE(decoded.info.hasAudio);
        if (c.tone > 0) ExpectSoundFor(decoded, 16, c.tone);
        else EXPECT_FALSE(decoded.withSound);
    }
}

// A title is opened once and read once, in blocks of any size, and its
// demuxer feeds both decoders: they give what they give for the same bytes
// in a file. A title whose timestamps start afresh midway (two clips one
// after the other) plays on as one timeline, picture and sound; one the
// disc stops giving ends early with what came.
TEST(PlayerTitle, ReadOnceItFeedsPictureAndSound) {
    const std::wstring clip = VobPath("languages", "VTS_01_1.VOB");
    const Decoded fromFile = DecodeWhole(Clip(clip), 0x80);
    ASSERT_TRUE(fromFile.opened);
    int opened = 0;
    const Decoded fromTitle = DecodeWhole(Title(ReadBytes(clip), 3 * 2048 + 100, &opened), 0x80);
    EXPECT_EQ(opened, 1);
    ASSERT_TRUE(fromTitle.opened) << ToUtf8(fromTitle.reason);
    EXPECT_EQ(fromTitle.info.width, fromFile.info.width);
    EXPECT_EQ(fromTitle.times, fromFile.times);
    EXPECT_EQ(fromTitle.sound.size(), fromFile.sound.size());
    ExpectSoundFor(fromTitle, 16, 440);

    const std::string sample = ReadBytes(FixturesDir() + L"sample-4x3.vob");
    opened = 0;
    const Decoded twice = DecodeWhole(Title(sample + sample, 512 * 2048, &opened), -1);
    EXPECT_EQ(opened, 1);
    ASSERT_TRUE(twice.opened) << ToUtf8(twice.reason);
    ExpectSteadyPictures(twice, 12);
    ExpectSoundFor(twice, 12, 440);

    const Decoded cut = DecodeWhole(Title(sample, 2048, &opened, sample.size() / 2), -1);
    ASSERT_TRUE(cut.opened) << ToUtf8(cut.reason);
    EXPECT_GT(cut.times.size(), 10u);
    EXPECT_LT(cut.times.size(), 100u);
}

// A picture of 64x64 with a white bar moving right by 8 pixels a field: in
// each frame the bottom field shows it further on than the top field.
FramePtr MovingBar(int64_t index, bool interlaced) {
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = frame->height = 64;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    for (int y = 0; y < 64; ++y) {
        const int left = static_cast<int>(index * 16) % 48 + (y % 2) * 8;
        for (int x = 0; x < 64; ++x) frame->data[0][y * frame->linesize[0] + x] = x >= left && x < left + 16 ? 235 : 16;
    }
    for (int plane : {1, 2}) {
        for (int y = 0; y < 32; ++y) std::fill_n(frame->data[plane] + y * frame->linesize[plane], 32, 128);
    }
    frame->interlaced_frame = interlaced;
    frame->top_field_first = 1;
    frame->pts = index;
    return frame;
}

// How much neighbouring rows differ: the combing of two fields that show a
// moving picture at different times.
double Combing(const AVFrame* frame) {
    double sum = 0;
    for (int y = 1; y + 1 < frame->height; ++y) {
        for (int x = 0; x < frame->width; ++x) {
            const uint8_t* p = frame->data[0] + y * frame->linesize[0] + x;
            sum += std::abs(2 * p[0] - p[-frame->linesize[0]] - p[frame->linesize[0]]);
        }
    }
    return sum / ((frame->height - 2) * frame->width);
}

// Interlaced frames come out deinterlaced, one for each, at their times;
// progressive ones as they went in.
TEST(PlayerPicture, FiltersDeinterlaceInterlacedFramesOnly) {
    for (bool interlaced : {true, false}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "progressive");
        AVFilterContext* in = nullptr;
        AVFilterContext* out = nullptr;
        FilterGraphPtr graph = MakeFilterGraph("buffer", "video_size=64x64:pix_fmt=0:time_base=1/25:pixel_aspect=1/1",
                                               "buffersink", PictureFilterText(), in, out);
        ASSERT_TRUE(graph);
        std::vector<double> before, after;
        std::vector<int64_t> times;
        FramePtr filtered(av_frame_alloc());
        for (int64_t i = 0; i <= 4; ++i) {
            FramePtr frame = i < 4 ? MovingBar(i, interlaced) : nullptr;
            if (frame) before.push_back(Combing(frame.get()));
            ASSERT_GE(av_buffersrc_add_frame(in, frame.get()), 0);
            while (av_buffersink_get_frame(out, filtered.get()) >= 0) {
                after.push_back(Combing(filtered.get()));
                times.push_back(av_rescale_q(filtered->pts, av_buffersink_get_time_base(out), AVRational{1, 25}));
                av_frame_unref(filtered.get());
            }
        }
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(times, (std::vector<int64_t>{0, 1, 2, 3}));
        for (size_t i = 0; i < after.size(); ++i) {
            SCOPED_TRACE(i);
            if (interlaced) EXPECT_LT(after[i], before[i] / 3);
            else EXPECT_EQ(after[i], before[i]);
        }
    }
}

// The playback shows its first picture at once, and is ended at any time,
// here with its decoders' and reader's queues full while it is held.
TEST(Playback, ShowsItsFirstPictureAndEndsWhileItsQueuesAreFull) {
    OwnedHandle wake(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Playback playback(Clip(FixturesDir() + L"demo-title.mpg"), -1, wake.Get());
    const std::optional<ClipInfo> info = playback.WaitForDescription();
    ASSERT_TRUE(info) << ToUtf8(playback.Failure());
    playback.SetPaused(true);
    std::vector<uint8_t> frame;
    Playback::Step step;
    for (int i = 0; i < 200 && !step.newFrame && !step.failed; ++i) {
        WaitForSingleObject(wake.Get(), 100);
        step = playback.Advance(frame);
    }
    ASSERT_TRUE(step.newFrame);
    EXPECT_EQ(frame.size(), static_cast<size_t>(info->width) * info->height * 4);
    Sleep(1000);
}

// A source whose bytes read so far can be watched from outside.
class WatchedBlocks : public BytesAsBlocks {
public:
    WatchedBlocks(std::string bytes, std::shared_ptr<std::atomic<uint64_t>> read)
        : BytesAsBlocks(std::move(bytes), 64 * 1024), read_(std::move(read)) {}
    Step ReadNext(std::vector<unsigned char>& buffer) override {
        const Step step = BytesAsBlocks::ReadNext(buffer);
        read_->store(BytesRead());
        return step;
    }

private:
    std::shared_ptr<std::atomic<uint64_t>> read_;
};

// Until its first picture is taken the playback reads little more than
// what describing the source took, so that the first picture and its
// window have the processor; then it reads seconds ahead. The demo clip
// (16 MB, about 6.5 Mb/s) is described from its first second.
TEST(Playback, ReadsAheadOnlyOnceItsFirstPictureIsTaken) {
    const std::string bytes = ReadBytes(FixturesDir() + L"demo-title.mpg");
    ASSERT_GT(bytes.size(), 12u << 20);
    auto read = std::make_shared<std::atomic<uint64_t>>(0);
    PlaySource source{L"", [bytes, read]() -> std::unique_ptr<BlockSource> {
                          return std::make_unique<WatchedBlocks>(bytes, read);
                      }};
    OwnedHandle wake(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Playback playback(source, -1, wake.Get());
    ASSERT_TRUE(playback.WaitForDescription()) << ToUtf8(playback.Failure());
    playback.SetPaused(true);
    Sleep(1500);
    EXPECT_LT(read->load(), 3u << 20) << "read ahead before the first picture";

    std::vector<uint8_t> frame;
    Playback::Step step;
    for (int i = 0; i < 300 && !step.newFrame; ++i) {
        WaitForSingleObject(wake.Get(), 100);
        step = playback.Advance(frame);
    }
    ASSERT_TRUE(step.newFrame);
    // Four seconds of picture and the sound held for the device.
    for (int i = 0; i < 300 && read->load() < (5u << 20); ++i) Sleep(100);
    EXPECT_GE(read->load(), 5u << 20) << "read ahead once playing";
}

}  // namespace
