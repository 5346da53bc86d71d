// A disc that takes its time: a block source whose reads, after the first
// few, wait for a gate the test opens, standing in for a scratched disc
// that spends many seconds on a sector.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "Handle.h"
#include "TitleReader.h"

struct ReadGate {
    OwnedHandle open{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OwnedHandle waiting{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};  // a read waits at the gate
    OwnedHandle sourceGone{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};

    void Open() { ::SetEvent(open.Get()); }
    bool Waiting(DWORD timeoutMs) const { return ::WaitForSingleObject(waiting.Get(), timeoutMs) == WAIT_OBJECT_0; }
    bool SourceGone(DWORD timeoutMs = 0) const {
        return ::WaitForSingleObject(sourceGone.Get(), timeoutMs) == WAIT_OBJECT_0;
    }
};

// Hands out the inner source's blocks; the read after the first
// freeReads waits at the gate first. With no inner source it hands out
// blocks of zeros.
class GatedSource : public BlockSource {
public:
    GatedSource(std::shared_ptr<ReadGate> gate, int freeReads, std::unique_ptr<BlockSource> inner = nullptr)
        : gate_(std::move(gate)), freeReads_(freeReads), inner_(std::move(inner)) {}
    ~GatedSource() override { ::SetEvent(gate_->sourceGone.Get()); }

    bool IsOpen() const override { return !inner_ || inner_->IsOpen(); }
    Step ReadNext(std::vector<unsigned char>& buffer) override {
        if (reads_++ >= freeReads_) {
            ::SetEvent(gate_->waiting.Get());
            ::WaitForSingleObject(gate_->open.Get(), INFINITE);
        }
        if (inner_) return inner_->ReadNext(buffer);
        buffer.assign(kBlockSectors * 2048u, 0);
        bytes_ += buffer.size();
        return Step::Data;
    }
    uint64_t BytesRead() const override { return inner_ ? inner_->BytesRead() : bytes_; }
    uint32_t FailedSector() const override { return inner_ ? inner_->FailedSector() : 0; }

private:
    std::shared_ptr<ReadGate> gate_;
    int freeReads_;
    int reads_ = 0;
    std::unique_ptr<BlockSource> inner_;
    uint64_t bytes_ = 0;
};
