/*
 * Feeds a title's blocks from a source into a pipe on a thread of its own, and keeps how that
 * ended. The constructor starts the thread, whose Run calls Feed, which reads a block, passes it
 * to WriteAll and then measures its video. Feeder and thread share one counted State, so a thread
 * held in a slow read can outlive its feeder. The outcome is filled in as the thread ends, so read
 * it once Done is true or Wait has returned.
 */
#include "TitleFeeder.h"

#include <cwchar>
#include <utility>
#include <vector>

#include "Text.h"
#include "TimeStampGuard.h"

// Empty for an outcome that is neither OpenFailed nor ReadFailed, such as a stopped feed or a
// closed pipe.
std::wstring FeedErrorMessage(const DiscTitle& title, const FeedOutcome& outcome) {
    if (outcome.kind == FeedOutcome::Kind::OpenFailed)
        return Fill("Cannot open title %1 of the disc.", {std::to_wstring(title.number)});
    if (outcome.kind != FeedOutcome::Kind::ReadFailed) return {};
    return Fill(
        "Cannot read title %1 of the disc at sector %2 (about %3 into the title). The disc may be scratched "
        "or copy-protected.",
        {std::to_wstring(title.number), std::to_wstring(outcome.failedSector), ClockText(outcome.failedSeconds, true)});
}

// The process id and a serial keep the names of simultaneous feeds apart. Both arguments stay
// untouched unless both ends open. The read end is opened without security attributes, so it is
// not inheritable as it comes.
bool CreateFeedPipe(OwnedHandle& childReadEnd, OwnedHandle& feederWriteEnd) {
    static std::atomic<unsigned> serial{0};
    wchar_t name[96];
    std::swprintf(name, 96, L"\\\\.\\pipe\\korvane-feed-%lu-%u", ::GetCurrentProcessId(), serial.fetch_add(1));
    // Overlapped, so that WriteAll can wait for a write and for the stop event at once.
    OwnedHandle writeEnd(::CreateNamedPipeW(
        name, PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, BlockSource::kBlockSectors * kDvdSectorBytes, 0, 0,
        nullptr));
    if (!writeEnd) return false;
    OwnedHandle readEnd(::CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!readEnd) return false;
    childReadEnd = std::move(readEnd);
    feederWriteEnd = std::move(writeEnd);
    return true;
}

struct TitleFeeder::State {
    // Both events are manual-reset: a stop, once signalled, stays visible to every later check.
    State(BlockSourceOpener opener, DiscTitle fedTitle, OwnedHandle pipe)
        : open(std::move(opener)),
          title(std::move(fedTitle)),
          writeEnd(std::move(pipe)),
          stopEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          ioEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    void Run();
    FeedOutcome Feed();
    // Writes all of data; false when stopped or the pipe broke (kind set).
    bool WriteAll(const unsigned char* data, size_t size, FeedOutcome::Kind& kind);
    bool Stopped() const { return ::WaitForSingleObject(stopEvent.Get(), 0) == WAIT_OBJECT_0; }

    BlockSourceOpener open;
    DiscTitle title;
    OwnedHandle writeEnd;
    OwnedHandle stopEvent;
    OwnedHandle ioEvent;
    VideoSpanMeter video;
    FeedOutcome outcome;
    std::atomic<uint64_t> bytesWritten{0};
    std::atomic<bool> done{false};
    // Starts at 1 for the feeder's hold; the constructor makes it 2 for the thread, and whoever
    // brings it to 0 deletes the state.
    std::atomic<int> holders{1};
    bool letGo = false;  // its feeder let its thread go
};

namespace {

// The states of feeds let go while a read held their threads, not yet ended.
std::atomic<int> gLetGo{0};

}  // namespace

// fetch_sub gives the count before the drop, so 1 means this was the last hold.
void TitleFeeder::LetGoOfState::operator()(State* state) const {
    if (state->holders.fetch_sub(1) != 1) return;
    if (state->letGo) gLetGo.fetch_sub(1);
    std::default_delete<State>()(state);
}

// The opener runs in Feed, on the feed's thread, so a slow disc does not hold up the constructor.
TitleFeeder::TitleFeeder(std::wstring discRoot, DiscTitle title, OwnedHandle writeEnd)
    : TitleFeeder(
          [discRoot = std::move(discRoot), title]() -> std::unique_ptr<BlockSource> {
              return std::make_unique<TitleReader>(discRoot, title);
          },
          title, std::move(writeEnd)) {}

TitleFeeder::TitleFeeder(BlockSourceOpener open, DiscTitle title, OwnedHandle writeEnd)
    : state_(std::make_unique<State>(std::move(open), std::move(title), std::move(writeEnd)).release()) {
    // A plain system thread: the feed needs nothing of the C++ runtime's. It
    // gets a hold of the state of its own.
    state_->holders.fetch_add(1);
    thread_.Reset(::CreateThread(nullptr, 0, &TitleFeeder::ThreadStart, state_.get(), 0, nullptr));
    // No thread will drop the second hold, so it is given back here. Closing the pipe lets its
    // reader see the end, and done keeps a caller that polls from waiting forever.
    if (!thread_) {
        state_->holders.fetch_sub(1);
        state_->outcome.kind = FeedOutcome::Kind::OpenFailed;
        state_->writeEnd.Reset();
        state_->done.store(true);
    }
}

