// Reading a title's bytes straight from the disc, and feeding them to the
// converter's standard input from a thread of their own.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "DiscTitles.h"
#include "DvdReaderHandles.h"
#include "Handle.h"

// Reads the title's cells in play order from the title set's VOB files,
// across the boundaries between them, in blocks of up to kBlockSectors.
class TitleReader {
public:
    static constexpr uint32_t kBlockSectors = 512;  // 1 MiB

    enum class Step { Data, End, Failed };

    TitleReader(const std::wstring& discRoot, const DiscTitle& title);

    // Whether the disc and the title set's VOB files could be opened.
    bool IsOpen() const { return static_cast<bool>(file_); }

    // Reads the next block into buffer (resized to the bytes read), never
    // past the end of the current cell. End when every cell has been read;
    // Failed when the disc cannot be read at FailedSector().
    Step ReadNext(std::vector<unsigned char>& buffer);

    uint64_t BytesRead() const { return bytesRead_; }
    // The sector of the title set's VOBs where reading failed.
    uint32_t FailedSector() const { return failedSector_; }

private:
    DvdReader disc_;
    DvdFile file_;
    std::vector<TitleCell> cells_;
    size_t cellIndex_ = 0;
    uint32_t nextSector_ = 0;
    uint64_t bytesRead_ = 0;
    uint32_t failedSector_ = 0;
};

// How a feed ended.
struct FeedOutcome {
    enum class Kind {
        Finished,    // every byte of the title was written
        Stopped,     // Stop() was called
        PipeClosed,  // the reading side went away (the converter ended)
        OpenFailed,  // the disc or the title set could not be opened
        ReadFailed,  // the disc could not be read mid-title
    };
    Kind kind = Kind::Finished;
    uint64_t bytesWritten = 0;
    uint32_t failedSector = 0;  // for ReadFailed: sector of the title set's VOBs
    double failedSeconds = 0;   // for ReadFailed: about where in the title
};

// The message for a feed that could not read the disc; empty for the
// other outcomes.
std::wstring FeedErrorMessage(const DiscTitle& title, const FeedOutcome& outcome);

// A pipe for a converter's standard input: the read end for the child (the
// launcher hands it a copy), the write end for the feeder, which can then be
// stopped while a write waits for the converter.
bool CreateFeedPipe(OwnedHandle& childReadEnd, OwnedHandle& feederWriteEnd);

// Writes a title into the write end of a pipe from its own thread, started
// by the constructor: opens the disc, reads the cells and writes them, and
// closes the write end when it ends, so the reader sees the end of its
// input. Nothing here waits for the disc or the pipe on the caller's
// thread except the destructor, which stops the feed first.
class TitleFeeder {
public:
    TitleFeeder(std::wstring discRoot, DiscTitle title, OwnedHandle writeEnd);
    ~TitleFeeder();
    TitleFeeder(const TitleFeeder&) = delete;
    TitleFeeder& operator=(const TitleFeeder&) = delete;

    // Asks the feed to end; returns at once. A write that waits for the
    // reading side is given up at once on the write end of CreateFeedPipe;
    // on an ordinary anonymous pipe only when the reading side takes the
    // data or goes away.
    void Stop();
    // Whether the feed has ended (and the write end is closed).
    bool Done() const { return done_.load(); }
    // Waits for the feed to end.
    void Wait();
    // How the feed ended; meaningful once Done().
    const FeedOutcome& Outcome() const { return outcome_; }
    uint64_t BytesWritten() const { return bytesWritten_.load(); }

private:
    static DWORD WINAPI ThreadStart(void* feeder);
    void Run();
    FeedOutcome Feed();
    // Writes all of data; false when stopped or the pipe broke (kind set).
    bool WriteAll(const unsigned char* data, size_t size, FeedOutcome::Kind& kind);

    std::wstring discRoot_;
    DiscTitle title_;
    OwnedHandle writeEnd_;
    OwnedHandle stopEvent_;
    OwnedHandle ioEvent_;
    FeedOutcome outcome_;
    std::atomic<uint64_t> bytesWritten_{0};
    std::atomic<bool> done_{false};
    OwnedHandle thread_;
};
