// The companion tool check and "Preview".
#include <gtest/gtest.h>

#include <algorithm>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "JobSupport.h"
#include "TestSupport.h"
#include "ToolCheck.h"

namespace {

// The player this build delivers, the only one that passes the check.
std::string BuiltPlayer() { return ReadBytes(BinDir() + L"ffplay.exe"); }

// A stand-in tool file: size bytes of filler with the fingerprint at its
// four places.
std::string ToolBytes(const uint8_t (&fingerprint)[4], size_t size = 4096, char filler = '\x5A') {
    std::string bytes(size, filler);
    // Places at or past the end of a short file are skipped. A 2047-byte file still holds all
    // four, since 1154 < 2047, so only its length can fail it.
    const size_t places[] = {1124, 1134, 1144, 1154};
    for (int i = 0; i < 4; ++i) {
        if (places[i] < size) bytes[places[i]] = static_cast<char>(fingerprint[i]);
    }
    return bytes;
}

// The check is the engine's, without a window.
class ToolCheckTest : public ::testing::Test {
protected:
    std::wstring Converter() const { return app.Path() + L"ffmpeg.exe"; }
    std::wstring Player() const { return app.Path() + L"ffplay.exe"; }
    // The leading :: is needed: inside the class the member's name hides the engine's function of
    // the same name.
    bool CheckTools() const { return ::CheckTools(app.Path()); }

