// Reading a title from the disc and feeding it to the converter's standard
// input: the bytes match the VOB files across their boundary, a read error
// names its place, the feed stops when asked or when the converter goes,
// and the real converter gets the audio track that was chosen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "DiscTitles.h"
#include "GatedSource.h"
#include "TestSupport.h"
#include "TitleFeeder.h"

namespace {

// FNV-1a, enough to tell two byte sequences apart.
class ByteHash {
public:
    void Add(const unsigned char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) value_ = (value_ ^ data[i]) * 0x100000001B3ull;
        count_ += size;
    }
    uint64_t Value() const { return value_; }
    uint64_t Count() const { return count_; }

private:
    uint64_t value_ = 0xCBF29CE484222325ull;
    uint64_t count_ = 0;
};

// The hash of the bytes from offset on (length of them) of files read one
// after the other as one sequence.
ByteHash HashOfFiles(const std::vector<std::wstring>& paths, uint64_t offset, uint64_t length) {
    ByteHash hash;
    std::vector<unsigned char> buffer(1 << 20);
    for (const std::wstring& path : paths) {
        OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        DWORD got = 0;
        while (length > 0 && file && ::ReadFile(file.Get(), buffer.data(), 1 << 20, &got, nullptr) && got > 0) {
            size_t start = 0;
            if (offset >= got) {
                offset -= got;
                continue;
            }
            start = static_cast<size_t>(offset);
            offset = 0;
            const size_t take = static_cast<size_t>(std::min<uint64_t>(got - start, length));
            hash.Add(buffer.data() + start, take);
            length -= take;
        }
    }
    return hash;
}

DiscTitle TitleOf(const std::string& disc, size_t index) {
    const std::vector<DiscTitle> titles = ReadDiscTitles(DiscPath(disc));
    return index < titles.size() ? titles[index] : DiscTitle{};
}

// Drains a pipe's read end into a hash until the writer closes it.
ByteHash Drain(HANDLE readEnd) {
    ByteHash hash;
    std::vector<unsigned char> buffer(1 << 16);
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        hash.Add(buffer.data(), got);
    }
    return hash;
}

bool WaitDone(const TitleFeeder& feeder, DWORD milliseconds) {
    const ULONGLONG end = ::GetTickCount64() + milliseconds;
    while (!feeder.Done() && ::GetTickCount64() < end) ::Sleep(10);
    return feeder.Done();
}

}  // namespace

// The spanning title runs over VTS_01_1.VOB into VTS_01_2.VOB: what the
// reader hands over is those files' bytes, end to end.
TEST(DiscTitlesReader, ReadsTheTitleAcrossTheVobBoundary) {
    const DiscTitle title = TitleOf("spanning", 0);
    ASSERT_FALSE(title.cells.empty());
    TitleReader reader(DiscPath("spanning"), title);
    ASSERT_TRUE(reader.IsOpen());
    ByteHash read;
    std::vector<unsigned char> block;
    TitleReader::Step step;
    while ((step = reader.ReadNext(block)) == TitleReader::Step::Data) {
        ASSERT_LE(block.size(), size_t{TitleReader::kBlockSectors} * kDvdSectorBytes);
        read.Add(block.data(), block.size());
    }
    EXPECT_EQ(step, TitleReader::Step::End);
    EXPECT_EQ(reader.BytesRead(), title.Bytes());
    const ByteHash files = HashOfFiles({VobPath("spanning", "VTS_01_1.VOB"), VobPath("spanning", "VTS_01_2.VOB")},
                                       uint64_t{title.cells.front().firstSector} * kDvdSectorBytes, title.Bytes());
    EXPECT_EQ(files.Count(), title.Bytes());
    EXPECT_EQ(read.Value(), files.Value());
}

// The second title of a set starts mid-file: the feed carries that title
// only, and the reading side then sees the end of its input.
TEST(DiscTitlesFeeder, FeedsOneTitleAndClosesThePipe) {
    const DiscTitle title = TitleOf("two-titles", 1);
    ASSERT_EQ(title.number, 2);
    ASSERT_GT(title.cells.front().firstSector, 0u);
    OwnedHandle readEnd, writeEnd;
    ASSERT_TRUE(CreateFeedPipe(readEnd, writeEnd));
    TitleFeeder feeder(DiscPath("two-titles"), title, std::move(writeEnd));
    const ByteHash fed = Drain(readEnd.Get());
    feeder.Wait();
    ASSERT_TRUE(feeder.Done());
    EXPECT_EQ(feeder.Outcome().kind, FeedOutcome::Kind::Finished);
    EXPECT_EQ(feeder.Outcome().bytesWritten, title.Bytes());
    EXPECT_EQ(FeedErrorMessage(title, feeder.Outcome()), L"");
    // The video fed lasts the 20 seconds of the title's clip.
    EXPECT_NEAR(feeder.Outcome().fedSeconds, 20.0, 0.05);
    const ByteHash file = HashOfFiles({VobPath("two-titles", "VTS_01_1.VOB")},
                                      uint64_t{title.cells.front().firstSector} * kDvdSectorBytes, title.Bytes());
    EXPECT_EQ(fed.Count(), title.Bytes());
    EXPECT_EQ(fed.Value(), file.Value());
}

