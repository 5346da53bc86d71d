// The zlib stream format and the checksums PNG files use, small enough to
// keep a general-purpose compression library out of the program: all the
// logo needs is to unpack one image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Unpacks a zlib stream (header, deflate blocks, Adler-32 trailer) into
// `out`, which must come out exactly `expectedSize` bytes long. False for a
// stream that is damaged, truncated, or of another size.
bool InflateZlib(const uint8_t* data, size_t size, size_t expectedSize, std::vector<uint8_t>& out);

// The CRC-32 of PNG chunks (the polynomial of ISO 3309 / ITU-T V.42).
uint32_t Crc32(const uint8_t* data, size_t size);
