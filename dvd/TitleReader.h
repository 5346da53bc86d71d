// Reading a title's bytes straight from the disc.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DiscTitles.h"
#include "DvdReaderHandles.h"

// Something that hands out a source's bytes block by block, in the order
// the converter reads them: a title's cells, say.
class BlockSource {
public:
    // A block holds at most this many sectors (1 MiB).
    static constexpr uint32_t kBlockSectors = 512;

    enum class Step { Data, End, Failed };

    virtual ~BlockSource() = default;
    // Whether the source could be opened.
    virtual bool IsOpen() const = 0;
    // Reads the next block into buffer (resized to the bytes read). End when
    // everything has been read; Failed when the disc cannot be read at
    // FailedSector().
    virtual Step ReadNext(std::vector<unsigned char>& buffer) = 0;
    virtual uint64_t BytesRead() const = 0;
    // The sector of the title set's VOBs where reading failed.
    virtual uint32_t FailedSector() const = 0;
};

// A source that hands on another's blocks, changed or not: open, read and
// failed where the source it wraps is.
class WrappingSource : public BlockSource {
public:
    explicit WrappingSource(std::unique_ptr<BlockSource> source) : source_(std::move(source)) {}

    bool IsOpen() const override { return source_ && source_->IsOpen(); }
    uint64_t BytesRead() const override { return source_ ? source_->BytesRead() : 0; }
    uint32_t FailedSector() const override { return source_ ? source_->FailedSector() : 0; }

protected:
    // The wrapped source's next block.
    Step ReadWrapped(std::vector<unsigned char>& buffer) { return source_ ? source_->ReadNext(buffer) : Step::Failed; }

private:
    std::unique_ptr<BlockSource> source_;
};

// Reads the title's cells in play order from the title set's VOB files,
// across the boundaries between them, in blocks of up to kBlockSectors,
// never past the end of a cell.
class TitleReader : public BlockSource {
public:
    TitleReader(const std::wstring& discRoot, const DiscTitle& title);

    // Whether the disc and the title set's VOB files could be opened.
    bool IsOpen() const override { return static_cast<bool>(file_); }
    Step ReadNext(std::vector<unsigned char>& buffer) override;
    uint64_t BytesRead() const override { return bytesRead_; }
    uint32_t FailedSector() const override { return failedSector_; }

private:
    DvdReader disc_;
    DvdFile file_;
    std::vector<TitleCell> cells_;
    size_t cellIndex_ = 0;
    uint32_t nextSector_ = 0;
    uint64_t bytesRead_ = 0;
    uint32_t failedSector_ = 0;
};