    TempFolder app;
};

// Each case writes a fresh pair of tools, with at most one byte altered in either, and asks for
// one verdict on both.
TEST_F(ToolCheckTest, FingerprintBytesDecide) {
    struct Case {
        const char* name;
        bool converterPresent;
        int converterChange;  // file offset changed, -1 none
        size_t converterSize;
        // Offset changed in the player, -1 for none; it must lie inside the file the build
        // delivers.
        int playerChange;
        bool expected;
    };
    // The two tools are held to different rules. The converter may differ outside its four bytes,
    // as at 1125, if it has at least 2048 bytes; the player fails for a change anywhere, as at
    // 1023.
    const Case cases[] = {
        {"both delivered builds", true, -1, 4096, -1, true},
        {"converter byte 1124", true, 1124, 4096, -1, false},
        {"converter byte 1134", true, 1134, 4096, -1, false},
        {"converter byte 1144", true, 1144, 4096, -1, false},
        {"converter byte 1154", true, 1154, 4096, -1, false},
        {"player byte 1124", true, -1, 4096, 1124, false},
        {"player byte 1134", true, -1, 4096, 1134, false},
        {"player byte 1144", true, -1, 4096, 1144, false},
        {"player byte 1154", true, -1, 4096, 1154, false},
        {"converter changes elsewhere", true, 1125, 4096, -1, true},
        {"player changes elsewhere", true, -1, 4096, 1023, false},
        {"a converter of exactly 2048 bytes", true, -1, 2048, -1, true},
        {"a converter holding byte 1154 but shorter than 2048", true, -1, 2047, -1, false},
        {"no converter", false, -1, 4096, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW(Converter().c_str());
        std::string converter = ToolBytes(kConverterFingerprint, c.converterSize);
        std::string player = BuiltPlayer();
        // Flipping the lowest bit guarantees a different byte and keeps the length: the filler
        // 0x5A at 1125 becomes 0x5B.
        if (c.converterChange >= 0) converter[static_cast<size_t>(c.converterChange)] ^= 0x01;
        if (c.playerChange >= 0) player[static_cast<size_t>(c.playerChange)] ^= 0x01;
        // With no write here the converter stays absent, because the file of the case before was
        // deleted at the top of the loop.
        if (c.converterPresent) {
            ASSERT_TRUE(WriteBytes(Converter(), converter));
        }
        ASSERT_TRUE(WriteBytes(Player(), player));
        EXPECT_EQ(CheckTools(), c.expected);
    }

    // A file of zeros holding the player's four bytes passes those, but
    // not its size and digest.
    const std::string zeros = ToolBytes(kPlayerFingerprint, 4096, '\0');
    // The last case left no converter. A good one is put back so that the failure below can come
    // from the player alone.
    ASSERT_TRUE(WriteBytes(Converter(), ToolBytes(kConverterFingerprint)));
    ASSERT_TRUE(WriteBytes(Player(), zeros));
    EXPECT_TRUE(CheckToolFingerprint(Player(), kPlayerFingerprint));
    EXPECT_FALSE(CheckTools());
}

TEST_F(ToolCheckTest, MissingOrLockedFilesFail) {
    ASSERT_TRUE(WriteBytes(Converter(), ToolBytes(kConverterFingerprint)));
    // No player, and a folder in its place, both fail.
    EXPECT_FALSE(CheckTools());
    // A folder takes the player's exact name, so a test for mere existence would not be enough.
    ASSERT_TRUE(::CreateDirectoryW(Player().c_str(), nullptr));
    EXPECT_FALSE(CheckTools());
    // The name has to be free again before a file can be written under it.
    ASSERT_TRUE(::RemoveDirectoryW(Player().c_str()));
    ASSERT_TRUE(WriteBytes(Player(), BuiltPlayer()));
    // Both tools pass here, so the failure under the lock below is due to the lock and nothing
    // else.
    EXPECT_TRUE(CheckTools());

    // A file another program holds open without sharing cannot be read.
    {
        // Share mode 0 refuses every other open for as long as this handle lives; the end of the
        // block releases it, and the check then passes again.
        OwnedHandle held(::CreateFileW(Converter().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_FALSE(CheckToolFingerprint(Converter(), kConverterFingerprint));
        EXPECT_FALSE(CheckTools());
    }
    EXPECT_TRUE(CheckTools());
    EXPECT_FALSE(CheckToolFingerprint(app.Path() + L"nothing.exe", kConverterFingerprint));
}

TEST_F(ToolCheckTest, TheDeliveredToolsPass) {
    // The fingerprints built into the program are those of the tools that
    // lie beside it.
    EXPECT_TRUE(::CheckTools(BinDir()));
    EXPECT_TRUE(CheckToolFingerprint(BinDir() + L"ffmpeg.exe", kConverterFingerprint));
    EXPECT_TRUE(CheckToolFingerprint(BinDir() + L"ffplay.exe", kPlayerFingerprint));
    // The player matches its own fingerprint but not this one, so the two differ in at least one
    // byte and swapped tools would be noticed.
    EXPECT_FALSE(CheckToolFingerprint(BinDir() + L"ffplay.exe", kConverterFingerprint));
}

// ---------------------------------------------------------------------------
// "Preview", with the stand-in converter posing as the player: it logs the
// command line it was started with.

class PreviewTest : public ::testing::Test {
public:
    void SetUp() override {
        Screen.PixelsPerInch = 120;
        ASSERT_TRUE(::CreateDirectoryW(AppFolder().c_str(), nullptr));
        ASSERT_TRUE(InstallStandIn(AppFolder(), L"ffplay.exe"));
        ASSERT_TRUE(WriteStandInScript(AppFolder(), "[probe]\nexit 0\n"));
        // Spaces and parentheses in the clip's name, as in the folder's, make a missing quote show
        // up in the logged command line.
        clip = data.Path() + L"My Clip (1).VOB";
        ASSERT_TRUE(WriteBytes(clip, "clip"));
        SystemSeams.AppFolder = AppFolder();
        form = std::make_unique<TestConvertForm>();
    }

    // Ends in a backslash, so file names are appended directly.
    std::wstring AppFolder() const { return app.Path() + L"Korvane (x86) dir\\"; }

    // Lists the clip without reading a disc. FItems and the combo box are filled together because
    // an item's index must mean the same clip in both; 4 is the size of the file SetUp wrote.
    // Selecting index 0 picks this clip only in a window whose list was empty.
    void ListClip() {
        form->FItems.push_back(ClipItem{clip, 4});
        form->VideoComboBox.Items.Add(L"My Clip (1).VOB (4 Bytes)");
        form->VideoComboBox.SetItemIndex(0);
    }

    // Waits up to 10 seconds for expectedStarts lines, then returns what is there, even if fewer.
    // Set expectedStarts first: at 0 the first read ends the wait.
    std::vector<std::string> Started() {
        // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is
        // still 32 ms.
        const DWORD start = ::GetTickCount();
        std::string log;
        // The players write their log line as they start.
        while (::GetTickCount() - start < 10000) {
            log = ReadBytes(AppFolder() + L"fakeconv.log");
            // Counting line ends rather than lines leaves out a line that is only partly written.
            if (std::count(log.begin(), log.end(), '\n') >= expectedStarts) break;
            ::Sleep(50);
        }
        return SplitLines(log);
    }

    SeamsGuard seams;
    MessageBoxRecorder recorder;
    TempFolder app;
    TempFolder data;
    std::wstring clip;
    long expectedStarts = 0;
    // Declared last, so the window is destroyed before the folders and the recorder it works with.
    std::unique_ptr<TestConvertForm> form;
};

TEST_F(PreviewTest, TwoPressesStartTwoPlayersWithQuotedPaths) {
    ListClip();
    ::SendMessageW(form->PreviewButton.Handle(), BM_CLICK, 0, 0);
    ::SendMessageW(form->PreviewButton.Handle(), BM_CLICK, 0, 0);
    // Must be set before Started() is called, or it would not wait for both players.
    expectedStarts = 2;
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(Screen.Cursor(), crDefault);
    // Both paths are quoted separately, and nothing else is passed to the player.
    const std::string expected = ToUtf8(L"\"" + AppFolder() + L"ffplay.exe\" \"" + clip + L"\"");
    const std::vector<std::string> started = Started();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0], expected);
    EXPECT_EQ(started[1], expected);
}

TEST_F(PreviewTest, ChecksTheChoiceFirst) {
    struct Case {
        const char* name;
        // Receives the fixture by reference, which is why the fixture's members are public:
        // protected ones could not be reached through a PreviewTest& from the test's own derived
        // class.
        std::function<void(PreviewTest&)> arrange;
        const wchar_t* text;
        const wchar_t* caption;
        UINT flags;
    };
    const Case cases[] = {
        {"nothing read yet", [](PreviewTest&) {}, L"Please select one DVD video clip.", L"Information",
         MB_OK | MB_ICONINFORMATION},
        {"nothing selected",
         [](PreviewTest& t) {
             t.ListClip();
             // The clip stays listed with nothing selected, which must give the same message as an
             // empty list.
             t.form->VideoComboBox.SetItemIndex(-1);
         },
         L"Please select one DVD video clip.", L"Information", MB_OK | MB_ICONINFORMATION},
        {"clip gone",
         [](PreviewTest& t) {
             // Listing does not look at the file, so the clip can vanish afterwards. SetUp writes
             // it only once, so this case has to stay last.
             t.ListClip();
             ::DeleteFileW(t.clip.c_str());
         },
         L"Cannot read this video clip.", L"Error", MB_OK | MB_ICONERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window starts with an empty list; otherwise clips listed by earlier cases would
        // still be there. The recorder outlives the window and is emptied separately.
        form = std::make_unique<TestConvertForm>();
        recorder.boxes.clear();
        c.arrange(*this);
        form->PreviewButtonClick(nullptr);
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].text, c.text);
        EXPECT_EQ(recorder.boxes[0].caption, c.caption);
        EXPECT_EQ(recorder.boxes[0].flags, c.flags);
        // The box must belong to this case's window.
        EXPECT_EQ(recorder.boxes[0].owner, form->Handle());
    }
    EXPECT_FALSE(FileExists(AppFolder() + L"fakeconv.log")) << "no player was started";
}

TEST_F(PreviewTest, AMissingPlayerShowsNothing) {
    ASSERT_TRUE(::DeleteFileW((AppFolder() + L"ffplay.exe").c_str()));
    // The clip itself is present and selected, so the missing player is the only thing that can go
    // wrong.
    ListClip();
    form->PreviewButtonClick(nullptr);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(Screen.Cursor(), crDefault);
    EXPECT_TRUE(form->ConvertButton.Enabled());
}

}  // namespace
