// The clip's description read from its first bytes: the MPEG video sequence
// header near the start of a DVD clip gives the picture size, the display
// aspect ratio and the frame rate. The player makes its window from it while
// the decoder is still starting; the decoder's own description, which comes
// later, is the one that counts. Header-only, like the player's other pure
// routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "PlayerRoutines.h"

namespace player {

// How much of the clip is read for the header: a DVD clip's first video
// pack comes after its first navigation pack.
constexpr size_t kClipHeaderBytes = 64 * 1024;

namespace detail {

// Frame rates by frame_rate_code (1 to 8).
constexpr Ratio kMpegFrameRates[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                     {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};

}  // namespace detail

// The first sequence header (00 00 01 B3) in the bytes. MPEG-2 headers (with
// a sequence extension after them) name the display aspect ratio: 4:3, 16:9,
// 2.21:1, or square pixels; of MPEG-1 headers only those with square pixels
// are taken. Nothing when no complete, sensible header is found.
inline std::optional<ClipInfo> DescribeFromHeader(const uint8_t* data, size_t size) {
    for (size_t at = 0; at + 12 <= size; ++at) {
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1 || data[at + 3] != 0xB3) continue;
        const uint8_t* h = data + at + 4;
        const int width = (h[0] << 4) | (h[1] >> 4);
        const int height = ((h[1] & 0x0F) << 8) | h[2];
        const int aspectCode = h[3] >> 4;
        const int rateCode = h[3] & 0x0F;
        const bool marker = (h[6] & 0x20) != 0;
        if (width == 0 || height == 0 || aspectCode < 1 || aspectCode > 4 || rateCode < 1 || rateCode > 8 || !marker)
            continue;

        // The sequence extension comes next, after the quantiser matrices the
        // header may carry.
        size_t next = at + 12;
        const bool intraMatrix = (h[7] & 0x02) != 0;
        if (intraMatrix) next += 64;
        if (next > size) return std::nullopt;
        const bool nonIntraMatrix = (data[next - 1] & 0x01) != 0;
        if (nonIntraMatrix) next += 64;
        if (next + 10 > size) return std::nullopt;
        const uint8_t* e = data + next;
        const bool mpeg2 = e[0] == 0 && e[1] == 0 && e[2] == 1 && e[3] == 0xB5 && (e[4] >> 4) == 1;

        ClipInfo info;
        long long w = width, hgt = height;
        Ratio rate = detail::kMpegFrameRates[rateCode - 1];
        if (mpeg2) {
            w |= static_cast<long long>(((e[5] & 0x01) << 1) | (e[6] >> 7)) << 12;
            hgt |= static_cast<long long>((e[6] >> 5) & 0x03) << 12;
            const int rateN = (e[9] >> 5) & 0x03;
            const int rateD = e[9] & 0x1F;
            rate = Reduced(static_cast<long long>(rate.num) * (rateN + 1),
                           static_cast<long long>(rate.den) * (rateD + 1));
        } else if (aspectCode != 1) {
            return std::nullopt;  // MPEG-1's other codes are pixel shapes; the decoder says what they come to
        }
        info.width = static_cast<int>(w);
        info.height = static_cast<int>(hgt);
        switch (aspectCode) {
        case 2: info.aspect = {4, 3}; break;
        case 3: info.aspect = {16, 9}; break;
        case 4: info.aspect = {221, 100}; break;
        default: info.aspect = Reduced(w, hgt); break;
        }
        info.rate = rate;
        return info;
    }
    return std::nullopt;
}

}  // namespace player
