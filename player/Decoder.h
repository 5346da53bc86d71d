// The decoders: ffmpeg.exe from the player's folder, started hidden with
// its output on pipes, every one of them in a job object so that none
// outlives the player, whether it quits or is killed.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Handle.h"
#include "Launcher.h"
#include "PlayerRoutines.h"

namespace player {

// Starts ffmpeg (a full path) with the command line: without a window, held
// suspended until it is in the job. The decoder comes with the read ends of
// its output pipes: `output` its stdout, `errors` its stderr when asked
// for. When it could not be started, Started() is false and `error` holds
// the system's error code.
ChildProcess StartDecoder(const KillOnCloseJob& job, const std::wstring& ffmpeg, const std::wstring& commandLine,
                          bool wantMessages);

// Reads until `size` bytes have come or the pipe has ended; returns how
// many came.
size_t ReadFull(HANDLE pipe, uint8_t* data, size_t size);

// The video decoder: ffmpeg's description of the clip from its messages,
// and the decoded frames from its output into a short queue, both read on
// worker threads.
class VideoDecoder {
public:
    // Starts ffmpeg on the clip, on a thread of its own: the constructor
    // returns at once. `wake` is set whenever a frame comes or the decoder
    // ends, for the player's loop.
    VideoDecoder(const KillOnCloseJob& job, const std::wstring& ffmpeg, const std::wstring& clip, HANDLE wake);
    // Ends ffmpeg and the worker threads.
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Waits until ffmpeg has described the clip, has failed, or the time is
    // up. Nothing when the clip cannot be played; Failure() says why.
    std::optional<ClipInfo> WaitForDescription(DWORD timeoutMs);
    // ffmpeg has described the clip or has failed.
    bool Described() const;
    // Why the clip cannot be played, from ffmpeg's messages.
    std::wstring Failure() const;

    // Moves the oldest decoded frame into `frame`, keeping the buffer that
    // `frame` had for a later frame. False when no frame is waiting.
    bool Pop(std::vector<uint8_t>& frame);
    bool FrameWaiting() const;
    // ffmpeg has ended and every frame has been taken.
    bool Finished() const;

private:
    static constexpr size_t kQueueFrames = 6;
    static constexpr size_t kMessageLimit = 64 * 1024;

    // Starts ffmpeg; false when it could not be started, which also ends
    // the decoding.
    bool Start(const KillOnCloseJob& job, const std::wstring& ffmpeg, const std::wstring& clip);
    void ReadMessages();
    void ReadFrames();

    HANDLE wake_;
    std::thread messageThread_;
    std::thread frameThread_;

    mutable std::mutex mutex_;
    ChildProcess proc_;  // set once, by the thread that starts it
    std::condition_variable changed_;
    std::string messages_;        // what ffmpeg said, the tail once the description is in
    bool described_ = false;      // the description is complete, or ffmpeg has ended
    std::optional<ClipInfo> info_;
    std::deque<std::vector<uint8_t>> queue_;
    std::vector<std::vector<uint8_t>> spare_;
    bool ended_ = false;
    bool stopping_ = false;
};

}  // namespace player
