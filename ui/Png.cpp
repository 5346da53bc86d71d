/*
 * Turns a PNG in memory into RGBA pixels, and those into a bitmap for GDI. DecodePng walks the
 * chunks, checks each one's CRC and joins the IDAT bodies, since they form a single zlib stream.
 * InflateZlib unpacks that stream, Unfilter restores the rows in place, and the result is widened
 * to four bytes a pixel. MakeBitmapOver works on the finished image and mixes its alpha into a
 * solid colour.
 */
#include "Png.h"

#include "Inflate.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t ReadBigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    // The order of the tests settles ties: a before b before c, as the encoder did it. For a = 10,
    // b = 20, c = 5, p is 25 and the distances are 15, 5 and 20, so b is taken.
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    if (pb <= pc) return static_cast<uint8_t>(b);
    return static_cast<uint8_t>(c);
}

// Undoes the per-row filters in place; rows start with their filter byte.
bool Unfilter(std::vector<uint8_t>& raw, size_t rowBytes, uint32_t height, size_t pixelBytes) {
    std::vector<uint8_t> zero(rowBytes, 0);
    const uint8_t* previous = zero.data();
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* line = raw.data() + y * (rowBytes + 1);
        const uint8_t filter = line[0];
        uint8_t* row = line + 1;
        for (size_t x = 0; x < rowBytes; ++x) {
            // Neighbours are a whole pixel back, so each channel is predicted from its own kind.
            // Going left to right, row[x - pixelBytes] is already restored, as the filters
            // require; outside the picture the neighbours count as 0.
            const int left = x >= pixelBytes ? row[x - pixelBytes] : 0;
            const int up = previous[x];
            const int upLeft = x >= pixelBytes ? previous[x - pixelBytes] : 0;
            switch (filter) {
            case 0: break;
            case 1: row[x] = static_cast<uint8_t>(row[x] + left); break;
            case 2: row[x] = static_cast<uint8_t>(row[x] + up); break;
            // The sum is taken in int, so it does not wrap before halving: 200 and 101 give 150.
            // Only the final addition wraps to a byte.
            case 3: row[x] = static_cast<uint8_t>(row[x] + ((left + up) >> 1)); break;
            case 4: row[x] = static_cast<uint8_t>(row[x] + Paeth(left, up, upLeft)); break;
            default: return false;
            }
        }
        previous = row;
    }
    return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, PngImage& image) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0) return false;

    uint32_t width = 0, height = 0;
    uint8_t colorType = 0;
    bool haveHeader = false, haveEnd = false;
    std::vector<uint8_t> compressed;
    size_t pos = 8;
    while (pos + 12 <= size && !haveEnd) {
        const uint32_t length = ReadBigEndian32(data + pos);
        // The loop condition keeps the subtraction from wrapping, and comparing this way avoids
        // adding an unchecked length to pos.
        if (length > size - pos - 12) return false;
        const uint8_t* type = data + pos + 4;
        const uint8_t* body = data + pos + 8;
        const uint32_t crc = ReadBigEndian32(body + length);
        // The CRC covers the type and the body, but not the length field.
        if (crc != Crc32(type, size_t{length} + 4)) return false;

        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13) return false;
            width = ReadBigEndian32(body);
            height = ReadBigEndian32(body + 4);
            const uint8_t depth = body[8];
            colorType = body[9];
            const uint8_t compression = body[10], filterMethod = body[11], interlace = body[12];
            // The limit also keeps the sizes computed below within 32 bits: at most (16384 * 4 +
            // 1) * 16384 = 1073758208 bytes of raw rows.
            if (width == 0 || height == 0 || width > 16384 || height > 16384) return false;
            if (depth != 8 || (colorType != 2 && colorType != 6)) return false;
            if (compression != 0 || filterMethod != 0 || interlace != 0) return false;
            haveHeader = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (!haveHeader) return false;
            compressed.insert(compressed.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            haveEnd = true;
        } else if (!(type[0] & 0x20)) {
            // Bit 0x20, a lower-case first letter, marks a chunk that may be skipped: tEXt is
            // passed over, PLTE ends here.
            return false;  // an unknown critical chunk
        }
        pos += size_t{length} + 12;
    }
    if (!haveHeader || !haveEnd || compressed.empty()) return false;

    const size_t pixelBytes = colorType == 6 ? 4 : 3;
    const size_t rowBytes = size_t{width} * pixelBytes;
    std::vector<uint8_t> raw;
    // Each row carries one filter byte before its pixels, hence the + 1.
    if (!InflateZlib(compressed.data(), compressed.size(), (rowBytes + 1) * height, raw)) return false;
    if (!Unfilter(raw, rowBytes, height, pixelBytes)) return false;

    // Written only after the last check, so a failed decode leaves the caller's image as it was.
    image.width = width;
    image.height = height;
    image.rgba.assign(size_t{width} * height * 4, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = raw.data() + y * (rowBytes + 1) + 1;
        uint8_t* out = image.rgba.data() + size_t{y} * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* px = row + x * pixelBytes;
            out[x * 4 + 0] = px[0];
            out[x * 4 + 1] = px[1];
            out[x * 4 + 2] = px[2];
            out[x * 4 + 3] = pixelBytes == 4 ? px[3] : 255;
        }
    }
    return true;
}

HBITMAP MakeBitmapOver(const PngImage& image, COLORREF background) {
    if (image.width == 0 || image.height == 0) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(image.width);
    // A negative height makes the rows run top to bottom like those in rgba, so one index can
    // serve both buffers. At 32 bits a pixel the rows have no padding.
    info.bmiHeader.biHeight = -static_cast<LONG>(image.height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) return bitmap;

    const int bgR = GetRValue(background), bgG = GetGValue(background), bgB = GetBValue(background);
    auto* out = static_cast<uint8_t*>(bits);
    const size_t pixels = size_t{image.width} * image.height;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* px = &image.rgba[i * 4];
        const int a = px[3];
        // Adding 127 rounds to the nearest value. Alpha 255 gives exactly fg and alpha 0 exactly
        // bg; 255 over 0 at alpha 128 gives 32767 / 255 = 128.
        auto blend = [a](int fg, int bg) { return static_cast<uint8_t>((fg * a + bg * (255 - a) + 127) / 255); };
        // The bitmap stores blue first, so red and blue change places here.
        out[i * 4 + 0] = blend(px[2], bgB);
        out[i * 4 + 1] = blend(px[1], bgG);
        out[i * 4 + 2] = blend(px[0], bgR);
        out[i * 4 + 3] = 255;
    }
    return bitmap;
}
