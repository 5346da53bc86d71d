#include "TitleFeeder.h"

#include <cwchar>
#include <utility>

std::wstring FeedErrorMessage(const DiscTitle& title, const FeedOutcome& outcome) {
    if (outcome.kind == FeedOutcome::Kind::OpenFailed) {
        wchar_t text[160];
        std::swprintf(text, 160, L"Cannot open title %d of the disc.", title.number);
        return text;
    }
    if (outcome.kind != FeedOutcome::Kind::ReadFailed) return {};
    const unsigned whole =
        outcome.failedSeconds > 0 && outcome.failedSeconds < 4e9 ? static_cast<unsigned>(outcome.failedSeconds) : 0;
    wchar_t text[256];
    std::swprintf(text, 256,
                  L"Cannot read title %d of the disc at sector %lu (about %u:%02u:%02u into the title). "
                  L"The disc may be scratched or copy-protected.",
                  title.number, static_cast<unsigned long>(outcome.failedSector), whole / 3600, whole / 60 % 60,
                  whole % 60);
    return text;
}

bool CreateFeedPipe(OwnedHandle& childReadEnd, OwnedHandle& feederWriteEnd) {
    static std::atomic<unsigned> serial{0};
    wchar_t name[96];
    std::swprintf(name, 96, L"\\\\.\\pipe\\korvane-feed-%lu-%u", ::GetCurrentProcessId(), serial.fetch_add(1));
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

TitleFeeder::TitleFeeder(std::wstring discRoot, DiscTitle title, OwnedHandle writeEnd)
    : TitleFeeder(
          [discRoot = std::move(discRoot), title]() -> std::unique_ptr<BlockSource> {
              return std::make_unique<TitleReader>(discRoot, title);
          },
          title, std::move(writeEnd)) {}

TitleFeeder::TitleFeeder(BlockSourceOpener open, DiscTitle title, OwnedHandle writeEnd)
    : open_(std::move(open)),
      title_(std::move(title)),
      writeEnd_(std::move(writeEnd)),
      stopEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      ioEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    // A plain system thread: the feed needs nothing of the C++ runtime's.
    thread_.Reset(::CreateThread(nullptr, 0, &TitleFeeder::ThreadStart, this, 0, nullptr));
    if (!thread_) {
        outcome_.kind = FeedOutcome::Kind::OpenFailed;
        writeEnd_.Reset();
        done_.store(true);
    }
}

DWORD WINAPI TitleFeeder::ThreadStart(void* feeder) {
    static_cast<TitleFeeder*>(feeder)->Run();
    return 0;
}

TitleFeeder::~TitleFeeder() {
    Stop();
    Wait();
}

void TitleFeeder::Stop() {
    if (stopEvent_) ::SetEvent(stopEvent_.Get());
}

void TitleFeeder::Wait() {
    if (thread_) {
        ::WaitForSingleObject(thread_.Get(), INFINITE);
        thread_.Reset();
    }
}

void TitleFeeder::Run() {
    outcome_ = Feed();
    outcome_.bytesWritten = bytesWritten_.load();
    writeEnd_.Reset();
    done_.store(true);
}

FeedOutcome TitleFeeder::Feed() {
    FeedOutcome outcome;
    auto stopped = [this] { return ::WaitForSingleObject(stopEvent_.Get(), 0) == WAIT_OBJECT_0; };
    if (!stopEvent_ || !ioEvent_ || !writeEnd_) {
        outcome.kind = FeedOutcome::Kind::OpenFailed;
        return outcome;
    }
    const std::unique_ptr<BlockSource> source = open_ ? open_() : nullptr;
    if (!source || !source->IsOpen()) {
        outcome.kind = FeedOutcome::Kind::OpenFailed;
        return outcome;
    }
    BlockSource& reader = *source;
    std::vector<unsigned char> block;
    for (;;) {
        if (stopped()) {
            outcome.kind = FeedOutcome::Kind::Stopped;
            return outcome;
        }
        const BlockSource::Step step = reader.ReadNext(block);
        if (step == BlockSource::Step::End) return outcome;
        if (step == BlockSource::Step::Failed) {
            outcome.kind = FeedOutcome::Kind::ReadFailed;
            outcome.failedSector = reader.FailedSector();
            outcome.failedSeconds = TitleSecondsAt(title_, reader.BytesRead());
            return outcome;
        }
        if (!WriteAll(block.data(), block.size(), outcome.kind)) return outcome;
    }
}

bool TitleFeeder::WriteAll(const unsigned char* data, size_t size, FeedOutcome::Kind& kind) {
    while (size > 0) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = ioEvent_.Get();
        ::ResetEvent(ioEvent_.Get());
        DWORD written = 0;
        BOOL ok = ::WriteFile(writeEnd_.Get(), data, static_cast<DWORD>(size), &written, &overlapped);
        if (!ok && ::GetLastError() == ERROR_IO_PENDING) {
            // The converter has not taken the last block yet: wait for it or for Stop().
            const HANDLE waits[2] = {ioEvent_.Get(), stopEvent_.Get()};
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                ::CancelIoEx(writeEnd_.Get(), &overlapped);
                ::GetOverlappedResult(writeEnd_.Get(), &overlapped, &written, TRUE);
                kind = FeedOutcome::Kind::Stopped;
                return false;
            }
            ok = ::GetOverlappedResult(writeEnd_.Get(), &overlapped, &written, FALSE);
        }
        if (!ok || written == 0) {
            kind = FeedOutcome::Kind::PipeClosed;
            return false;
        }
        data += written;
        size -= written;
        bytesWritten_.fetch_add(written);
    }
    return true;
}
