// The time stamps of a program stream mended as it is fed to the converter.
// A scratched disc read with errors replaced, or a bad copy, leaves single
// packets whose damaged PES header carries a wild time (32.40 s, then
// 59,653.78 s, then 32.50 s): the converter takes it for the stream's time
// and moves the file's end there. Such a stamp is taken out of its header
// (the converter then times the packet from its neighbours); a jump the
// stream keeps to (a new cell's times, a seamless branch) stays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Handle.h"
#include "TitleReader.h"

// Mends the time stamps of the audio and video packets (MPEG audio,
// MPEG video, AC-3, DTS, LPCM) of the blocks of whole 2048-byte packs it
// is given, each stream on its own. A stamp whose marker bits are not set
// is taken out; so is one that steps from its stream's last time by more
// than kMostStepForward or back by more than kMostStepBack when the
// stream's next stamp comes back near that last time. Whether it comes
// back is seen in the block after: each block is handed out one block
// later, as the next one has been read (or the source has ended).
class TimeStampMender {
public:
    static constexpr int64_t kMostStepForward = 2 * 90000;
    static constexpr int64_t kMostStepBack = 90000;

    // Takes a block; mends what the blocks so far tell of it and of the
    // block held before it.
    void Take(std::vector<unsigned char> block);
    // Whether a block is ready to hand out.
    bool HasReady() const { return readyThere_; }
    // The block ready to hand out (the one held before the last taken).
    std::vector<unsigned char> TakeReady();
    // The source has ended: the held block is ready as it is now.
    void Finish();
    // Stamps taken out so far.
    uint64_t Mended() const { return mended_; }

private:
    struct Stream {
        unsigned id = 0;
        bool known = false;
        int64_t last = 0;  // the last time kept
        // A stamp that stepped away, until the stream's next one tells.
        bool suspect = false;
        int64_t suspectTime = 0;
        bool suspectHeld = false;  // in held_ (else in the block taken last)
        size_t suspectAt = 0;      // its packet's start in that block
    };
    // Reads the stamps of the block just taken.
    void Scan();
    void Stamp(unsigned id, size_t at, int64_t time, bool whole);
    void Clear(bool held, size_t at);
    static void Keep(Stream& stream);
    Stream& StreamOf(unsigned id);

    std::vector<Stream> streams_;
    std::vector<unsigned char> held_;
    std::vector<unsigned char> taken_;
    bool holding_ = false;
    std::vector<unsigned char> ready_;
    bool readyThere_ = false;
    uint64_t mended_ = 0;
};

// A source whose blocks come through a TimeStampMender, one block later.
class TimeStampGuard : public BlockSource {
public:
    explicit TimeStampGuard(std::unique_ptr<BlockSource> source);

    bool IsOpen() const override { return source_ && source_->IsOpen(); }
    Step ReadNext(std::vector<unsigned char>& buffer) override;
    uint64_t BytesRead() const override { return source_ ? source_->BytesRead() : 0; }
    uint32_t FailedSector() const override { return source_ ? source_->FailedSector() : 0; }
    uint64_t Mended() const { return mender_.Mended(); }

private:
    std::unique_ptr<BlockSource> source_;
    TimeStampMender mender_;
    bool ended_ = false;
    Step last_ = Step::End;
};

// A file read block by block from its start (a clip of the disc, fed to the
// converter through the time-stamp guard). Failed where a read fails.
class FileBlockSource : public BlockSource {
public:
    explicit FileBlockSource(const std::wstring& path);

    bool IsOpen() const override { return static_cast<bool>(file_); }
    Step ReadNext(std::vector<unsigned char>& buffer) override;
    uint64_t BytesRead() const override { return bytesRead_; }
    uint32_t FailedSector() const override { return static_cast<uint32_t>(bytesRead_ / kDvdSectorBytes); }

private:
    OwnedHandle file_;
    uint64_t bytesRead_ = 0;
};
