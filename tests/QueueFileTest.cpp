// The queue's file: entries of two discs, a folder and an image read back
// as written; a damaged file refused as a whole and set aside; changes
// written by a new file renamed over the old; a restart after a run was
// cut off.
#include <gtest/gtest.h>

#include "Files.h"
#include "OutputFiles.h"
#include "Queue.h"
#include "QueueSupport.h"
#include "TestSupport.h"
#include "Text.h"

namespace {

void ExpectSame(const QueueEntry& a, const QueueEntry& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.disc.place.kind, b.disc.place.kind);
    EXPECT_EQ(a.disc.place.root, b.disc.place.root);
    EXPECT_EQ(a.disc.label, b.disc.label);
    EXPECT_EQ(a.disc.identity, b.disc.identity);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.clip, b.clip);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.chapters, b.chapters);
    EXPECT_EQ(a.choice.audio, b.choice.audio);
    EXPECT_EQ(a.choice.subtitles, b.choice.subtitles);
    EXPECT_EQ(a.choice.firstChapter, b.choice.firstChapter);
    EXPECT_EQ(a.choice.lastChapter, b.choice.lastChapter);
    EXPECT_EQ(a.choice.angle, b.choice.angle);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.quality, b.quality);
    EXPECT_EQ(a.neededBytes, b.neededBytes);
    EXPECT_EQ(a.outputFolder, b.outputFolder);
    EXPECT_EQ(a.outputFile, b.outputFile);
    EXPECT_EQ(a.state, b.state);
    EXPECT_EQ(a.result, b.result);
}

std::string ReadAll(const std::wstring& path) {
    OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    std::string text(1 << 16, '\0');
    DWORD got = 0;
    if (!file || !::ReadFile(file.Get(), &text[0], static_cast<DWORD>(text.size()), &got, nullptr)) return {};
    text.resize(got);
    return text;
}

TEST(QueueFile, EntriesOfDiscsFoldersAndImagesReadBackAsWritten) {
    const std::vector<QueueEntry> written = SampleQueue();
    const std::string text = queuefile::Write(written);
    std::vector<QueueEntry> read;
    ASSERT_TRUE(queuefile::Read(text, read)) << text;
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSame(read[i], written[i]);
    }
    // A line of a text the user may read: the disc's serial in hex, paths as
    // they are.
    EXPECT_NE(text.find("\r\nserial=5A3C19F0\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nroot=F:\\Discs\\MY FILM = 2\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nformat=MKV (H.264)\r\nquality=high\r\n"), std::string::npos);
    // A file of a Korvane before the Quality list: the default quality.
    std::string older = text;
    for (size_t at; (at = older.find("quality=")) != std::string::npos;) older.erase(at, older.find('\n', at) + 1 - at);
    ASSERT_TRUE(queuefile::Read(older, read));
    EXPECT_EQ(read[1].quality, kDefaultQuality);
    // Lines with LF alone, a byte-order mark (a file saved by Notepad) and
    // a key a later version adds all read.
    std::string edited = "\xEF\xBB\xBF" + text;
    for (size_t at; (at = edited.find("\r\n")) != std::string::npos;) edited.erase(at, 1);
    edited.insert(edited.find("state="), "colour=blue\n");
    ASSERT_TRUE(queuefile::Read(edited, read));
    EXPECT_EQ(read.size(), written.size());
    // An empty queue.
    ASSERT_TRUE(queuefile::Read(queuefile::Write({}), read));
    EXPECT_TRUE(read.empty());
}

TEST(QueueFile, ADamagedTextIsRefusedAsAWhole) {
    const std::string good = queuefile::Write(SampleQueue());
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"another kind of file", replaced("Korvane queue 1", "Korvane queue 2")},
        {"cut short", good.substr(0, good.size() / 2)},
        {"cut short at an entry's end", good.substr(0, good.rfind("entry "))},
        {"a wrong count", replaced("end 5", "end 4")},
        {"text after the end", good + "entry 99\r\n"},
        {"an unknown state", replaced("state=Done", "state=Paused")},
        {"an unknown format", replaced("format=DivX", "format=RealVideo")},
        {"an unknown quality", replaced("quality=high", "quality=best")},
        {"an unknown place", replaced("place=folder", "place=cloud")},
        {"a serial that is no number", replaced("serial=5A3C19F0", "serial=5A3C19G0")},
        {"a title that is no number", replaced("title=2", "title=two")},
        {"chapters backwards", replaced("first=3", "first=6")},
        {"a line without a key", replaced("angle=2", "angle 2")},
        {"a key twice", replaced("angle=2", "angle=2\r\nangle=1")},
        {"an id twice", replaced("entry 7", "entry 3")},
        {"no output folder", replaced("folder=C:\\Videos\\\r\n", "")},
        {"a clip and a title", replaced("clip=VIDEO_TS", "title=1\r\nclip=VIDEO_TS")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QueueEntry> read(1);
        EXPECT_FALSE(queuefile::Read(c.text, read));
        EXPECT_TRUE(read.empty());
    }
}

