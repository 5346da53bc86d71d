#include "TitleReader.h"

TitleReader::TitleReader(const std::wstring& discRoot, const DiscTitle& title) : cells_(title.cells) {
    disc_ = OpenDvd(discRoot);
    if (disc_) file_.reset(DVDOpenFile(disc_.get(), title.titleSet, DVD_READ_TITLE_VOBS));
    if (!cells_.empty()) nextSector_ = cells_.front().firstSector;
}

TitleReader::Step TitleReader::ReadNext(std::vector<unsigned char>& buffer) {
    if (!file_) {
        failedSector_ = nextSector_;
        return Step::Failed;
    }
    if (cellIndex_ >= cells_.size()) {
        buffer.clear();
        return Step::End;
    }
    const TitleCell& cell = cells_[cellIndex_];
    const uint64_t left = static_cast<uint64_t>(cell.lastSector) - nextSector_ + 1;
    const uint32_t count = left < kBlockSectors ? static_cast<uint32_t>(left) : kBlockSectors;
    buffer.resize(static_cast<size_t>(count) * kDvdSectorBytes);
    // The library takes the offset as an int: sectors past that lie beyond any real disc.
    const ssize_t got = nextSector_ > 0x7FFFFFFFu ? -1 : DVDReadBlocks(file_.get(), static_cast<int>(nextSector_), count, buffer.data());
    if (got <= 0) {
        buffer.clear();
        failedSector_ = nextSector_;
        return Step::Failed;
    }
    // A short read hands over what came; the next call fails where it stopped.
    const uint32_t read = static_cast<uint32_t>(got) < count ? static_cast<uint32_t>(got) : count;
    buffer.resize(static_cast<size_t>(read) * kDvdSectorBytes);
    bytesRead_ += buffer.size();
    nextSector_ += read;
    if (read == left) {
        ++cellIndex_;
        if (cellIndex_ < cells_.size()) nextSector_ = cells_[cellIndex_].firstSector;
    }
    return Step::Data;
}
