// Feeding a source's bytes to the converter's standard input from a thread
// of their own.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "DiscTitles.h"
#include "Handle.h"
#include "TitleReader.h"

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

// Opens the source of a feed; called on the feed's own thread, so that a
// slow disc never holds the caller.
using BlockSourceOpener = std::function<std::unique_ptr<BlockSource>()>;

// Writes a title into the write end of a pipe from its own thread, started
// by the constructor: opens the source, reads its blocks and writes them,
// and closes the write end when it ends, so the reader sees the end of its
// input. Nothing here waits for the disc or the pipe on the caller's
// thread except the destructor, which stops the feed first.
class TitleFeeder {
public:
    // Feeds the title's cells as TitleReader reads them.
    TitleFeeder(std::wstring discRoot, DiscTitle title, OwnedHandle writeEnd);
    // Feeds what the opener's source hands out; the title names what is fed
    // in messages and tells where in it a read failed.
    TitleFeeder(BlockSourceOpener open, DiscTitle title, OwnedHandle writeEnd);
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

    BlockSourceOpener open_;
    DiscTitle title_;
    OwnedHandle writeEnd_;
    OwnedHandle stopEvent_;
    OwnedHandle ioEvent_;
    FeedOutcome outcome_;
    std::atomic<uint64_t> bytesWritten_{0};
    std::atomic<bool> done_{false};
    OwnedHandle thread_;
};