class QueueStoreTest : public ::testing::Test {
protected:
    std::wstring QueuePath() const { return folder.Path() + L"Korvane\\queue.txt"; }
    TempFolder folder;
};

TEST_F(QueueStoreTest, ChangesAreWrittenWholeAndSharedByEveryKorvane) {
    // Nothing is made on disk for a user who never queues anything.
    Queue window(QueuePath());
    window.Load();
    EXPECT_TRUE(window.Entries().empty());
    EXPECT_FALSE(DirectoryExists(folder.Path() + L"Korvane"));
    EXPECT_TRUE(window.TakeNotice().empty());

    std::vector<QueueEntry> added = SampleQueue();
    for (QueueEntry& entry : added) entry.state = QueueState::Waiting;
    window.Add({added[0], added[1]});
    ASSERT_EQ(window.Entries().size(), 2u);
    EXPECT_EQ(window.Entries()[0].id, 1u);
    EXPECT_EQ(window.Entries()[1].id, 2u);
    // Written by a rename over the old file: nothing of the new one is left.
    EXPECT_TRUE(FileExists(QueuePath()));
    EXPECT_FALSE(FileExists(QueuePath() + L".new"));
    EXPECT_FALSE(FileExists(QueuePath() + L".lock"));

    // Another Korvane (the command line) adds and reorders; the window's
    // next change builds on what it wrote, and no two entries share an id.
    Queue line(QueuePath());
    line.Load();
    ASSERT_EQ(line.Entries().size(), 2u);
    line.Add({added[2]});
    EXPECT_TRUE(line.Move(3, -1));
    EXPECT_FALSE(line.Move(1, -1)) << "the first cannot go up";
    EXPECT_TRUE(window.Remove(1));
    ASSERT_EQ(window.Entries().size(), 2u);
    EXPECT_EQ(window.Entries()[0].id, 3u);
    EXPECT_EQ(window.Entries()[1].id, 2u);
    window.Add({added[3]});
    EXPECT_EQ(window.Entries().back().id, 4u);
    // A converting entry stays; everything else goes with Clear.
    EXPECT_TRUE(window.SetState(2, QueueState::Converting, L"C:\\Videos\\x(h264).mp4"));
    EXPECT_FALSE(window.Remove(2));
    window.Clear();
    line.Refresh();
    ASSERT_EQ(line.Entries().size(), 1u);
    EXPECT_EQ(line.Entries()[0].outputFile, L"C:\\Videos\\x(h264).mp4");
    EXPECT_TRUE(window.TakeNotice().empty());
    EXPECT_TRUE(line.TakeNotice().empty());
}

TEST_F(QueueStoreTest, ADamagedFileIsSetAsideWithAMessageNamingIt) {
    ::CreateDirectoryW((folder.Path() + L"Korvane").c_str(), nullptr);
    const std::string damaged = queuefile::Write(SampleQueue()).substr(0, 300);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(WriteBytes(QueuePath(), damaged));
        Queue queue(QueuePath());
        queue.Load();
        EXPECT_TRUE(queue.Entries().empty());
        // The second damaged file does not take the first one's place.
        const std::wstring aside =
            folder.Path() + (round == 1 ? L"Korvane\\queue (damaged).txt" : L"Korvane\\queue (damaged 2).txt");
        EXPECT_EQ(queue.TakeNotice(), L"The queue file \"" + QueuePath() +
                                          L"\" was damaged. Korvane has set it "
                                          L"aside as \"" +
                                          aside + L"\" and starts with an empty queue.");
        EXPECT_EQ(ReadAll(aside), damaged);
        EXPECT_FALSE(FileExists(QueuePath()));
        // The queue goes on from empty.
        queue.Add({SampleQueue()[0]});
        EXPECT_EQ(queue.Entries().size(), 1u);
        EXPECT_TRUE(queue.TakeNotice().empty());
    }
}

