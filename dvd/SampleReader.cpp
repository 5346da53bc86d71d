/*
 * Reads short runs of sectors spread over a title or a file and hands them out block by block. The
 * constructor lays out the runs, and ReadNext walks through them, keeping its place between calls.
 * It leaves the reading to ReadSectors, which the two derived readers implement by turning a
 * sector number into a place in the title's cells or an offset in the file. When there are several
 * runs, the first block of each is cut to begin at a sequence header if it holds one.
 */
#include "SampleReader.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "DvdReaderHandles.h"
#include "Handle.h"
#include "ProgramStream.h"

namespace {

bool StartCode(const unsigned char* p, unsigned code) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code; }

// A title's cells' sectors (of interleaved ones, the others' units too).
uint64_t SpannedSectors(const DiscTitle& title) {
    uint64_t sectors = 0;
    for (const TitleCell& cell : title.cells) sectors += cell.Sectors();
    return sectors;
}

// A title's cells, one after another, as one sequence of sectors.
class TitleSampleReader : public SampleReader {
public:
    TitleSampleReader(const std::wstring& discRoot, const DiscTitle& title)
        : SampleReader(SpannedSectors(title)), cells_(title.cells) {
        disc_ = OpenDvd(discRoot);
        if (disc_) file_.reset(DVDOpenFile(disc_.get(), title.titleSet, DVD_READ_TITLE_VOBS));
    }

    bool IsOpen() const override { return static_cast<bool>(file_); }

protected:
    // Walks the cells to find the one holding `first`, and goes on into the next when the request
    // crosses a border. With cells of 50 sectors at 100 and 100 sectors at 300, a request for 20
    // from 40 reads 10 at 140, then 10 at 300.
    size_t ReadSectors(uint64_t first, uint32_t count, unsigned char* into) override {
        size_t done = 0;
        uint64_t cellStart = 0;
        for (const TitleCell& cell : cells_) {
            if (count == 0) break;
            const uint64_t cellEnd = cellStart + cell.Sectors();
            if (first < cellEnd) {
                const uint64_t sector = cell.firstSector + (first - cellStart);
                const uint64_t left = cellEnd - first;
                const uint32_t want = left < count ? static_cast<uint32_t>(left) : count;
                // DVDReadBlocks takes the block number as an int, so a larger one ends the read
                // with what has come so far.
                if (sector > 0x7FFFFFFFu) return done;
                const ssize_t got = DVDReadBlocks(file_.get(), static_cast<int>(sector), want, into + done);
                if (got <= 0) return done;
                done += static_cast<size_t>(got) * kDvdSectorBytes;
                // After a short read the next cell's bytes would not join on to these, so it stops
                // here.
                if (static_cast<uint32_t>(got) < want) return done;
                first += want;
                count -= want;
            }
            cellStart = cellEnd;
        }
        return done;
    }

private:
    std::vector<TitleCell> cells_;
    // Declared before file_ so that it is destroyed after it: a DVD file must be closed before its
    // reader.
    DvdReader disc_;
    DvdFile file_;
};

class FileSampleReader : public SampleReader {
public:
    // Rounds up so that a last partial sector counts too: 5000 bytes make 3 sectors, and reading
    // the third gives 904 bytes.
    FileSampleReader(OwnedHandle file, uint64_t bytes)
        : SampleReader((bytes + kDvdSectorBytes - 1) / kDvdSectorBytes), file_(std::move(file)) {}

    bool IsOpen() const override { return static_cast<bool>(file_); }

protected:
    size_t ReadSectors(uint64_t first, uint32_t count, unsigned char* into) override {
        LARGE_INTEGER offset;
        offset.QuadPart = static_cast<LONGLONG>(first * kDvdSectorBytes);
        if (!::SetFilePointerEx(file_.Get(), offset, nullptr, FILE_BEGIN)) return 0;
        DWORD read = 0;
        if (!::ReadFile(file_.Get(), into, count * kDvdSectorBytes, &read, nullptr)) return 0;
        return read;
    }

private:
    OwnedHandle file_;
};

}  // namespace

std::vector<SectorRun> SamplePlan(uint64_t totalSectors, int count, uint32_t sectors) {
    std::vector<SectorRun> plan;
    if (totalSectors == 0 || count <= 0 || sectors == 0) return plan;
    const uint64_t together = static_cast<uint64_t>(count) * sectors;
    if (totalSectors <= together) {
        plan.push_back({0, totalSectors});
        return plan;
    }
    for (int i = 0; i < count; ++i) {
        // The middle of the i-th of count equal parts. For 12000 sectors and 12 runs of 128, the
        // first centre is 500 and its run starts at 436; the last is 11500, starting at 11436.
        const uint64_t centre = totalSectors * (2 * static_cast<uint64_t>(i) + 1) / (2 * static_cast<uint64_t>(count));
        // The subtraction cannot wrap, as the source is larger than all runs together here. For
        // the same reason the planned runs do not overlap.
        const uint64_t first = std::min(centre > sectors / 2 ? centre - sectors / 2 : 0, totalSectors - sectors);
        plan.push_back({first, sectors});
    }
    return plan;
}

