// Discs a scratch, a bad copy or a crafted download can give (the hostile-*
// discs of scripts/make-discs.sh, one byte or command of a test disc
// changed): each title is fed as Convert feeds it, through the disc
// navigator (tests/tools/navfuzz), in a child process with a time limit.
// A title plays whole, or its feed ends with the message that names it
// and the place it broke; it never crashes, never hangs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// The most a disc's titles may take to play here: a few seconds each on
// any machine; a hang runs into it.
constexpr DWORD kDiscMilliseconds = 120000;

struct TitlePlay {
    int number = 0;
    std::string outcome;  // finished, read, open, ...
    unsigned long long bytes = 0, titleBytes = 0;
    unsigned long sector = 0;
    std::string message;
};

struct DiscPlay {
    bool ended = false;  // the child ended by itself, with exit code 0
    std::string what;    // how it ended otherwise
    std::vector<TitlePlay> titles;
};

DiscPlay PlayDisc(const std::string& disc) {
    DiscPlay play;
    KillOnCloseJob job;
    ChildProcess child =
        StartChild(QuoteArgument(TestToolsDir() + L"navfuzz.exe") + L" play " + QuoteArgument(DiscPath(disc)),
                   ConsoleOnPipes(&job));
    if (!child.Started()) {
        play.what = "navfuzz.exe did not start";
        return play;
    }
    std::string output;
    char buffer[4096];
    const ULONGLONG end = ::GetTickCount64() + kDiscMilliseconds;
    for (;;) {
        DWORD available = 0, got = 0;
        if (::PeekNamedPipe(child.output.Get(), nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
            ::ReadFile(child.output.Get(), buffer, sizeof buffer, &got, nullptr)) {
            output.append(buffer, got);
            continue;
        }
        if (::WaitForSingleObject(child.process.Get(), 10) == WAIT_OBJECT_0) break;
        if (::GetTickCount64() > end) {
            job.TerminateAll(1);
            ::WaitForSingleObject(child.process.Get(), INFINITE);
            play.what = "hung";
            break;
        }
    }
    DWORD got = 0;
    while (::ReadFile(child.output.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
    DWORD exitCode = 1;
    ::GetExitCodeProcess(child.process.Get(), &exitCode);
    if (play.what.empty() && exitCode != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "crashed (exit code 0x%lX)", static_cast<unsigned long>(exitCode));
        play.what = text;
    }
    play.ended = play.what.empty();
    for (size_t at = 0, next; (next = output.find('\n', at)) != std::string::npos; at = next + 1) {
        const std::string line = output.substr(at, next - at);
        TitlePlay title;
        char outcome[16] = {};
        int used = 0;
        if (std::sscanf(line.c_str(), "title %d outcome %15s bytes %llu of %llu sector %lu: %n", &title.number, outcome,
                        &title.bytes, &title.titleBytes, &title.sector, &used) == 5) {
            title.outcome = outcome;
            title.message = line.substr(static_cast<size_t>(used));
            while (!title.message.empty() && title.message.back() == '\r') title.message.pop_back();
            play.titles.push_back(title);
        }
    }
    return play;
}

// What a title of a hostile disc must give: played whole, or a failed
// feed naming it.
enum class Expect { Whole, Failed };

struct HostileCase {
    const char* disc;
    int title;
    Expect expect;
};

void CheckDiscs(const std::vector<HostileCase>& cases) {
    std::map<std::string, DiscPlay> plays;  // each disc played once
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "hostile-" << c.disc << " title " << c.title);
        if (!plays.count(c.disc)) plays[c.disc] = PlayDisc(std::string("hostile-") + c.disc);
        const DiscPlay& play = plays[c.disc];
        ASSERT_TRUE(play.ended) << play.what;
        const TitlePlay* title = nullptr;
        for (const TitlePlay& each : play.titles) {
            if (each.number == c.title) title = &each;
        }
        ASSERT_NE(title, nullptr) << "the title was not listed";
        if (c.expect == Expect::Whole) {
            EXPECT_EQ(title->outcome, "finished") << title->message;
            EXPECT_EQ(title->bytes, title->titleBytes);
            continue;
        }
        // Convert's message: the title, the sector after the last one fed,
        // and about how far into the title that is.
        EXPECT_EQ(title->outcome, "read");
        EXPECT_LT(title->bytes, title->titleBytes);
        char prefix[96];
        std::snprintf(prefix, sizeof prefix, "Cannot read title %d of the disc at sector %lu (about ", c.title,
                      title->sector);
        EXPECT_EQ(title->message.substr(0, std::strlen(prefix)), prefix);
        EXPECT_NE(title->message.find(" into the title). The disc may be scratched or copy-protected."),
                  std::string::npos)
            << title->message;
    }
}

}  // namespace

// First Play's JumpTT made JumpVTS_PTT: a jump into a title's domain while
// no title set is open (a NULL read in the navigator). The jump goes
// nowhere, and the title, played directly, plays whole.
TEST(HostileDisc, JumpIntoATitleWithNoTitleSetOpen) { CheckDiscs({{"first-play-title-set", 1, Expect::Whole}}); }

// Commands that link on without playing (a hang at full speed in the
// navigator): First Play linking to chain 0; the title's post command
// linking to its own tail, to cell 0, to program 0. Each title plays whole
// and its feed ends.
TEST(HostileDisc, CommandsThatGoRoundEnd) {
    CheckDiscs({{"first-play-chain-0", 1, Expect::Whole},
                {"post-tail", 1, Expect::Whole},
                {"post-cell-0", 1, Expect::Whole},
                {"post-program-0", 1, Expect::Whole}});
}

// Navigation packs that lead nowhere (endless playback of one unit): a
// next-unit offset of 0, a DSI that is not read. The navigator ends the
// cell there; the damaged title's feed fails, naming it, and the disc's
// other title plays whole.
TEST(HostileDisc, UnitsThatPointToThemselvesFailTheTitle) {
    CheckDiscs(
        {{"next-unit-0", 1, Expect::Failed}, {"next-unit-0", 2, Expect::Whole}, {"dsi-not-read", 1, Expect::Failed}});
}

// Reads out of bounds (under Wine they pass silently; the native run,
// DiscFuzz.NativeNavigationSanitizers, replays these discs under the
// sanitizers): a PCI packet length past the block (in title 2, which
// title 4 plays too), a DSI's sector number of 0x7FFFFFFF, post commands
// that leave the cell number past the chain.
TEST(HostileDisc, NavigationOutOfBoundsFailsOrPlaysWhole) {
    CheckDiscs({{"pci-length", 2, Expect::Failed},
                {"pci-length", 4, Expect::Failed},
                {"pci-length", 1, Expect::Whole},
                {"nav-sector", 1, Expect::Failed},
                {"nav-sector", 2, Expect::Whole},
                {"post-no-link", 1, Expect::Whole}});
}
