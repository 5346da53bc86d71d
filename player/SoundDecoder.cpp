/*
 * Turns a sound stream's packets into PCM bytes that the caller pulls. Read hands out bytes from
 * pending_ and, when they are used up, calls DecodeMore, which takes packets, decodes them and
 * sends the frames through Filter, which appends to pending_. Nothing here locks, so calls to Read
 * have to come from one thread at a time. Once ended_ is set no more packets are taken: Read gives
 * what is left, then 0.
 */
#include "SoundDecoder.h"

#include <algorithm>

#include "PlayerRoutines.h"

namespace player {

SoundDecoder::SoundDecoder(const AVStream* stream, int64_t origin, PacketQueues& packets)
    : packets_(packets),
      origin_(origin),
      timeBase_(stream->time_base),
      packet_(av_packet_alloc()),
      decoded_(av_frame_alloc()),
      filtered_(av_frame_alloc()) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    codec_.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (codec_ && avcodec_parameters_to_context(codec_.get(), stream->codecpar) >= 0) {
        codec_->pkt_timebase = stream->time_base;
        if (avcodec_open2(codec_.get(), codec, nullptr) < 0) codec_.reset();
    } else {
        codec_.reset();
    }
    if (codec_ && packet_ && decoded_ && filtered_) {
        packets_.Use(PacketQueues::kSound);
    } else {
        // Without a decoder the sound is over from the start: Read gives 0 on its first call and
        // codec_ is not touched.
        ended_ = true;
    }
}

SoundDecoder::~SoundDecoder() { av_channel_layout_uninit(&filterLayout_); }

// Asked for 4096 bytes with 1000 pending, it copies 1000, decodes on and copies up to 3096 more. A
// count below size therefore means that the sound has ended or was stopped.
size_t SoundDecoder::Read(uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        if (pendingAt_ == pending_.size()) {
            pending_.clear();
            pendingAt_ = 0;
            if (!DecodeMore()) break;
            continue;
        }
        const size_t count = std::min(size - done, pending_.size() - pendingAt_);
        std::copy_n(pending_.data() + pendingAt_, count, data + done);
        pendingAt_ += count;
        done += count;
    }
    return done;
}

bool SoundDecoder::DecodeMore() {
    while (!ended_ && pending_.empty()) {
        const PacketQueues::Got got = packets_.Take(PacketQueues::kSound, packet_.get());
        if (got == PacketQueues::Got::Stopped) {
            ended_ = true;
            return false;
        }
        // A packet the decoder cannot decode is passed over.
        avcodec_send_packet(codec_.get(), got == PacketQueues::Got::Packet ? packet_.get() : nullptr);
        av_packet_unref(packet_.get());
        while (avcodec_receive_frame(codec_.get(), decoded_.get()) >= 0) Filter(decoded_.get());
        if (got == PacketQueues::Got::End) {
            Filter(nullptr);
            ended_ = true;
        }
    }
    // The flush at the end may still have given samples, so this can be true with ended_ set; the
    // next call then returns false.
    return !pending_.empty();
}

bool SoundDecoder::MakeFilters(const AVFrame* frame) {
    av_channel_layout_uninit(&filterLayout_);
    // A missing or invalid layout is replaced by the usual one for its channel count: 2 channels
    // become stereo.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame->ch_layout) == 0) {
        av_channel_layout_default(&filterLayout_, frame->ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&filterLayout_, &frame->ch_layout) < 0) {
        return false;
    }
    char layout[128] = {};
    if (av_channel_layout_describe(&filterLayout_, layout, sizeof(layout)) < 0) return false;
    const char* format = av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
    if (!format || frame->sample_rate <= 0) return false;
    const std::string source = "time_base=1/" + std::to_string(frame->sample_rate) +
                               ":sample_rate=" + std::to_string(frame->sample_rate) + ":sample_fmt=" + format +
                               ":channel_layout=" + layout;
    // A format change midway goes on from the samples given so far.
    filters_ = MakeFilterGraph("abuffer", source, "abuffersink", SoundFilterText(samplesOut_), filterIn_, filterOut_);
    filterRate_ = frame->sample_rate;
    filterFormat_ = frame->format;
    return static_cast<bool>(filters_);
}

void SoundDecoder::Filter(AVFrame* frame) {
    if (frame) {
        // The frame's time on the clip's timeline, in its own samples.
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
            // With a time base of 1/90000, an origin of 400000 and a rate of 48000, a timestamp of
            // 90000 is 1000000 microseconds, 600000 on the timeline, and so sample 28800.
            const int64_t time = av_rescale_q(frame->best_effort_timestamp, timeBase_, AV_TIME_BASE_Q) - origin_;
            frame->pts = av_rescale(time, frame->sample_rate, AV_TIME_BASE);
        } else {
            frame->pts = AV_NOPTS_VALUE;
        }
        if (!filters_ || frame->sample_rate != filterRate_ || frame->format != filterFormat_ ||
            frame->ch_layout.nb_channels != filterLayout_.nb_channels) {
            // The old filters are emptied first, so that the samples they held are counted in
            // samplesOut_ before MakeFilters starts the new ones from that count.
            if (filters_) Filter(nullptr);
            if (!MakeFilters(frame)) {
                filters_.reset();
                av_frame_unref(frame);
                return;  // sound the filters cannot take is passed over
            }
        }
    } else if (!filters_) {
        return;
    }
    if (av_buffersrc_add_frame(filterIn_, frame) < 0) {
        if (frame) av_frame_unref(frame);
        return;
    }
    while (av_buffersink_get_frame(filterOut_, filtered_.get()) >= 0) {
        const size_t bytes = static_cast<size_t>(filtered_->nb_samples) * kAudioBytesPerFrame;
        const uint8_t* samples = filtered_->extended_data[0];
        pending_.insert(pending_.end(), samples, samples + bytes);
        samplesOut_ += filtered_->nb_samples;
        av_frame_unref(filtered_.get());
    }
    // Flushed filters accept no more frames; sound that comes later gets new ones.
    if (!frame) filters_.reset();
}

}  // namespace player
