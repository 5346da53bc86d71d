// Damaged copies of a disc's IFO and BUP files, made the same way from a
// seed and a case number wherever they are made: by the fuzz tool under
// Wine and by the native AddressSanitizer driver. Plain C++, no Windows.
//
// A case damages one IFO file of the disc with one to four of: flipped
// bits, overwritten bytes, a table header or sector pointer set to an
// extreme value, the file cut short. Its BUP is kept whole, damaged alike
// or damaged apart. Seed 0 holds the fixed cases (FixedCases), which put
// known faults of the disc reader back in front of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ifo_mutations {

// One file of a disc's VIDEO_TS folder: its name ("VTS_01_0.IFO") and bytes.
struct DiscFile {
    std::string name;
    std::string bytes;
};

// splitmix64: small, and the same sequence on every compiler.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. bound - 1; 0 when bound is 0.
    uint32_t Below(uint64_t bound) { return bound ? static_cast<uint32_t>(Next() % bound) : 0; }

private:
    uint64_t state_;
};

inline void PutBigEndian(std::string& bytes, size_t at, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        if (at + i < bytes.size()) bytes[at + i] = static_cast<char>(value >> (8 * (size - 1 - i)));
    }
}

// Where the damage does most: the sector pointers of the VMGI and VTSI
// headers, and the count and last-byte fields at the start of each table
// (tables start on 2,048-byte sectors).
inline size_t InterestingOffset(Random& random, size_t size) {
    static const size_t headerFields[] = {0x0C, 0x1C, 0x20, 0x80, 0x84, 0xC0, 0xC4, 0xC8, 0xCC,
                                          0xD0, 0xD4, 0xD8, 0xDC, 0xE0, 0xE4, 0xE8};
    if (size == 0) return 0;
    switch (random.Below(3)) {
    case 0: return headerFields[random.Below(sizeof headerFields / sizeof headerFields[0])] % size;
    case 1: {
        static const size_t inTable[] = {0, 2, 4, 8, 12, 16, 0x1C};
        const size_t sectors = (size + 2047) / 2048;
        return (random.Below(sectors) * 2048 + inTable[random.Below(sizeof inTable / sizeof inTable[0])]) % size;
    }
    default: return random.Below(size) & ~size_t{1};
    }
}

inline uint64_t ExtremeValue(Random& random, size_t fileSize) {
    static const uint64_t values[] = {0,      1,          2,          7,          8,          0x7F,
                                      0x80,   0xFF,       0x100,      0x7FFF,     0x8000,     0xFFFF,
                                      0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF8, 0xFFFFFFFC, 0xFFFFFFFF};
    switch (random.Below(4)) {
    case 0: return fileSize + random.Below(16) - 8;  // just past or short of the end
    case 1: return fileSize / 2048 + random.Below(4);  // a sector about the end
    default: return values[random.Below(sizeof values / sizeof values[0])];
    }
}

// One to four kinds of damage to a file's bytes; what was done is appended
// to description.
inline void Damage(std::string& bytes, Random& random, std::string& description) {
    const int count = 1 + static_cast<int>(random.Below(4));
    for (int n = 0; n < count && !bytes.empty(); ++n) {
        const size_t size = bytes.size();
        switch (random.Below(5)) {
        case 0: {  // bit flips
            const int flips = 1 + static_cast<int>(random.Below(8));
            for (int i = 0; i < flips; ++i) bytes[random.Below(size)] ^= static_cast<char>(1 << random.Below(8));
            description += " flips";
            break;
        }
        case 1: {  // overwritten bytes
            const size_t at = random.Below(size);
            const size_t length = 1 + random.Below(16);
            for (size_t i = at; i < at + length && i < size; ++i) bytes[i] = static_cast<char>(random.Below(256));
            description += " bytes@" + std::to_string(at);
            break;
        }
        case 2:
        case 3: {  // a header field or table count set to an extreme value
            const size_t at = InterestingOffset(random, size);
            const int width = random.Below(2) ? 4 : 2;
            const uint64_t value = ExtremeValue(random, size);
            PutBigEndian(bytes, at, value, width);
            description += " field@" + std::to_string(at) + "=" + std::to_string(value & (width == 4 ? 0xFFFFFFFFull : 0xFFFF));
            break;
        }
        default: {  // cut short
            size_t length = random.Below(size);
            if (random.Below(2)) length = length / 2048 * 2048 + (random.Below(2) ? 2044 : 0);
            if (length < size) bytes.resize(length);
            description += " cut=" + std::to_string(bytes.size());
            break;
        }
        }
    }
}

