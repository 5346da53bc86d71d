// The flags an MPEG-2 video stream carries of its frames, read from
// elementary-stream bytes and from program-stream packs in pieces of any
// size, and what they say of the source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodedFlags.h"

using picture::CodedFlagReader;
using picture::CodedFlags;
using picture::CodedScan;

namespace {

using Bytes = std::vector<unsigned char>;

void Append(Bytes& to, std::initializer_list<unsigned> bytes) {
    for (unsigned b : bytes) to.push_back(static_cast<unsigned char>(b));
}

// A picture as an encoder writes it: picture header, picture coding
// extension with the flags, then slice data ending in the zero stuffing
// before the next start code.
void Picture(Bytes& es, int structure, bool topFirst, bool repeatFirst, bool progressiveFrame) {
    Append(es, {0, 0, 1, 0x00, 0x00, 0x0F, 0xFF, 0xF8});
    Append(es, {0, 0, 1, 0xB5, 0x8F, 0xFF, 0xF0u | static_cast<unsigned>(structure),
                (topFirst ? 0x80u : 0) | 0x40u | (repeatFirst ? 0x02u : 0) | 0x01u, progressiveFrame ? 0x80u : 0x00u});
    Append(es, {0, 0, 1, 0x01, 0x12, 0x00, 0x34, 0x00, 0x00, 0x56, 0x00, 0x00});
}

// A sequence header and extension, a group; a quantiser matrix extension
// that loads no matrix (one byte, then the next start code), and a sequence
// display extension.
void Sequence(Bytes& es, bool progressiveSequence) {
    Append(es, {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0x24, 0x9F, 0x23, 0x81});
    Append(es, {0, 0, 1, 0xB5, 0x14, progressiveSequence ? 0x8Au : 0x82u, 0x00, 0x01, 0x00, 0x00});
    Append(es, {0, 0, 1, 0xB5, 0x23, 0x05, 0x05, 0x05, 0x0B, 0x40, 0x12, 0x00});
    Append(es, {0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x40});
    Append(es, {0, 0, 1, 0xB5, 0x30});
}

// Two sequences: the first interlaced, its pictures frames top field
// first, the third a progressive one with a repeated field; the second a
// progressive sequence; then two field pictures.
Bytes Stream() {
    Bytes es;
    Sequence(es, false);
    Picture(es, 3, true, false, false);
    Picture(es, 3, true, false, false);
    Picture(es, 3, true, true, true);
    Sequence(es, true);
    Picture(es, 3, false, false, true);
    Picture(es, 1, true, false, false);
    Picture(es, 2, true, false, false);
    return es;
}

void ExpectStreamCounts(const CodedFlags& flags) {
    EXPECT_EQ(flags.sequences, 2);
    EXPECT_EQ(flags.progressiveSequences, 1);
    EXPECT_EQ(flags.pictures, 6);
    EXPECT_EQ(flags.progressiveFrames, 2);
    EXPECT_EQ(flags.fieldPictures, 2);
    EXPECT_EQ(flags.repeatFirstFields, 1);
}

// The elementary stream in 2048-byte packs, each piece of `payload` bytes
// (at most 2000) in a video packet after a pack header; every other pack
// also carries an AC-3 packet whose bytes look like a picture coding
// extension, and a padding packet fills each pack.
Bytes Packs(const Bytes& es, size_t payload) {
    Bytes packs;
    for (size_t at = 0, n = 0; at < es.size(); at += payload, ++n) {
        const size_t take = std::min(payload, es.size() - at);
        Bytes pack;
        Append(pack, {0, 0, 1, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8});
        const size_t length = 3 + 5 + take;
        Append(pack, {0, 0, 1, 0xE0, static_cast<unsigned>(length >> 8), static_cast<unsigned>(length & 0xFF), 0x81,
                      0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01});
        pack.insert(pack.end(), es.begin() + static_cast<long>(at), es.begin() + static_cast<long>(at + take));
        if (n % 2 == 0) {
            Append(pack, {0, 0, 1, 0xBD, 0x00, 0x10, 0x81, 0x80, 0x00, 0x80, 0x01, 0x00, 0x01});
            Append(pack, {0, 0, 1, 0xB5, 0x8F, 0xFF, 0xF3, 0x40, 0x80});
        }
        const size_t padding = 2048 - pack.size() - 6;
        Append(pack, {0, 0, 1, 0xBE, static_cast<unsigned>(padding >> 8), static_cast<unsigned>(padding & 0xFF)});
        pack.resize(2048, 0xFF);
        packs.insert(packs.end(), pack.begin(), pack.end());
    }
    return packs;
}

TEST(CodedFlags, ReadsTheFlagsWhereverTheStreamIsCut) {
    const Bytes es = Stream();
    {
        SCOPED_TRACE("whole");
        CodedFlagReader reader;
        reader.FeedVideo(es.data(), es.size());
        ExpectStreamCounts(reader.Flags());
    }
    for (size_t cut = 1; cut < es.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        CodedFlagReader reader;
        reader.FeedVideo(es.data(), cut);
        reader.FeedVideo(es.data() + cut, es.size() - cut);
        ExpectStreamCounts(reader.Flags());
    }
    {
        SCOPED_TRACE("a byte at a time");
        CodedFlagReader reader;
        for (unsigned char b : es) reader.FeedVideo(&b, 1);
        ExpectStreamCounts(reader.Flags());
    }
}

// Start codes and extensions split between packets, packs handed over in
// blocks of any number of packs; other streams' bytes and what is no pack
// are not read.
TEST(CodedFlags, ReadsTheVideoPacketsOfPacks) {
    const Bytes es = Stream();
    for (size_t payload : {size_t{2}, size_t{5}, size_t{7}, size_t{13}, size_t{2000}}) {
        SCOPED_TRACE("payload " + std::to_string(payload));
        Bytes packs = Packs(es, payload);
        // A sector of something else amid the packs.
        Bytes other;
        Append(other, {0, 0, 1, 0xB5, 0x8F, 0xFF, 0xF3, 0x40, 0x80});
        other.resize(2048, 0);
        packs.insert(packs.begin() + 2048, other.begin(), other.end());
        for (size_t block : {size_t{1}, size_t{3}, packs.size() / 2048}) {
            SCOPED_TRACE("packs in a block: " + std::to_string(block));
            CodedFlagReader reader;
            for (size_t at = 0; at < packs.size(); at += block * 2048) {
                reader.FeedPacks(packs.data() + at, std::min(block * 2048, packs.size() - at));
            }
            ExpectStreamCounts(reader.Flags());
        }
    }
    CodedFlagReader partial;
    const Bytes packs = Packs(es, 2000);
    partial.FeedPacks(packs.data(), 2047);
    EXPECT_EQ(partial.Flags().pictures, 0) << "a pack cut short is not read";
}

CodedFlags Coded(int64_t pictures, int64_t progressiveFrames, int64_t sequences, int64_t progressiveSequences) {
    CodedFlags flags;
    flags.pictures = pictures;
    flags.progressiveFrames = progressiveFrames;
    flags.sequences = sequences;
    flags.progressiveSequences = progressiveSequences;
    return flags;
}

TEST(CodedFlags, SayWhetherAnyPictureIsCodedInterlaced) {
    struct Case {
        const char* name;
        CodedFlags flags;
        CodedScan expected;
    };
    const Case cases[] = {
        {"progressive sequences", Coded(100, 100, 7, 7), CodedScan::Progressive},
        {"progressive frames in interlaced sequences (soft telecine)", Coded(96, 96, 8, 0), CodedScan::Progressive},
        {"interlaced frames", Coded(100, 0, 7, 0), CodedScan::Interlaced},
        {"one picture in a hundred coded interlaced", Coded(100, 99, 7, 0), CodedScan::Interlaced},
        {"a sequence of each kind", Coded(100, 50, 8, 4), CodedScan::Interlaced},
        {"too few pictures", Coded(11, 0, 1, 0), CodedScan::Unknown},
        {"no extensions (MPEG-1)", CodedFlags(), CodedScan::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(picture::ScanByFlags(c.flags), c.expected);
    }
    CodedFlags sum = Coded(10, 10, 1, 1);
    sum += Coded(5, 0, 1, 0);
    EXPECT_EQ(picture::ScanByFlags(sum), CodedScan::Interlaced);
}

}  // namespace
