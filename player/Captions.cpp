/*
 * Turns bitmap subtitles into 32-bit colour rectangles and blends them into pictures by time.
 * Decode opens the decoder on first use, makes a caption with absolute times from each usable
 * rectangle of a packet, and hands it to Add; Burn drops the captions that have ended and draws
 * those that have begun. The held captions are shared under the mutex, but Decode uses the decoder
 * without it, so calls to Decode must not overlap.
 */
#include "Captions.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace player {
namespace {

struct SubtitleOwner {
    AVSubtitle subtitle{};
    ~SubtitleOwner() { avsubtitle_free(&subtitle); }
};

// A colour of the caption over a picture's pixel (B, G, R, A bytes).
void Blend(uint8_t* pixel, uint32_t colour) {
    const uint32_t alpha = colour >> 24;
    if (alpha == 0) return;
    const uint8_t source[3] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                               static_cast<uint8_t>(colour >> 16)};
    // Weighted by alpha out of 255, with 127 added to round to nearest: 200 at alpha 128 over 100
    // gives (25600 + 12700 + 127) / 255 = 150. The picture's own alpha byte is left alone.
    for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>((source[c] * alpha + pixel[c] * (255 - alpha) + 127) / 255);
}

}  // namespace

Captions::Captions(std::string palette, bool forcedOnly, int64_t origin)
    : palette_(std::move(palette)), forcedOnly_(forcedOnly), origin_(origin) {}

bool Captions::OpenDecoder(const AVStream* stream) {
    if (codec_ || failed_) return static_cast<bool>(codec_);
    // Set before the attempt and cleared only on success, so that after an early return later
    // packets do not try again.
    failed_ = true;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    CodecContextPtr context(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return false;
    // FFmpeg needs this to turn the packet's time into microseconds; without it the subtitle has
    // no time and Decode drops it.
    context->pkt_timebase = stream->time_base;
    AVDictionary* options = nullptr;
    if (!palette_.empty()) av_dict_set(&options, "palette", palette_.c_str(), 0);
    if (forcedOnly_) av_dict_set(&options, "forced_subs_only", "1", 0);
    const int opened = avcodec_open2(context.get(), codec, &options);
    av_dict_free(&options);
    if (opened < 0) return false;
    codec_ = std::move(context);
    failed_ = false;
    return true;
}

void Captions::Decode(const AVStream* stream, AVPacket* packet) {
    if (!OpenDecoder(stream)) return;
    SubtitleOwner owner;
    AVSubtitle& subtitle = owner.subtitle;
    int got = 0;
    if (avcodec_decode_subtitle2(codec_.get(), &subtitle, &got, packet) < 0 || !got) return;
    if (subtitle.pts == AV_NOPTS_VALUE) return;
    // The decoder gives its times from the packet's, in microseconds.
    const int64_t at = subtitle.pts - origin_;
    for (unsigned r = 0; r < subtitle.num_rects; ++r) {
        const AVSubtitleRect* rect = subtitle.rects[r];
        if (rect->type != SUBTITLE_BITMAP || rect->w <= 0 || rect->h <= 0 || !rect->data[0] || !rect->data[1]) continue;
        Caption caption;
        caption.start = at + static_cast<int64_t>(subtitle.start_display_time) * 1000;
        // Display times are milliseconds from the subtitle's own time: 500 on top of 2,000,000
        // gives 2,500,000. An end that is not after the start counts as none, and the caption
        // stays open.
        if (subtitle.end_display_time > subtitle.start_display_time)
            caption.end = at + static_cast<int64_t>(subtitle.end_display_time) * 1000;
        caption.x = rect->x;
        caption.y = rect->y;
        caption.width = rect->w;
        caption.height = rect->h;
        uint32_t colours[256];
        std::memcpy(colours, rect->data[1], sizeof(uint32_t) * static_cast<size_t>(std::clamp(rect->nb_colors, 0, 256)));
        caption.colours.resize(static_cast<size_t>(rect->w) * static_cast<size_t>(rect->h));
        for (int y = 0; y < rect->h; ++y) {
            const uint8_t* row = rect->data[0] + static_cast<ptrdiff_t>(y) * rect->linesize[0];
            for (int x = 0; x < rect->w; ++x) {
                const uint8_t index = row[x];
                // An index past the colours given becomes transparent, which also keeps the
                // unfilled part of the table from being read.
                caption.colours[static_cast<size_t>(y) * static_cast<size_t>(rect->w) + static_cast<size_t>(x)] =
                    index < rect->nb_colors ? colours[index] : 0;
            }
        }
        Add(std::move(caption));
    }
}

void Captions::Add(Caption caption) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A caption without an end of its own ends where the next one starts.
    for (Caption& held : held_) {
        // Strictly earlier starts only: rectangles of one subtitle share a start and must not end
        // each other.
        if (held.end == INT64_MAX && held.start < caption.start) held.end = caption.start;
    }
    held_.push_back(std::move(caption));
}

void Captions::Burn(uint8_t* pixels, int width, int height, int64_t time) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.erase(std::remove_if(held_.begin(), held_.end(), [time](const Caption& c) { return c.end <= time; }),
                held_.end());
    for (const Caption& caption : held_) {
        if (caption.start > time) continue;
        // Drawn where the disc places it, whatever of it lies on the picture.
        const int left = std::max(caption.x, 0), right = std::min(caption.x + caption.width, width);
        const int top = std::max(caption.y, 0), bottom = std::min(caption.y + caption.height, height);
        for (int y = top; y < bottom; ++y) {
            // Skips what lies off the picture's top and left: a caption at x = -10 is read from
            // its column 10 and drawn from column 0.
            const uint32_t* from = caption.colours.data() +
                                   static_cast<size_t>(y - caption.y) * static_cast<size_t>(caption.width) +
                                   static_cast<size_t>(left - caption.x);
            uint8_t* to = pixels + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(left)) * 4;
            for (int x = left; x < right; ++x, ++from, to += 4) Blend(to, *from);
        }
    }
}

}  // namespace player