DWORD WINAPI TitleFeeder::ThreadStart(void* state) {
    // Takes over the hold the constructor counted for the thread, and drops it on return.
    const StateHold hold(static_cast<State*>(state));
    hold->Run();
    return 0;
}

TitleFeeder::~TitleFeeder() {
    Stop();
    if (!thread_) return;
    if (::WaitForSingleObject(thread_.Get(), kLetGoMs) == WAIT_OBJECT_0) return;
    // Held in a read: the thread ends when the read returns, on its hold of
    // the state, and nobody looks at what it did.
    gLetGo.fetch_add(1);
    // Set before state_ drops its hold, which happens after this body. Should the thread end in
    // between, the feeder's own drop is the last one and lowers gLetGo.
    state_->letGo = true;
}

// False when the limit passes with such threads still running; a limit of 0 looks once.
bool TitleFeeder::WaitForLetGo(DWORD limitMs) {
    const ULONGLONG end = ::GetTickCount64() + limitMs;
    while (gLetGo.load() > 0) {
        if (::GetTickCount64() >= end) return false;
        ::Sleep(10);
    }
    return true;
}

// Signals without waiting. A pending pipe write is cancelled, but a read under way runs until it
// returns.
void TitleFeeder::Stop() {
    if (state_->stopEvent) ::SetEvent(state_->stopEvent.Get());
}

bool TitleFeeder::Done() const { return state_->done.load(); }

const FeedOutcome& TitleFeeder::Outcome() const { return state_->outcome; }

uint64_t TitleFeeder::BytesWritten() const { return state_->bytesWritten.load(); }

void TitleFeeder::Wait() {
    if (thread_) {
        ::WaitForSingleObject(thread_.Get(), INFINITE);
        thread_.Reset();
    }
}

// The order matters: the outcome is stored before done, so whoever sees done finds it complete,
// and the pipe is closed by then too.
void TitleFeeder::State::Run() {
    FeedOutcome result = Feed();
    result.bytesWritten = bytesWritten.load();
    result.fedSeconds = video.Seconds();
    outcome = result;
    writeEnd.Reset();
    done.store(true);
}

FeedOutcome TitleFeeder::State::Feed() {
    FeedOutcome result;
    if (!stopEvent || !ioEvent || !writeEnd) {
        result.kind = FeedOutcome::Kind::OpenFailed;
        return result;
    }
    // Every feed's time stamps are mended on the way (TimeStampGuard.h).
    std::unique_ptr<BlockSource> opened = open ? open() : nullptr;
    const std::unique_ptr<BlockSource> source = opened ? std::make_unique<TimeStampGuard>(std::move(opened)) : nullptr;
    // Checked before the source is, so a stop during a slow opening is not reported as a failure
    // to open.
    if (Stopped()) {
        result.kind = FeedOutcome::Kind::Stopped;
        return result;
    }
    if (!source || !source->IsOpen()) {
        result.kind = FeedOutcome::Kind::OpenFailed;
        return result;
    }
    BlockSource& reader = *source;
    std::vector<unsigned char> block;
    for (;;) {
        if (Stopped()) {
            result.kind = FeedOutcome::Kind::Stopped;
            return result;
        }
        const BlockSource::Step step = reader.ReadNext(block);
        // A read that took so long that the feed was stopped meanwhile is
        // dropped.
        if (Stopped()) {
            result.kind = FeedOutcome::Kind::Stopped;
            return result;
        }
        if (step == BlockSource::Step::End) return result;
        // The guard hands out its held block before it reports the failure, so the blocks read
        // before it have already been written.
        if (step == BlockSource::Step::Failed) {
            result.kind = FeedOutcome::Kind::ReadFailed;
            result.failedSector = reader.FailedSector();
            result.failedSeconds = TitleSecondsAt(title, reader.BytesRead());
            return result;
        }
        if (!WriteAll(block.data(), block.size(), result.kind)) return result;
        // Measured after the write, so fedSeconds leaves out a block that was cut short.
        video.Feed(block.data(), block.size());
    }
}

bool TitleFeeder::State::WriteAll(const unsigned char* data, size_t size, FeedOutcome::Kind& kind) {
    while (size > 0) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = ioEvent.Get();
        ::ResetEvent(ioEvent.Get());
        DWORD written = 0;
        BOOL ok = ::WriteFile(writeEnd.Get(), data, static_cast<DWORD>(size), &written, &overlapped);
        if (!ok && ::GetLastError() == ERROR_IO_PENDING) {
            // The converter has not taken the last block yet: wait for it or for Stop().
            const HANDLE waits[2] = {ioEvent.Get(), stopEvent.Get()};
            // If both events are set, the lower index wins and the finished write counts. On a
            // stop, the cancelled write must be waited out, since the system may still use
            // overlapped and data until it completes.
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                ::CancelIoEx(writeEnd.Get(), &overlapped);
                ::GetOverlappedResult(writeEnd.Get(), &overlapped, &written, TRUE);
                kind = FeedOutcome::Kind::Stopped;
                return false;
            }
            ok = ::GetOverlappedResult(writeEnd.Get(), &overlapped, &written, FALSE);
        }
        // A write of nothing also ends the feed, or this loop could spin without progress.
        if (!ok || written == 0) {
            kind = FeedOutcome::Kind::PipeClosed;
            return false;
        }
        // A write may take part of the block: of 65536 bytes with 4096 taken, 61440 go round
        // again.
        data += written;
        size -= written;
        bytesWritten.fetch_add(written);
    }
    return true;
}