// The disc's IFO and BUP files for a case of a seed other than 0: the IFOs
// of ifos (with their BUPs as copies of them) of which one is damaged.
inline std::vector<DiscFile> MutatedCase(const std::vector<DiscFile>& ifos, uint64_t seed, uint32_t index,
                                         std::string& description) {
    Random random(seed * 0x100000001B3ull + index);
    std::vector<DiscFile> files;
    const size_t target = random.Below(ifos.size());
    const uint32_t backup = random.Below(3);  // 0 kept, 1 damaged alike, 2 damaged apart
    for (size_t i = 0; i < ifos.size(); ++i) {
        DiscFile ifo = ifos[i];
        DiscFile bup{ifo.name.substr(0, ifo.name.size() - 3) + "BUP", ifo.bytes};
        if (i == target) {
            description = ifo.name;
            Damage(ifo.bytes, random, description);
            if (backup == 1) {
                bup.bytes = ifo.bytes;
                description += "; BUP alike";
            } else if (backup == 2) {
                description += "; BUP";
                Damage(bup.bytes, random, description);
            } else {
                description += "; BUP kept";
            }
        }
        files.push_back(std::move(ifo));
        files.push_back(std::move(bup));
    }
    return files;
}

// A fixed case: what to do to the named file, applied to an undamaged disc.
struct FixedCase {
    const char* disc;         // the make-discs.sh disc it applies to
    const char* file;         // the file damaged
    long offset;              // where bytes are written (-1: none)
    const char* written;      // the bytes written there
    size_t writtenLength;
    long cutTo;               // the length the file is cut to (-1: kept)
    const char* alsoBackup;   // the BUP: "kept", or "empty IFO" (the IFO cut to
                              // 0 and the damage in the BUP instead)
    const char* what;
};

// The known faults: the program chain table's count set so that chains
// after a failed one share its start byte (NULL write); the title table's
// header cut off (freed twice); the title table's last byte FFFFFFFF (a
// wrapped length overruns its buffer); a chapter table offset of 0 (read
// before its buffer).
inline const std::vector<FixedCase>& FixedCases() {
    static const std::vector<FixedCase> cases = {
        {"two-sets", "VTS_02_0.IFO", 0x1000, "\x00\xAF", 2, -1, "kept",
         "program chain count 00AF: chains after a failed one"},
        {"two-sets", "VTS_02_0.IFO", 0x1000, "\x00\xAF", 2, -1, "empty IFO",
         "the same in the BUP, with the IFO cut to 0"},
        {"two-titles", "VIDEO_TS.IFO", -1, "", 0, 4092, "kept", "VIDEO_TS.IFO cut to 4,092 bytes"},
        {"two-titles", "VIDEO_TS.IFO", 0x804, "\xFF\xFF\xFF\xFF", 4, -1, "kept",
         "title table last byte FFFFFFFF"},
        {"two-titles", "VTS_01_0.IFO", 0x808, "\x00\x00\x00\x00", 4, -1, "kept",
         "first chapter table offset 0"},
    };
    return cases;
}

// The files of a fixed case from the undamaged IFOs of its disc.
inline std::vector<DiscFile> FixedCaseFiles(const std::vector<DiscFile>& ifos, const FixedCase& fixed) {
    std::vector<DiscFile> files;
    for (const DiscFile& original : ifos) {
        DiscFile ifo = original;
        DiscFile bup{ifo.name.substr(0, ifo.name.size() - 3) + "BUP", ifo.bytes};
        if (ifo.name == fixed.file) {
            std::string damaged = ifo.bytes;
            if (fixed.offset >= 0) damaged.replace(static_cast<size_t>(fixed.offset), fixed.writtenLength,
                                                   fixed.written, fixed.writtenLength);
            if (fixed.cutTo >= 0 && static_cast<size_t>(fixed.cutTo) < damaged.size()) damaged.resize(fixed.cutTo);
            if (std::string(fixed.alsoBackup) == "empty IFO") {
                ifo.bytes.clear();
                bup.bytes = damaged;
            } else {
                ifo.bytes = damaged;
            }
        }
        files.push_back(std::move(ifo));
        files.push_back(std::move(bup));
    }
    return files;
}

}  // namespace ifo_mutations
