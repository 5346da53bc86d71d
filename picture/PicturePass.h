// The analysis pass's plumbing: samples of the source fed to the
// converter's standard input from a thread of their own, and the
// converter's report read as it comes (PictureAnalysis.h decides).
#pragma once

#include <memory>
#include <string>

#include "Handle.h"
#include "PictureAnalysis.h"
#include "TitleFeeder.h"

class PictureAnalysisPass {
public:
    // samples opens the source of the samples (on the feed's thread).
    explicit PictureAnalysisPass(BlockSourceOpener samples);

    // The converter's command for the pass.
    static std::wstring Command(const std::wstring& appFolder) { return picture::AnalysisCommand(appFolder); }
    // Starts the feed: the read end of its pipe for the converter's
    // standard input; empty when no pipe could be made.
    OwnedHandle Start();
    // Asks the feed to end; returns at once. The feed's thread is waited
    // for only when the pass is destroyed.
    void Stop();
    // What the converter printed.
    void Read(const std::wstring& chunk) { reader_.Read(chunk); }
    picture::PictureDecision Decision() const { return picture::Decide(reader_.Report()); }

private:
    BlockSourceOpener samples_;
    std::unique_ptr<TitleFeeder> feeder_;
    picture::AnalysisReader reader_;
};
