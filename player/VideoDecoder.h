// The picture's decoder: on a thread of its own it decodes the picture
// stream's packets, passes the frames through the picture filters
// (deinterlacing), and turns them into top-down BGRA pictures of the
// clip's described size, with the captions burned in, held in a short
// queue with the time each is due.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Captions.h"
#include "Media.h"
#include "Packets.h"
#include "PlayerRoutines.h"

namespace player {

struct Picture {
    std::vector<uint8_t> pixels;  // width * height * 4 bytes
    double time = 0;              // seconds of the clip's timeline
};

class VideoDecoder {
public:
    // Starts decoding the stream's packets from the queues. `origin` is the
    // start of the clip's timeline (microseconds); `info` its description,
    // whose size the pictures have. `wake` is set whenever a picture comes
    // or the decoding ends. `captions`, when given, are burned into the
    // pictures; they outlive the decoder.
    VideoDecoder(const AVStream* stream, int64_t origin, const ClipInfo& info, PacketQueues& packets, HANDLE wake,
                 Captions* captions = nullptr);
    // Ends the decoding; the packet queues must have been stopped.
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // The time of the oldest picture waiting; false when none is.
    bool NextTime(double& time) const;
    // Moves the oldest picture into `picture`, keeping the buffer that
    // `picture` had for a later one. False when none is waiting.
    bool Pop(Picture& picture);
    // The decoding has ended and every picture has been taken.
    bool Finished() const;

private:
    // Pictures decoded ahead; one only until the first has been taken, so
    // that the processor goes to showing it.
    static constexpr size_t kQueuePictures = 6;

    void Run();
    // Passes a decoded frame (null: the end) through the filters and
    // queues what comes out; false when stopping.
    bool Filter(AVFrame* frame);
    bool MakeFilters(const AVFrame* frame);
    bool Queue(const AVFrame* frame);

    PacketQueues& packets_;
    HANDLE wake_;
    Captions* const captions_;
    const ClipInfo info_;
    const int64_t origin_;
    const AVRational timeBase_;
    CodecContextPtr codec_;
    // The filters, made for the decoded frames' size and format.
    FilterGraphPtr filters_;
    AVFilterContext* filterIn_ = nullptr;
    AVFilterContext* filterOut_ = nullptr;
    int filterWidth_ = 0, filterHeight_ = 0, filterFormat_ = -1;
    FramePtr filtered_;
    ScalerPtr scaler_;
    int64_t lastTime_ = AV_NOPTS_VALUE;  // microseconds of the clip's timeline

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Picture> queue_;
    std::vector<std::vector<uint8_t>> spare_;
    bool ended_ = false;
    bool stopping_ = false;
    bool taken_ = false;  // a picture has been taken
    std::thread thread_;  // last: started once the rest is in place
};

}  // namespace player
