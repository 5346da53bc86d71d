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

// What to play: a clip file, or a title of a disc when `title` is set.
struct PlaySource {
    std::wstring clip;
    TitleOpener title;
};

class MediaInput {
public:
    MediaInput();
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // Opens the source and reads its start to learn its streams; chooses
    // the first picture stream and the sound track of that program stream
    // id (below 0: the converter's choice). Gives up when `stop` is set.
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

    // Reads the next packet of the picture or of the sound stream; the rest
    // are skipped. False at the end of the source or on a read error.
    bool ReadPacket(AVPacket* packet);

private:
    class BlockReader;

    std::unique_ptr<BlockReader> reader_;  // a title's bytes, read by the demuxer
    FormatContextPtr context_;
    AVStream* picture_ = nullptr;
    AVStream* sound_ = nullptr;
    int64_t origin_ = 0;
    ClipInfo info_;
    TimestampMender mender_;
};

}  // namespace player
