// Opening what the player plays: a clip file, or a title of a disc read
// once, block by block, through the disc reader; the demuxer that reads it,
// the picture and sound streams chosen from it, and its description.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Media.h"
#include "PlayerRoutines.h"
#include "TitleReader.h"

namespace player {

// Opens a title's bytes: on the thread that reads it, so that a slow disc
// never holds the window.
using TitleOpener = std::function<std::unique_ptr<BlockSource>()>;

// What to play: a clip file, or a title of a disc when `title` is set;
// and the captions burned into its picture.
struct PlaySource {
    std::wstring clip;
    TitleOpener title;
    // The subpicture stream whose captions are burned in (its stream id,
    // kSubpictureStreamBase+n; -1: none), the subtitle decoder's palette
    // text for it (the title's colours; empty: the decoder's guess), and
    // whether only its forced captions show.
    int captionStreamId = -1;
    std::string captionPalette{};
    bool forcedCaptionsOnly = false;
};

// What MediaInput::ReadPacket read.
enum class PacketKind { End, Picture, Sound, Caption };

class MediaInput {
public:
    MediaInput();
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // Opens the source and reads its start to learn its streams; chooses
    // the first picture stream, the sound track of that program stream id
    // (below 0: the converter's choice) and the source's caption stream.
    // Gives up when `stop` is set.
    // False, with the reason for the user, when there is nothing to show.
    bool Open(const PlaySource& source, int soundStreamId, const std::atomic<bool>& stop, std::wstring& reason);

    AVFormatContext* Context() const { return context_.get(); }
    AVStream* Picture() const { return picture_; }
    // Null when the clip has no sound, or not the track asked for.
    AVStream* Sound() const { return sound_; }
    // The time the clip's timeline starts at, in microseconds of its
    // timestamps: the earliest of its streams' starts.
    int64_t Origin() const { return origin_; }
    const ClipInfo& Description() const { return info_; }

    // The caption stream; null until its first packet when it showed up
    // too late to be seen at the start, and when the source has none.
    AVStream* CaptionStream() const { return captions_; }

    // Reads the next packet of the picture, the sound or the caption
    // stream; the rest are skipped. End at the end of the source or on a
    // read error.
    PacketKind ReadPacket(AVPacket* packet);

private:
    class BlockReader;

    std::unique_ptr<BlockReader> reader_;  // a title's bytes, read by the demuxer
    FormatContextPtr context_;
    AVStream* picture_ = nullptr;
    AVStream* sound_ = nullptr;
    AVStream* captions_ = nullptr;
    int captionStreamId_ = -1;
    int64_t origin_ = 0;
    ClipInfo info_;
    TimestampMender mender_;
};

}  // namespace player