TEST(DiscTitlesFeeder, StopsWhenAskedWhileTheConverterDoesNotRead) {
    const DiscTitle title = TitleOf("spanning", 0);
    OwnedHandle readEnd, writeEnd;
    ASSERT_TRUE(CreateFeedPipe(readEnd, writeEnd));
    TitleFeeder feeder(DiscPath("spanning"), title, std::move(writeEnd));
    // The pipe fills up and the feeder waits in a write.
    const ULONGLONG end = ::GetTickCount64() + 10000;
    while (feeder.BytesWritten() == 0 && ::GetTickCount64() < end) ::Sleep(10);
    ::Sleep(200);
    EXPECT_FALSE(feeder.Done());
    feeder.Stop();
    ASSERT_TRUE(WaitDone(feeder, 5000));
    EXPECT_EQ(feeder.Outcome().kind, FeedOutcome::Kind::Stopped);
    EXPECT_LT(feeder.Outcome().bytesWritten, title.Bytes());
    // What was written is still there, then the input ends.
    EXPECT_EQ(Drain(readEnd.Get()).Count(), feeder.Outcome().bytesWritten);
}

// A read that does not return (a scratched disc) holds the feed's thread:
// the feeder is let go all the same, and its thread ends by itself once
// the read returns.
TEST(DiscTitlesFeeder, LetGoWhileAReadDoesNotReturn) {
    auto gate = std::make_shared<ReadGate>();
    OwnedHandle readEnd, writeEnd;
    ASSERT_TRUE(CreateFeedPipe(readEnd, writeEnd));
    auto feeder = std::make_unique<TitleFeeder>(
        [gate]() -> std::unique_ptr<BlockSource> { return std::make_unique<GatedSource>(gate, 0); },
        TitleOf("two-titles", 0), std::move(writeEnd));
    ASSERT_TRUE(gate->Waiting(10000));
    feeder.reset();
    EXPECT_FALSE(gate->SourceGone()) << "the feeder did not wait for the read";
    EXPECT_FALSE(TitleFeeder::WaitForLetGo(100)) << "its thread still reads";

    gate->Open();
    EXPECT_TRUE(TitleFeeder::WaitForLetGo(10000));
    EXPECT_TRUE(gate->SourceGone());
    // Stopped before it wrote anything; the reading side sees the end.
    EXPECT_EQ(Drain(readEnd.Get()).Count(), 0u);
}

TEST(DiscTitlesFeeder, EndsWhenTheConverterGoes) {
    const DiscTitle title = TitleOf("spanning", 0);
    OwnedHandle readEnd, writeEnd;
    ASSERT_TRUE(CreateFeedPipe(readEnd, writeEnd));
    TitleFeeder feeder(DiscPath("spanning"), title, std::move(writeEnd));
    std::vector<unsigned char> buffer(65536);
    DWORD got = 0;
    ASSERT_TRUE(::ReadFile(readEnd.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr));
    readEnd.Reset();
    ASSERT_TRUE(WaitDone(feeder, 10000));
    EXPECT_EQ(feeder.Outcome().kind, FeedOutcome::Kind::PipeClosed);
}

// unreadable-vob is two-titles with VTS_01_1.VOB cut inside title 2.
TEST(DiscTitlesFeeder, ReadErrorNamesTitleAndPlace) {
    const DiscTitle first = TitleOf("unreadable-vob", 0);
    const DiscTitle second = TitleOf("unreadable-vob", 1);
    ASSERT_EQ(second.number, 2);
    const uint32_t fileSectors =
        static_cast<uint32_t>(FileSizeOf(VobPath("unreadable-vob", "VTS_01_1.VOB")) / kDvdSectorBytes);
    ASSERT_GT(fileSectors, second.cells.front().firstSector);
    ASSERT_LT(fileSectors, second.cells.back().lastSector);

    {
        // Title 1 lies wholly in the part that is left.
        TitleReader reader(DiscPath("unreadable-vob"), first);
        std::vector<unsigned char> block;
        TitleReader::Step step;
        while ((step = reader.ReadNext(block)) == TitleReader::Step::Data) {
        }
        EXPECT_EQ(step, TitleReader::Step::End);
        EXPECT_EQ(reader.BytesRead(), first.Bytes());
    }

    OwnedHandle readEnd, writeEnd;
    ASSERT_TRUE(CreateFeedPipe(readEnd, writeEnd));
    TitleFeeder feeder(DiscPath("unreadable-vob"), second, std::move(writeEnd));
    const ByteHash fed = Drain(readEnd.Get());
    feeder.Wait();
    const FeedOutcome& outcome = feeder.Outcome();
    EXPECT_EQ(outcome.kind, FeedOutcome::Kind::ReadFailed);
    EXPECT_EQ(outcome.failedSector, fileSectors);
    const uint64_t before = uint64_t{fileSectors - second.cells.front().firstSector} * kDvdSectorBytes;
    EXPECT_EQ(outcome.bytesWritten, before);
    EXPECT_EQ(fed.Count(), before);
    EXPECT_NEAR(outcome.failedSeconds, second.seconds * before / second.Bytes(), 0.01);
    EXPECT_GT(outcome.failedSeconds, 1.0);
    wchar_t expected[256];
    const int whole = static_cast<int>(outcome.failedSeconds);
    std::swprintf(expected, 256,
                  L"Cannot read title 2 of the disc at sector %u (about 0:00:%02d into the title). "
                  L"The disc may be scratched or copy-protected.",
                  fileSectors, whole);
    EXPECT_EQ(FeedErrorMessage(second, outcome), expected);
}

TEST(DiscTitlesFeeder, DiscThatCannotBeOpened) {
    DiscTitle title = TitleOf("two-titles", 0);
    OwnedHandle readEnd, writeEnd;
    ASSERT_TRUE(CreateFeedPipe(readEnd, writeEnd));
    TitleFeeder feeder(DiscPath("no-such-disc"), title, std::move(writeEnd));
    EXPECT_EQ(Drain(readEnd.Get()).Count(), 0u);
    feeder.Wait();
    EXPECT_EQ(feeder.Outcome().kind, FeedOutcome::Kind::OpenFailed);
    EXPECT_EQ(FeedErrorMessage(title, feeder.Outcome()), L"Cannot open title 1 of the disc.");
}
