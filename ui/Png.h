// PNG decoding for the window's pictures: 8-bit RGB or RGBA, not interlaced.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// Decodes a whole PNG file held in memory. False for a damaged file or one
// of a kind we do not draw (palette, grey, 16-bit, interlaced).
bool DecodePng(const uint8_t* data, size_t size, PngImage& image);

// Blends the picture over a solid colour into a new top-down bitmap.
HBITMAP MakeBitmapOver(const PngImage& image, COLORREF background);
