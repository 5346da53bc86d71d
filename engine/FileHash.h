// SHA-256 of byte blocks and of whole files, for the tool check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void Add(const void* data, size_t size);
    Sha256Digest Finish();

private:
    void Block(const uint8_t* block);

    uint32_t state_[8];
    uint8_t pending_[64];
    size_t pendingSize_ = 0;
    uint64_t totalBytes_ = 0;
};

// The digest and size of a whole file; false when it cannot be read.
bool HashFile(const std::wstring& path, Sha256Digest& digest, uint64_t& size);
