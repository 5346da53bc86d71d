/*
 * Unpacks a zlib stream in one pass and computes the two checksums. InflateZlib checks the header
 * and hands each deflate block to the routine for its type, which appends to the shared output.
 * All of them read through one BitReader, so a block must consume exactly its own bits for the
 * next to start in the right place. Fixed and dynamic blocks differ in where their code lengths
 * come from; both then leave the data to InflateCodes. After a failure the output may hold a
 * partial result.
 */
#include "Inflate.h"

namespace {

// Deflate's bits come least significant first.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Up to 16 bits.
    bool Bits(int count, uint32_t& value) {
        // Loads no more bytes than the request needs, so fewer than 8 bits are left over between
        // calls. With count at most 16 the buffer holds at most 23 bits and cannot overflow. A
        // count of 0 gives 0.
        while (bitCount_ < count) {
            if (pos_ >= size_) return false;
            bitBuffer_ |= static_cast<uint32_t>(data_[pos_++]) << bitCount_;
            bitCount_ += 8;
        }
        value = bitBuffer_ & ((1u << count) - 1);
        bitBuffer_ >>= count;
        bitCount_ -= count;
        return true;
    }

    // Drops the bits left of the current byte; the next read is whole bytes.
    void AlignToByte() {
        bitBuffer_ = 0;
        bitCount_ = 0;
    }

    // Passes by the bit buffer, so AlignToByte has to come first, or bits still waiting there
    // would be read out of order.
    bool Byte(uint8_t& value) {
        if (pos_ >= size_) return false;
        value = data_[pos_++];
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
};

constexpr int kMaxBits = 15;
constexpr int kLiteralCodes = 288;
constexpr int kDistanceCodes = 30;

// A canonical Huffman code: how many codes of each length, and the symbols
// in code order.
struct Huffman {
    uint16_t count[kMaxBits + 1] = {};
    uint16_t symbol[kLiteralCodes] = {};
};

// False for a code with more codes of some length than there is room for.
bool BuildHuffman(Huffman& code, const uint8_t* lengths, int symbols) {
    for (int len = 0; len <= kMaxBits; ++len) code.count[len] = 0;
    for (int s = 0; s < symbols; ++s) ++code.count[lengths[s]];
    // The number of codes still free: it doubles with each added bit and drops by the codes used.
    // Three codes of length 1 give 2 - 3 = -1 and are refused. A code with some left free passes.
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        left = left * 2 - code.count[len];
        if (left < 0) return false;
    }
    // Where the symbols of each length start in code.symbol. Lengths 2, 1, 2 for symbols 0, 1, 2
    // store them as 1, 0, 2. Length 0 marks an unused symbol, which gets no place.
    uint16_t offsets[kMaxBits + 2] = {};
    for (int len = 1; len <= kMaxBits; ++len) offsets[len + 1] = offsets[len] + code.count[len];
    for (int s = 0; s < symbols; ++s) {
        if (lengths[s] != 0) code.symbol[offsets[lengths[s]]++] = static_cast<uint16_t>(s);
    }
    return true;
}

// The next symbol, or -1 when the input ends or holds no such code.
int Decode(BitReader& in, const Huffman& code) {
    // first is the lowest code of the current length, index the place of its symbol. With symbols
    // stored as 1, 0, 2 (one code of length 1, two of length 2), the bits 1 1 fail at length 1,
    // which moves index to 1 and first to 2; at length 2, 3 - 2 = 1 is below 2, so symbol[1 + 1]
    // gives 2.
    int bits = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
        uint32_t bit = 0;
        if (!in.Bits(1, bit)) return -1;
        bits |= static_cast<int>(bit);
        const int count = code.count[len];
        if (bits - first < count) return code.symbol[index + bits - first];
        index += count;
        first = (first + count) << 1;
        bits <<= 1;
    }
    return -1;
}

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// One block's literals and copies, up to its end code.
bool InflateCodes(BitReader& in, const Huffman& literals, const Huffman& distances, size_t limit,
                  std::vector<uint8_t>& out) {
    for (;;) {
        int symbol = Decode(in, literals);
        if (symbol < 0) return false;
        if (symbol < 256) {
            if (out.size() >= limit) return false;
            out.push_back(static_cast<uint8_t>(symbol));
            continue;
        }
        if (symbol == 256) return true;
        // Symbol 266 becomes 9: base 13 and one extra bit, a length of 13 or 14. The fixed code
        // also has codes for 286 and 287, which the tables do not cover.
        symbol -= 257;
        if (symbol >= 29) return false;
        uint32_t extra = 0;
        if (!in.Bits(kLengthExtra[symbol], extra)) return false;
        const size_t length = kLengthBase[symbol] + extra;
        const int d = Decode(in, distances);
        if (d < 0 || d >= kDistanceCodes || !in.Bits(kDistanceExtra[d], extra)) return false;
        const size_t distance = kDistanceBase[d] + extra;
        if (distance > out.size() || length > limit - out.size()) return false;
        const size_t from = out.size() - distance;
        // The source may run into bytes this loop has just added, so the order matters: distance 1
        // and length 5 repeat the last byte five times.
        for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
    }
}

