// No DLL is loaded into Korvane from the current folder or PATH: a DLL of
// the decryption library's name put there (tests/tools/decoy, which marks
// being loaded) stays unloaded when a disc is opened with libdvdread and
// libdvdnav, by the libraries alone and after the programs' start-up; one
// in the program's own folder is the one the library takes.
#include <gtest/gtest.h>

#include "Files.h"
#include "TestSupport.h"

namespace {

const wchar_t kDecoyName[] = L"libdvdcss-2.dll";

std::wstring DecoyPath() { return TestToolsDir() + L"decoy\\" + kDecoyName; }

bool Marked(const std::wstring& folder) { return FileExists(folder + kDecoyName + L".loaded"); }

}  // namespace

TEST(LibraryLoad, ADecryptionLibraryComesOnlyFromTheProgramFolder) {
    struct Case {
        const char* what;
        const wchar_t* mode;      // dllsearch.exe's mode
        bool besideProgram;       // a decoy in the program's folder too
        bool loadedFromProgram;   // expected: the program folder's decoy loaded
        bool loadedFromElsewhere; // expected: the current folder's or PATH's loaded
    };
    const Case cases[] = {
        {"the libraries alone", L"library", false, false, false},
        {"after the programs' start", L"startup", false, false, false},
        {"the library takes the program folder's", L"library", true, true, false},
        // Without the start-up, Windows' search takes a planted DLL: what
        // the two cases above guard against, and that the decoy marks it.
        {"a bare name without the start-up", L"bare", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder program, current, onPath;
        for (const wchar_t* file : {L"dllsearch.exe", L"libdvdread-8.dll", KORVANE_DVDNAV_DLL}) {
            ASSERT_TRUE(::CopyFileW((TestToolsDir() + file).c_str(), (program.Path() + file).c_str(), FALSE)) << ToUtf8(file);
        }
        for (const TempFolder* folder : {&current, &onPath}) {
            ASSERT_TRUE(::CopyFileW(DecoyPath().c_str(), (folder->Path() + kDecoyName).c_str(), FALSE));
        }
        if (c.besideProgram) {
            ASSERT_TRUE(::CopyFileW(DecoyPath().c_str(), (program.Path() + kDecoyName).c_str(), FALSE));
        }
        const RunResult run = RunCaptured(QuoteArgument(program.Path() + L"dllsearch.exe") + L" " + c.mode + L" " +
                                          QuoteArgument(DiscPath("two-titles")) + L" " +
                                          QuoteArgument(current.Path()) + L" " + QuoteArgument(onPath.Path()));
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_EQ(Marked(program.Path()), c.loadedFromProgram);
        EXPECT_EQ(Marked(current.Path()) || Marked(onPath.Path()), c.loadedFromElsewhere);
    }
}

// The command line lists a disc (libdvdread and libdvdnav open it) from a
// folder holding the decoy, with the decoy's folder first on PATH too: it
// stays unloaded.
TEST(LibraryLoad, TheCommandLineTakesNoneFromTheCurrentFolderOrPath) {
    TempFolder program, current, onPath;
    for (const wchar_t* file : {L"korvane-cli.exe", L"libdvdread-8.dll", KORVANE_DVDNAV_DLL}) {
        ASSERT_TRUE(::CopyFileW((BinDir() + file).c_str(), (program.Path() + file).c_str(), FALSE)) << ToUtf8(file);
    }
    for (const TempFolder* folder : {&current, &onPath}) {
        ASSERT_TRUE(::CopyFileW(DecoyPath().c_str(), (folder->Path() + kDecoyName).c_str(), FALSE));
    }
    wchar_t here[MAX_PATH] = {}, path[32768] = {};
    ::GetCurrentDirectoryW(MAX_PATH, here);
    ::GetEnvironmentVariableW(L"PATH", path, 32768);
    ASSERT_TRUE(::SetCurrentDirectoryW(current.Path().c_str()));
    ::SetEnvironmentVariableW(L"PATH", (onPath.Path() + L";" + path).c_str());
    const RunResult run = RunCaptured(QuoteArgument(program.Path() + L"korvane-cli.exe") + L" list " +
                                      QuoteArgument(DiscPath("two-titles")));
    ::SetEnvironmentVariableW(L"PATH", path);
    ::SetCurrentDirectoryW(here);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("Title 2 (0:00:20, 1 chapter) - main film"), std::string::npos) << run.output;
    EXPECT_FALSE(Marked(current.Path()) || Marked(onPath.Path()));
}
