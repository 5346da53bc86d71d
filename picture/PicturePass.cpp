#include "PicturePass.h"

#include <mutex>
#include <utility>

class PictureAnalysisPass::FlagTally {
public:
    // On the feed's thread; Flags() waits for a block being read.
    void Feed(const std::vector<unsigned char>& block) {
        const std::lock_guard<std::mutex> hold(mutex_);
        reader_.FeedPacks(block.data(), block.size());
    }
    picture::CodedFlags Flags() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return reader_.Flags();
    }

private:
    mutable std::mutex mutex_;
    picture::CodedFlagReader reader_;
};

namespace {

// The samples as they are handed to the feed, their flags counted.
class CountedSamples : public BlockSource {
public:
    CountedSamples(std::unique_ptr<BlockSource> source, std::shared_ptr<PictureAnalysisPass::FlagTally> flags)
        : source_(std::move(source)), flags_(std::move(flags)) {}

    bool IsOpen() const override { return source_ && source_->IsOpen(); }
    Step ReadNext(std::vector<unsigned char>& buffer) override {
        const Step step = source_->ReadNext(buffer);
        if (step == Step::Data) flags_->Feed(buffer);
        return step;
    }
    uint64_t BytesRead() const override { return source_->BytesRead(); }
    uint32_t FailedSector() const override { return source_->FailedSector(); }

private:
    std::unique_ptr<BlockSource> source_;
    std::shared_ptr<PictureAnalysisPass::FlagTally> flags_;
};

}  // namespace

PictureAnalysisPass::PictureAnalysisPass(BlockSourceOpener samples)
    : samples_(std::move(samples)), flags_(std::make_shared<FlagTally>()) {}

PictureAnalysisPass::~PictureAnalysisPass() = default;

OwnedHandle PictureAnalysisPass::Start() {
    feeder_.reset();
    OwnedHandle readEnd, writeEnd;
    if (!samples_ || !CreateFeedPipe(readEnd, writeEnd)) return OwnedHandle();
    flags_ = std::make_shared<FlagTally>();
    // The samples are no title of their own: a read that fails ends the
    // analysis early, and nothing is told of it.
    BlockSourceOpener counted = [open = samples_, flags = flags_]() -> std::unique_ptr<BlockSource> {
        std::unique_ptr<BlockSource> source = open();
        if (!source) return nullptr;
        return std::make_unique<CountedSamples>(std::move(source), flags);
    };
    feeder_ = std::make_unique<TitleFeeder>(std::move(counted), DiscTitle(), std::move(writeEnd));
    return readEnd;
}

void PictureAnalysisPass::Stop() {
    if (feeder_) feeder_->Stop();
}

picture::PictureDecision PictureAnalysisPass::Decision() const {
    return picture::Decide(reader_.Report(), flags_->Flags());
}