bool InflateStored(BitReader& in, size_t limit, std::vector<uint8_t>& out) {
    in.AlignToByte();
    uint8_t b[4];
    for (uint8_t& byte : b) {
        if (!in.Byte(byte)) return false;
    }
    const unsigned length = b[0] | unsigned{b[1]} << 8;
    const unsigned check = b[2] | unsigned{b[3]} << 8;
    // The second pair is the first with its bits flipped: 05 00 FA FF gives length 5 and check
    // 0xFFFA. out.size() stays within limit, so the subtraction cannot wrap.
    if (check != (~length & 0xFFFFu) || length > limit - out.size()) return false;
    for (unsigned i = 0; i < length; ++i) {
        uint8_t byte = 0;
        if (!in.Byte(byte)) return false;
        out.push_back(byte);
    }
    return true;
}

bool InflateFixed(BitReader& in, size_t limit, std::vector<uint8_t>& out) {
    uint8_t lengths[kLiteralCodes];
    for (int s = 0; s < kLiteralCodes; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    Huffman literals, distances;
    // These lengths fill the code exactly, so building it cannot fail. The table keeps what it
    // needs, which leaves lengths free for the distances below.
    BuildHuffman(literals, lengths, kLiteralCodes);
    for (int s = 0; s < kDistanceCodes; ++s) lengths[s] = 5;
    BuildHuffman(distances, lengths, kDistanceCodes);
    return InflateCodes(in, literals, distances, limit, out);
}

bool InflateDynamic(BitReader& in, size_t limit, std::vector<uint8_t>& out) {
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint32_t literalCount = 0, distanceCount = 0, lengthCodeCount = 0;
    if (!in.Bits(5, literalCount) || !in.Bits(5, distanceCount) || !in.Bits(4, lengthCodeCount)) return false;
    literalCount += 257;
    distanceCount += 1;
    lengthCodeCount += 4;
    if (literalCount > 286 || distanceCount > kDistanceCodes) return false;

    // Used twice: first for the 19 lengths of the length code, then, once lengthCode is built, for
    // the real lengths written from index 0. As total is at least 258, no old entry survives.
    uint8_t lengths[kLiteralCodes + kDistanceCodes] = {};
    for (uint32_t i = 0; i < lengthCodeCount; ++i) {
        uint32_t len = 0;
        if (!in.Bits(3, len)) return false;
        lengths[kOrder[i]] = static_cast<uint8_t>(len);
    }
    Huffman lengthCode;
    if (!BuildHuffman(lengthCode, lengths, 19)) return false;

    const uint32_t total = literalCount + distanceCount;
    for (uint32_t i = 0; i < total;) {
        const int symbol = Decode(in, lengthCode);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t value = 0;
        uint32_t repeat = 0;
        if (symbol == 16) {
            if (i == 0 || !in.Bits(2, repeat)) return false;
            value = lengths[i - 1];
            repeat += 3;
        } else if (symbol == 17) {
            if (!in.Bits(3, repeat)) return false;
            repeat += 3;
        } else {
            if (!in.Bits(7, repeat)) return false;
            repeat += 11;
        }
        // A run may cross from the literal lengths into the distance lengths, but not past the end
        // of both.
        if (i + repeat > total) return false;
        while (repeat-- > 0) lengths[i++] = value;
    }
    if (lengths[256] == 0) return false;  // a block must be able to end

    Huffman literals, distances;
    if (!BuildHuffman(literals, lengths, static_cast<int>(literalCount)) ||
        !BuildHuffman(distances, lengths + literalCount, static_cast<int>(distanceCount))) {
        return false;
    }
    return InflateCodes(in, literals, distances, limit, out);
}

uint32_t Adler32(const uint8_t* data, size_t size) {
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

}  // namespace

bool InflateZlib(const uint8_t* data, size_t size, size_t expectedSize, std::vector<uint8_t>& out) {
    out.clear();
    if (size < 6) return false;
    const unsigned method = data[0], flags = data[1];
    // Both bytes read as one number must divide by 31: 0x78 0x9C is 30876, or 31 * 996. Flag 0x20
    // announces a preset dictionary, which is not supported.
    if ((method & 0x0F) != 8 || (method >> 4) > 7 || (method << 8 | flags) % 31 != 0 || (flags & 0x20) != 0) {
        return false;
    }
    out.reserve(expectedSize);
    BitReader in(data + 2, size - 2);
    for (;;) {
        uint32_t last = 0, type = 0;
        if (!in.Bits(1, last) || !in.Bits(2, type)) return false;
        bool ok = false;
        switch (type) {
        case 0: ok = InflateStored(in, expectedSize, out); break;
        case 1: ok = InflateFixed(in, expectedSize, out); break;
        case 2: ok = InflateDynamic(in, expectedSize, out); break;
        default: return false;
        }
        if (!ok) return false;
        if (last) break;
    }
    in.AlignToByte();
    uint32_t sum = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t byte = 0;
        if (!in.Byte(byte)) return false;
        sum = sum << 8 | byte;
    }
    return out.size() == expectedSize && sum == Adler32(out.data(), out.size());
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The bracket is all ones when the low bit is set and 0 otherwise, so the polynomial goes
        // in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
