#include "Input.h"

#include <utility>

#include "Text.h"

namespace player {
namespace {

// How much of the clip is read to learn its streams: a disc carries every
// sound track in each of its navigation units (at most a second long), and
// the picture's size, shape and rate come with its first sequence header.
// FFmpeg's own default for program streams is seven seconds.
constexpr const char* kAnalyzeMicroseconds = "1000000";
constexpr const char* kProbeBytes = "4000000";

constexpr int kIoBufferBytes = 64 * 1024;

int Interrupted(void* stop) { return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0; }

}  // namespace

// A title's bytes for the demuxer, as its source hands them out, through a
// reader of FFmpeg's own kind. Reads forward only, as the converter reads a
// title from its standard input; the end of the title, or a block the disc
// cannot give, ends the input.
class MediaInput::BlockReader {
public:
    BlockReader(std::unique_ptr<BlockSource> source, const std::atomic<bool>& stop)
        : source_(std::move(source)), stop_(stop) {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
        if (!buffer) return;
        io_.reset(avio_alloc_context(buffer, kIoBufferBytes, 0, this, &BlockReader::Read, nullptr, nullptr));
        if (!io_) av_free(buffer);
    }

    AVIOContext* Io() const { return io_.get(); }

private:
    static int Read(void* opaque, uint8_t* data, int size) {
        auto* self = static_cast<BlockReader*>(opaque);
        while (self->at_ == self->block_.size()) {
            if (self->stop_) return AVERROR_EXIT;
            if (self->ended_ || self->source_->ReadNext(self->block_) != BlockSource::Step::Data) {
                self->ended_ = true;
                self->block_.clear();
                self->at_ = 0;
                return AVERROR_EOF;
            }
            self->at_ = 0;
        }
        const size_t count = std::min(static_cast<size_t>(size), self->block_.size() - self->at_);
        std::copy_n(self->block_.data() + self->at_, count, data);
        self->at_ += count;
        return static_cast<int>(count);
    }

    std::unique_ptr<BlockSource> source_;
    const std::atomic<bool>& stop_;
    std::vector<unsigned char> block_;
    size_t at_ = 0;
    bool ended_ = false;
    IoContextPtr io_;
};

MediaInput::MediaInput() = default;
MediaInput::~MediaInput() = default;

bool MediaInput::Open(const PlaySource& source, int soundStreamId, const std::atomic<bool>& stop,
                      std::wstring& reason) {
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        reason = L"there is not enough memory";
        return false;
    }
    context->interrupt_callback.callback = &Interrupted;
    context->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(&stop);
    const AVInputFormat* format = nullptr;
    std::string path;
    if (source.title) {
        std::unique_ptr<BlockSource> blocks = source.title();
        if (!blocks || !blocks->IsOpen()) {
            avformat_free_context(context);
            reason = L"the disc's video files cannot be opened";
            return false;
        }
        reader_ = std::make_unique<BlockReader>(std::move(blocks), stop);
        context->pb = reader_->Io();
        format = av_find_input_format("mpeg");
    } else {
        path = ToUtf8(source.clip);
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "analyzeduration", kAnalyzeMicroseconds, 0);
    av_dict_set(&options, "probesize", kProbeBytes, 0);
    int result = avformat_open_input(&context, path.c_str(), format, &options);
    av_dict_free(&options);
    if (result < 0) {  // the context is freed
        reason = FromUtf8(MediaErrorText(result));
        return false;
    }
    context_.reset(context);
    result = avformat_find_stream_info(context, nullptr);
    if (result < 0) {
        reason = FromUtf8(MediaErrorText(result));
        return false;
    }

    std::vector<SoundTrack> tracks;
    std::vector<AVStream*> soundStreams;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && !picture_ && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            picture_ = stream;
        } else if (type == AVMEDIA_TYPE_SUBTITLE && stream->id == source.captionStreamId && !captions_) {
            captions_ = stream;
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            tracks.push_back({stream->id, stream->codecpar->ch_layout.nb_channels});
            soundStreams.push_back(stream);
        }
    }
    if (!picture_) {
        reason = L"it has no video stream";
        return false;
    }
    const int track = ChooseSoundTrack(tracks, soundStreamId);
    if (track >= 0) sound_ = soundStreams[static_cast<size_t>(track)];
    captionStreamId_ = source.captionStreamId;
    // The demuxer hands out only what is played.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream != picture_ && stream != sound_ && stream != captions_) stream->discard = AVDISCARD_ALL;
    }

    origin_ = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    const AVCodecParameters* picture = picture_->codecpar;
    info_.width = picture->width;
    info_.height = picture->height;
    const AVRational shape = av_guess_sample_aspect_ratio(context, picture_, nullptr);
    info_.aspect = DisplayAspect(picture->width, picture->height, Reduced(shape.num, shape.den));
    const AVRational rate = av_guess_frame_rate(context, picture_, nullptr);
    info_.rate = Reduced(rate.num, rate.den);
    if (!info_.rate.Valid()) info_.rate = {25, 1};
    info_.hasAudio = !tracks.empty();
    info_.durationSeconds = context->duration > 0 ? static_cast<double>(context->duration) / AV_TIME_BASE : 0;
    if (info_.width <= 0 || info_.height <= 0) {
        reason = L"its pictures could not be decoded";
        return false;
    }
    return true;
}

PacketKind MediaInput::ReadPacket(AVPacket* packet) {
    for (;;) {
        if (av_read_frame(context_.get(), packet) < 0) return PacketKind::End;
        AVStream* stream = packet->stream_index >= 0 && static_cast<unsigned>(packet->stream_index) < context_->nb_streams
                               ? context_->streams[packet->stream_index]
                               : nullptr;
        // The caption stream often shows up late: a disc's first caption
        // may come minutes in.
        if (stream && !captions_ && stream->id == captionStreamId_ &&
            stream->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            captions_ = stream;
        }
        if (!stream || (stream != picture_ && stream != sound_ && stream != captions_)) {
            // A stream that showed up late.
            if (stream) stream->discard = AVDISCARD_ALL;
            av_packet_unref(packet);
            continue;
        }
        if (packet->dts != AV_NOPTS_VALUE) {
            // Captions come seconds or minutes apart: they take the offset
            // the picture and sound have made, and make none of their own.
            const int mended = stream == picture_ ? 0 : stream == sound_ ? 1 : -1;
            const long long offset =
                mender_.Mend(mended, av_rescale_q(packet->dts, stream->time_base, AV_TIME_BASE_Q),
                             av_rescale_q(packet->duration, stream->time_base, AV_TIME_BASE_Q));
            if (offset != 0) {
                const int64_t moved = av_rescale_q(offset, AV_TIME_BASE_Q, stream->time_base);
                packet->dts += moved;
                if (packet->pts != AV_NOPTS_VALUE) packet->pts += moved;
            }
        }
        return stream == picture_ ? PacketKind::Picture : stream == sound_ ? PacketKind::Sound : PacketKind::Caption;
    }
}

}  // namespace player
