// The size of a constant-quality file told from a short encode of the
// source's samples into the converter's null output: their bytes per
// second of picture, over the source's length.
#pragma once

#include <cstdint>
#include <string>

struct SampleEncode {
    uint64_t bytes = 0;    // what the encode made of all its streams
    uint64_t frames = 0;   // the pictures it encoded
    double frameRate = 0;  // of its output's picture

    double Seconds() const { return frameRate > 0 ? static_cast<double>(frames) / frameRate : 0; }
};

// The encode as the converter's text tells it: the sizes of its last
// "video:623kB audio:164kB subtitle:0kB other streams:0kB" line (kB of
// 1024 bytes), the frames of its last status ("frame=   75"), and the rate
// of the picture of its first output ("25 fps"). The samples' own times
// jump from one to the next, so their length is counted in pictures.
// False when any is missing or no picture was encoded.
bool ReadSampleEncode(const std::wstring& converterText, SampleEncode& encode);

// The bytes durationSeconds of the source take encoded as its samples
// were; 0 when the encode tells no length.
uint64_t BytesForSeconds(const SampleEncode& encode, double durationSeconds);
