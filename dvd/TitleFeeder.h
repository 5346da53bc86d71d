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
#include "VideoSpan.h"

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
    // The seconds of video in what was written, measured from its
    // presentation times; 0 when it held none.
    double fedSeconds = 0;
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
// by the constructor: opens the source, reads its blocks and writes them
// (their time stamps mended by a TimeStampGuard),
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
    // Stops the feed and waits for its thread at most kLetGoMs.
    ~TitleFeeder();
    TitleFeeder(const TitleFeeder&) = delete;
    TitleFeeder& operator=(const TitleFeeder&) = delete;

    // Asks the feed to end; returns at once. A write that waits for the
    // reading side is given up at once on the write end of CreateFeedPipe;
    // on an ordinary anonymous pipe only when the reading side takes the
    // data or goes away.
    void Stop();
    // Whether the feed has ended (and the write end is closed).
    bool Done() const;
    // Waits for the feed to end, however long that takes.
    void Wait();
    // How the feed ended; meaningful once Done().
    const FeedOutcome& Outcome() const;
    uint64_t BytesWritten() const;

    // How long the destructor waits for a stopped feed's thread.
    static constexpr DWORD kLetGoMs = 300;
    // Waits, at most limitMs, for the threads of feeds that were let go
    // while a read held them to end; true when none is left. For the end of
    // the program, so that a disc is let go properly where it can be.
    static bool WaitForLetGo(DWORD limitMs);

private:
    // What the feed's thread works with. The feeder and the thread each
    // hold it, and the last to let go of it ends it, so that it outlives a
    // feeder that let its thread go.
    struct State;
    struct LetGoOfState {
        void operator()(State* state) const;
    };
    using StateHold = std::unique_ptr<State, LetGoOfState>;
    static DWORD WINAPI ThreadStart(void* state);

    StateHold state_;
    OwnedHandle thread_;
};
