/*
 * Runs a thread that turns packets into finished pictures, and a queue from which another thread
 * takes them. Run decodes, Filter puts times on the frames and passes them through the filters,
 * and Queue scales what comes out, burns in the captions and stores it. mutex_ guards queue_,
 * spare_ and the three flags; the codec, filters and scaler are left to the decoding thread once
 * it has started. A false from Queue travels up through Filter and ends Run.
 */
#include "VideoDecoder.h"

#include <utility>

namespace player {

VideoDecoder::VideoDecoder(const AVStream* stream, int64_t origin, const ClipInfo& info, PacketQueues& packets,
                           HANDLE wake, Captions* captions)
    : packets_(packets),
      wake_(wake),
      captions_(captions),
      info_(info),
      origin_(origin),
      timeBase_(stream->time_base),
      filtered_(av_frame_alloc()) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    codec_.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (codec_ && avcodec_parameters_to_context(codec_.get(), stream->codecpar) >= 0) {
        codec_->pkt_timebase = stream->time_base;
        // Slices decoded side by side where the decoder can: no delay added.
        codec_->thread_count = 0;
        codec_->thread_type = FF_THREAD_SLICE;
        if (avcodec_open2(codec_.get(), codec, nullptr) < 0) codec_.reset();
    } else {
        codec_.reset();
    }
    if (codec_ && filtered_) packets_.Use(PacketQueues::kPicture);
    // Started even without a decoder: Run then goes straight to setting ended_ and the event, so
    // the taking side learns that no picture will come.
    thread_ = std::thread([this] { Run(); });
}