long FirstSequencePack(unsigned char* packs, size_t bytes) {
    for (size_t index = 0; (index + 1) * kDvdSectorBytes <= bytes; ++index) {
        unsigned char* pack = packs + index * kDvdSectorBytes;
        bool found = false;
        ps::ForEachPacket(pack, kDvdSectorBytes, [pack, &found](const ps::Packet& packet) {
            // Returning true goes on to the pack's next packet; only a video packet with an MPEG-2
            // header has a payload to search.
            if (packet.streamId < 0xE0 || packet.streamId > 0xEF || !packet.Mpeg2Header()) return true;
            const size_t begin = static_cast<size_t>(packet.start - pack);
            const size_t payload = begin + packet.PayloadOffset();
            const size_t end = begin + packet.available;
            for (size_t at = payload; at + 4 <= end; ++at) {
                if (StartCode(pack + at, 0xB3)) {
                    // Only payload bytes are cleared. The packet's header and length stay as they
                    // were, so the pack can still be walked.
                    std::memset(pack + payload, 0, at - payload);
                    found = true;
                    return false;
                }
            }
            return true;
        });
        if (found) return static_cast<long>(index);
    }
    return -1;
}

// plan_ must be declared before sampled_, which is worked out from it. A plan of one run is handed
// out from its first sector, with no search for a sequence header.
SampleReader::SampleReader(uint64_t totalSectors, int samples, uint32_t sampleSectors)
    : totalSectors_(totalSectors), plan_(SamplePlan(totalSectors, samples, sampleSectors)), sampled_(plan_.size() > 1) {}

BlockSource::Step SampleReader::ReadNext(std::vector<unsigned char>& buffer) {
    for (;;) {
        if (run_ >= plan_.size()) {
            buffer.clear();
            // Failed means that there were runs but none gave a byte; an empty plan simply ends.
            return anyRead_ || plan_.empty() ? Step::End : Step::Failed;
        }
        if (!inRun_) {
            next_ = plan_[run_].first;
            end_ = next_ + plan_[run_].sectors;
            // Set anew for each run and cleared after its first block, so later blocks of the run
            // go out uncut.
            seekSequence_ = sampled_;
            inRun_ = true;
        }
        if (next_ >= end_) {
            ++run_;
            inRun_ = false;
            continue;
        }
        const uint64_t left = end_ - next_;
        const uint32_t count = left < kBlockSectors ? static_cast<uint32_t>(left) : kBlockSectors;
        buffer.resize(static_cast<size_t>(count) * kDvdSectorBytes);
        const size_t got = ReadSectors(next_, count, buffer.data());
        if (got == 0) {
            // This sample is lost; the others may still be read.
            failedSector_ = static_cast<uint32_t>(next_);
            ++run_;
            inRun_ = false;
            continue;
        }
        buffer.resize(got);
        anyRead_ = true;
        bytesRead_ += got;
        const uint64_t sectorsGot = (got + kDvdSectorBytes - 1) / kDvdSectorBytes;
        next_ += sectorsGot;
        // A short read ends the run at what was got, rather than asking again for the rest.
        if (sectorsGot < count) end_ = next_;
        if (seekSequence_) {
            seekSequence_ = false;
            const long pack = FirstSequencePack(buffer.data(), buffer.size());
            if (pack > 0) {
                // The sample starts at the sequence and holds as much as planned.
                buffer.erase(buffer.begin(), buffer.begin() + pack * static_cast<long>(kDvdSectorBytes));
                // Moves the end on by the packs cut off, within the source. A run from 436 to 564
                // whose header lies in pack 5 goes out as 441 to 569, still 128 sectors.
                end_ = std::min(end_ + static_cast<uint64_t>(pack), totalSectors_);
            }
        }
        if (!buffer.empty()) return Step::Data;
    }
}

std::unique_ptr<BlockSource> OpenTitleSamples(const std::wstring& discRoot, const DiscTitle& title) {
    return std::make_unique<TitleSampleReader>(discRoot, title);
}

std::unique_ptr<BlockSource> OpenFileSamples(const std::wstring& path) {
    OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size{};
    // A file whose size cannot be had is treated as one that did not open: IsOpen is false, and
    // the length of 0 gives an empty plan.
    if (file && !::GetFileSizeEx(file.Get(), &size)) file.Reset();
    // std::move only casts here; the handle is taken over inside the constructor, so testing file
    // for the second argument still sees it.
    return std::make_unique<FileSampleReader>(std::move(file), file ? static_cast<uint64_t>(size.QuadPart) : 0);
}
