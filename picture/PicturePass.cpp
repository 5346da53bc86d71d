#include "PicturePass.h"

#include <utility>

PictureAnalysisPass::PictureAnalysisPass(BlockSourceOpener samples) : samples_(std::move(samples)) {}

OwnedHandle PictureAnalysisPass::Start() {
    feeder_.reset();
    OwnedHandle readEnd, writeEnd;
    if (!samples_ || !CreateFeedPipe(readEnd, writeEnd)) return OwnedHandle();
    // The samples are no title of their own: a read that fails ends the
    // analysis early, and nothing is told of it.
    feeder_ = std::make_unique<TitleFeeder>(samples_, DiscTitle(), std::move(writeEnd));
    return readEnd;
}

void PictureAnalysisPass::Stop() {
    if (feeder_) feeder_->Stop();
}