VideoDecoder::~VideoDecoder() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so that Queue cannot check the flag, miss the change and sleep
        // through the notify. The join then has to finish before the members the thread uses are
        // destroyed.
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void VideoDecoder::Run() {
    PacketPtr packet(av_packet_alloc());
    FramePtr decoded(av_frame_alloc());
    bool going = codec_ && filtered_ && packet && decoded;
    while (going) {
        const PacketQueues::Got got = packets_.Take(PacketQueues::kPicture, packet.get());
        if (got == PacketQueues::Got::Stopped) break;
        // At the end the decoder gives out the frames it still holds. A
        // packet it cannot decode is passed over.
        avcodec_send_packet(codec_.get(), got == PacketQueues::Got::Packet ? packet.get() : nullptr);
        // The decoder holds its own reference to the data, so the packet can be emptied here for
        // the next Take.
        av_packet_unref(packet.get());
        while (going && avcodec_receive_frame(codec_.get(), decoded.get()) >= 0) going = Filter(decoded.get());
        if (got == PacketQueues::Got::End) {
            if (going) Filter(nullptr);
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set before the event, so that a thread woken by it finds Finished true if the queue is
        // empty.
        ended_ = true;
    }
    SetEvent(wake_);
}

bool VideoDecoder::MakeFilters(const AVFrame* frame) {
    const AVRational shape =
        frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{1, 1};
    // The time base is in microseconds because Filter writes frame->pts in them. A 720x576 frame
    // of unknown pixel shape gives video_size=720x576 and pixel_aspect=1/1.
    const std::string source = "video_size=" + std::to_string(frame->width) + "x" + std::to_string(frame->height) +
                               ":pix_fmt=" + std::to_string(frame->format) + ":time_base=1/" +
                               std::to_string(AV_TIME_BASE) + ":pixel_aspect=" + std::to_string(shape.num) + "/" +
                               std::to_string(shape.den);
    filters_ = MakeFilterGraph("buffer", source, "buffersink", PictureFilterText(), filterIn_, filterOut_);
    filterWidth_ = frame->width;
    filterHeight_ = frame->height;
    filterFormat_ = frame->format;
    return static_cast<bool>(filters_);
}

bool VideoDecoder::Filter(AVFrame* frame) {
    if (frame) {
        // The frame's time on the clip's timeline; one frame on from the
        // last when the stream tells none.
        int64_t time = frame->best_effort_timestamp;
        if (time != AV_NOPTS_VALUE) {
            time = av_rescale_q(time, timeBase_, AV_TIME_BASE_Q) - origin_;
        } else if (lastTime_ != AV_NOPTS_VALUE) {
            // At 25 frames a second this adds 40000 microseconds; at 30000/1001 it adds 33367,
            // rounded to the nearest.
            time = lastTime_ + av_rescale(AV_TIME_BASE, info_.rate.den, info_.rate.num);
        } else {
            time = 0;
        }
        lastTime_ = time;
        frame->pts = time;
        // The filters are made anew when the frames change size or format
        // (the ones made before are flushed first).
        if (!filters_ || frame->width != filterWidth_ || frame->height != filterHeight_ ||
            frame->format != filterFormat_) {
            // The flush works through filtered_, so the new frame stays untouched while the last
            // pictures of the old filters are queued ahead of it.
            if (filters_ && !Filter(nullptr)) return false;
            if (!MakeFilters(frame)) {
                av_frame_unref(frame);
                return true;  // a frame the filters cannot take is passed over
            }
        }
    } else if (!filters_) {
        return true;
    }
    if (av_buffersrc_add_frame(filterIn_, frame) < 0) {
        if (frame) av_frame_unref(frame);
        return true;
    }
    // The filters may give times in a finer unit (the deinterlacer's are
    // half the source's, for field rate).
    const AVRational unit = av_buffersink_get_time_base(filterOut_);
    while (av_buffersink_get_frame(filterOut_, filtered_.get()) >= 0) {
        // Queue and the captions expect microseconds: in a unit of 1/2000000 a time of 80000
        // becomes 40000.
        filtered_->pts = av_rescale_q(filtered_->pts, unit, AV_TIME_BASE_Q);
        const bool queued = Queue(filtered_.get());
        av_frame_unref(filtered_.get());
        if (!queued) return false;
    }
    if (!frame) filters_.reset();  // flushed: no more frames go in
    return true;
}

bool VideoDecoder::Queue(const AVFrame* frame) {
    std::vector<uint8_t> pixels;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Holds the decoder back while the queue is full, which is at 1 picture before the first
        // Pop and at 6 after it. The lock is released before the scaling, so that the taking side
        // does not wait for that work.
        changed_.wait(lock, [this] { return queue_.size() < (taken_ ? kQueuePictures : 1) || stopping_; });
        if (stopping_) return false;
        if (!spare_.empty()) {
            pixels = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    // Shown at the clip's described size, whatever the frames' own.
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame->width, frame->height,
                                       static_cast<AVPixelFormat>(frame->format), info_.width, info_.height,
                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    // The picture is dropped, yet the answer is true, since false would end the decoding.
    if (!scaler_) return true;
    pixels.resize(static_cast<size_t>(info_.width) * static_cast<size_t>(info_.height) * 4);
    uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {info_.width * 4, 0, 0, 0};
    sws_scale(scaler_.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    if (captions_) captions_->Burn(pixels.data(), info_.width, info_.height, frame->pts);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(Picture{std::move(pixels), static_cast<double>(frame->pts) / AV_TIME_BASE});
    }
    SetEvent(wake_);
    return true;
}

bool VideoDecoder::NextTime(double& time) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    time = queue_.front().time;
    return true;
}

bool VideoDecoder::Pop(Picture& picture) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) return false;
        taken_ = true;
        // The swap leaves the caller's old buffer in the front entry, from where it moves to
        // spare_ for Queue to fill again. A caller that passes an empty picture, as on a first
        // call, adds nothing to spare_.
        std::swap(picture, queue_.front());
        if (!queue_.front().pixels.empty()) spare_.push_back(std::move(queue_.front().pixels));
        queue_.pop_front();
    }
    changed_.notify_all();
    return true;
}

bool VideoDecoder::Finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both are needed: when ended_ is set, up to 6 pictures can still be waiting.
    return ended_ && queue_.empty();
}

}  // namespace player