TEST_F(QueueStoreTest, ARestartFindsTheEntryThatWasConvertingWaitingAgain) {
    // Korvane was cut off while it converted the second entry: the file
    // says so, and the working file the job wrote is still there, its mark
    // held by nobody.
    std::vector<QueueEntry> entries = SampleQueue();
    std::vector<QueueEntry> kept = {entries[4], entries[1]};
    kept[0].state = QueueState::Waiting;
    kept[1].outputFolder = folder.Path();
    kept[1].outputFile = folder.Path() + L"MYSHOW_D2 Title 02 chapters 3-5(h264).mp4";
    ::CreateDirectoryW((folder.Path() + L"Korvane").c_str(), nullptr);
    ASSERT_TRUE(WriteBytes(QueuePath(), queuefile::Write(kept)));
    const std::wstring working = output::WorkingPath(kept[1].outputFile, 0);
    ASSERT_TRUE(WriteBytes(working, "half a title"));
    ASSERT_TRUE(WriteBytes(working + output::kWorkingMarkSuffix, output::kWorkingMarkText));

    // While another Korvane runs the queue, its converting entry is its own.
    {
        Queue running(QueuePath());
        OwnedHandle runLock = running.TakeRunLock();
        ASSERT_TRUE(runLock);
        Queue other(QueuePath());
        EXPECT_FALSE(other.TakeRunLock());
        other.Load();
        ASSERT_EQ(other.Entries().size(), 2u);
        EXPECT_EQ(other.Entries()[1].state, QueueState::Converting);
        EXPECT_TRUE(FileExists(working));
    }

    Queue queue(QueuePath());
    queue.Load();
    ASSERT_EQ(queue.Entries().size(), 2u);
    EXPECT_EQ(queue.Waiting(), 2u);
    EXPECT_EQ(queue.Entries()[1].state, QueueState::Waiting);
    EXPECT_TRUE(queue.Entries()[1].outputFile.empty()) << "named again when it starts";
    EXPECT_FALSE(FileExists(working));
    EXPECT_FALSE(FileExists(working + output::kWorkingMarkSuffix));
    // And the file says so for the next one.
    std::vector<QueueEntry> read;
    ASSERT_TRUE(queuefile::Read(ReadAll(QueuePath()), read));
    EXPECT_EQ(WaitingCount(read), 2u);
}

TEST(QueueEntry, RowsNameTheDiscTheItemTheFormatAndTheState) {
    const std::vector<QueueEntry> entries = SampleQueue();
    const struct {
        size_t entry;
        int percent;
        const wchar_t* disc;
        const wchar_t* item;
        const wchar_t* format;
        const wchar_t* output;
        const wchar_t* state;
    } cases[] = {
        {0, -1, L"MYSHOW_D1", L"Title 1", L"DivX", L"MYSHOW_D1 Title 01(divx).avi", L"Done"},
        {1, 35, L"MYSHOW_D2", L"Title 2, chapters 3-5", L"MKV (H.264), High", L"", L"Converting 35%"},
        {1, -1, L"MYSHOW_D2", L"Title 2, chapters 3-5", L"MKV (H.264), High", L"", L"Converting"},
        {2, -1, L"MY FILM = 2", L"Title 1, chapter 4", L"MP3 (audio only)", L"", L"Warning"},
        {3, -1, L"ÉTÉ", L"VTS_01_1.VOB", L"Flash Video", L"", L"Skipped"},
        {4, -1, L"MYSHOW_D1", L"Title 4", L"MPEG4", L"", L"Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const QueueRow row = RowOf(entries[c.entry], c.percent);
        EXPECT_EQ(row.disc, c.disc);
        EXPECT_EQ(row.item, c.item);
        EXPECT_EQ(row.format, c.format);
        EXPECT_EQ(row.output, c.output);
        EXPECT_EQ(row.state, c.state);
    }
    EXPECT_EQ(EntryName(entries[1]), L"MYSHOW_D2 Title 2, chapters 3-5");
}

}  // namespace
