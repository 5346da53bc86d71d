// The decoders and demuxers the player is linked with.
//
// FFmpeg finds its components in lists that name every one its build holds
// (libavcodec's allcodecs.o, libavformat's allformats.o). The converter's
// build holds encoders and muxers too, x264 and LAME among them: linking
// those lists would link all of that into the player, more than doubling
// its size and its start under Wine. The functions below stand in for the
// two objects, over lists of what the player reads: a disc's program
// stream, its picture, sound tracks and subpictures. The linker takes them
// from here (this object comes with the player's own, ahead of the
// libraries) and so never needs the two objects. Should a newer FFmpeg
// reference something else of theirs, the link fails with a duplicate
// symbol rather than quietly linking everything.
//
// The same goes for the one function libavformat takes from the H.264
// decoder, for the H.264 streams the player never plays.
//
// A decoder is declared by its AVCodec: FFmpeg's internal FFCodec begins
// with it.
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>

extern const AVCodec ff_mpeg1video_decoder, ff_mpeg2video_decoder, ff_ac3_decoder, ff_eac3_decoder, ff_dca_decoder,
    ff_pcm_dvd_decoder, ff_mp1_decoder, ff_mp1float_decoder, ff_mp2_decoder, ff_mp2float_decoder, ff_dvdsub_decoder;
extern const AVInputFormat ff_mpegps_demuxer, ff_mpegvideo_demuxer;
}

namespace {

// In FFmpeg's own order, which decides between decoders of one codec.
const AVCodec* const kDecoders[] = {
    &ff_mpeg1video_decoder, &ff_mpeg2video_decoder, &ff_ac3_decoder,     &ff_eac3_decoder,
    &ff_dca_decoder,        &ff_mp1_decoder,        &ff_mp1float_decoder, &ff_mp2_decoder,
    &ff_mp2float_decoder,   &ff_pcm_dvd_decoder,    &ff_dvdsub_decoder,
};

// The program stream's demuxer, and the raw MPEG video one it probes its
// picture streams with.
const AVInputFormat* const kDemuxers[] = {&ff_mpegps_demuxer, &ff_mpegvideo_demuxer};

template <typename T, size_t N>
const T* Iterate(const T* const (&list)[N], void** opaque) {
    const uintptr_t i = reinterpret_cast<uintptr_t>(*opaque);
    if (i >= N) return nullptr;
    *opaque = reinterpret_cast<void*>(i + 1);
    return list[i];
}

// The first decoder of the codec (or of that name) that is not
// experimental, else the first experimental one; none is an encoder.
const AVCodec* FindDecoder(AVCodecID id, const char* name) {
    const AVCodec* experimental = nullptr;
    for (const AVCodec* codec : kDecoders) {
        if (name ? std::strcmp(codec->name, name) != 0 : codec->id != id) continue;
        if (!(codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL)) return codec;
        if (!experimental) experimental = codec;
    }
    return experimental;
}

}  // namespace

extern "C" {

const AVCodec* av_codec_iterate(void** opaque) { return Iterate(kDecoders, opaque); }
const AVCodec* avcodec_find_decoder(AVCodecID id) { return FindDecoder(id, nullptr); }
const AVCodec* avcodec_find_decoder_by_name(const char* name) { return name ? FindDecoder(AV_CODEC_ID_NONE, name) : nullptr; }
const AVCodec* avcodec_find_encoder(AVCodecID) { return nullptr; }
const AVCodec* avcodec_find_encoder_by_name(const char*) { return nullptr; }

const AVInputFormat* av_demuxer_iterate(void** opaque) { return Iterate(kDemuxers, opaque); }
const AVOutputFormat* av_muxer_iterate(void**) { return nullptr; }
void avpriv_register_devices(const AVOutputFormat* const[], const AVInputFormat* const[]) {}

int avpriv_h264_has_num_reorder_frames(AVCodecContext*) { return 0; }

}
