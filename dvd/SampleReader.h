// Samples of a source for the analysis of its picture: chunks read at
// evenly spaced points of a title's cells or of a clip's file, handed out
// one after another as one program stream, each beginning with the video's
// sequence header so that the decoder starts each one afresh.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DiscTitles.h"
#include "TitleReader.h"

// A run of sectors of a source seen as one sequence of sectors.
struct SectorRun {
    uint64_t first = 0;
    uint64_t sectors = 0;
};

// Where the samples of a source of totalSectors lie: `count` runs of
// `sectors` each, centred at (2i+1)/(2 count) of the source, so that no
// sample starts on the very first frames or ends on the last. A source no
// larger than the samples together is one run, whole.
std::vector<SectorRun> SamplePlan(uint64_t totalSectors, int count, uint32_t sectors);

// In bytes of whole 2048-byte MPEG-2 packs: the index of the first pack
// whose video carries a sequence header; -1 when none does. The video bytes
// before the header in that pack (the end of a picture the sample does not
// hold) are set to zero, which the decoder skips as stuffing.
long FirstSequencePack(unsigned char* packs, size_t bytes);

// Hands out the samples of a source: each run of the plan from the first
// pack that starts a sequence, as many sectors on from there as the plan's
// runs hold. A sample that cannot be read is passed over; reading fails
// only when none could be.
class SampleReader : public BlockSource {
public:
    // The samples a source gets: enough for the decision (twelve points,
    // about a third of a second of a DVD's video each), few enough that
    // their analysis costs little beside the encode.
    static constexpr int kSamples = 12;
    static constexpr uint32_t kSampleSectors = 128;

    SampleReader(uint64_t totalSectors, int samples = kSamples, uint32_t sampleSectors = kSampleSectors);

    Step ReadNext(std::vector<unsigned char>& buffer) override;
    uint64_t BytesRead() const override { return bytesRead_; }
    uint32_t FailedSector() const override { return failedSector_; }

protected:
    // Reads up to count sectors of the source from `first` on into `into`;
    // the bytes read (fewer at the end of a file), 0 when none could be.
    virtual size_t ReadSectors(uint64_t first, uint32_t count, unsigned char* into) = 0;

private:
    uint64_t totalSectors_;
    std::vector<SectorRun> plan_;
    bool sampled_;
    size_t run_ = 0;
    bool inRun_ = false;
    bool seekSequence_ = false;
    uint64_t next_ = 0;
    uint64_t end_ = 0;
    uint64_t bytesRead_ = 0;
    uint32_t failedSector_ = 0;
    bool anyRead_ = false;
};

// The samples of a title's cells, read from the disc at discRoot.
std::unique_ptr<BlockSource> OpenTitleSamples(const std::wstring& discRoot, const DiscTitle& title);

// The samples of a file (a clip of the disc).
std::unique_ptr<BlockSource> OpenFileSamples(const std::wstring& path);
