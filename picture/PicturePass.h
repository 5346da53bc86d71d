// The analysis pass's plumbing: samples of the source fed to the
// converter's standard input from a thread of their own, their video's
// flags counted on the way (CodedFlags.h), and the converter's report read
// as it comes (PictureAnalysis.h decides).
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
    ~PictureAnalysisPass();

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
    // The decision from what the converter printed and the flags of the
    // samples fed so far.
    picture::PictureDecision Decision() const;

    // The flags counted on the feed's thread; shared with it, as the
    // thread may outlive the pass.
    class FlagTally;

private:
    BlockSourceOpener samples_;
    std::shared_ptr<FlagTally> flags_;
    std::unique_ptr<TitleFeeder> feeder_;
    picture::AnalysisReader reader_;
};
