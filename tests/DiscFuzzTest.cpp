// A damaged or hostile disc never crashes Korvane: seeded damage to the IFO
// and BUP files of the test discs (tests/IfoMutations.h), each case read as
// Read lists titles and as a conversion's title reader reads them
// (tests/tools/discfuzz), ends in titles listed or a clean error, never in
// a crash or a hang; and seeded damage to their navigation packs and
// program commands (tests/NavMutations.h), each title read through the
// disc navigator as Convert and Preview read it (tests/tools/navfuzz),
// ends, read or failed, never in a crash or a hang. The cases run in child
// processes, a batch each, so that a crash fails its case and the rest
// still run; each case has a time limit, and the children's memory is
// checked against a bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IfoMutations.h"
#include "TestSupport.h"
#include "Text.h"

namespace {

// A case that has not ended after this long is taken as hung.
constexpr ULONGLONG kCaseMilliseconds = 30000;
// The most a batch's process may have taken at its peak.
constexpr uint64_t kPeakBytesLimit = uint64_t{512} << 20;
constexpr uint32_t kCasesPerBatch = 80;

struct FuzzRun {
    const char* disc;
    uint64_t seed;  // 0: the fixed cases
    uint32_t cases;
    const wchar_t* tool = L"discfuzz.exe";  // and its first arguments
};

struct Tally {
    uint32_t cases = 0;
    uint32_t cleanErrors = 0;     // no title listed
    uint32_t titlesListed = 0;    // cases with titles
    uint64_t titles = 0;
    uint64_t bytesRead = 0;
    uint64_t peakBytes = 0;
    uint32_t titlesFailed = 0;          // titles whose reading failed cleanly
    std::vector<std::string> failures;  // crashes and hangs, with their case
};

// Runs cases first..last of a seed on a disc in one child process, reading
// its lines as they come; returns the case it stopped in, if it crashed or
// hung there, else last + 1.
uint32_t RunBatch(const FuzzRun& run, uint32_t first, uint32_t last, const std::wstring& work, Tally& tally) {
    wchar_t arguments[96];
    std::swprintf(arguments, 96, L" %llu %u %u", static_cast<unsigned long long>(run.seed), first, last);
    const std::wstring tool = run.tool;
    const size_t space = tool.find(L' ');
    const std::wstring commandLine = QuoteArgument(TestToolsDir() + tool.substr(0, space)) +
                                     (space == std::wstring::npos ? L"" : tool.substr(space)) + L" " +
                                     QuoteArgument(DiscPath(run.disc)) + L" " + QuoteArgument(work) + arguments;
    KillOnCloseJob job;
    ChildProcess child = StartChild(commandLine, ConsoleOnPipes(&job));
    if (!child.Started()) {
        tally.failures.push_back("cannot start " + ToUtf8(tool));
        return last + 1;
    }
    std::string pending, line, running;
    long current = -1;
    ULONGLONG startedAt = ::GetTickCount64();
    bool hung = false;
    auto takeLines = [&] {
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            unsigned index = 0, titles = 0, failed = 0;
            unsigned long long bytes = 0, peak = 0;
            if (std::sscanf(line.c_str(), "start %u", &index) == 1) {
                current = static_cast<long>(index);
                running = line.substr(6);
                startedAt = ::GetTickCount64();
            } else if (int fields = std::sscanf(line.c_str(), "end %u titles %u bytes %llu failed %u", &index, &titles,
                                                &bytes, &failed);
                       fields >= 3) {
                if (fields == 4) tally.titlesFailed += failed;
                current = -1;
                ++tally.cases;
                if (titles == 0) {
                    ++tally.cleanErrors;
                } else {
                    ++tally.titlesListed;
                }
                tally.titles += titles;
                tally.bytesRead += bytes;
            } else if (std::sscanf(line.c_str(), "peak %llu", &peak) == 1) {
                tally.peakBytes = std::max<uint64_t>(tally.peakBytes, peak);
            }
        }
    };
    char buffer[4096];
    for (;;) {
        DWORD available = 0, got = 0;
        if (::PeekNamedPipe(child.output.Get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            if (::ReadFile(child.output.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
                pending.append(buffer, got);
                takeLines();
            }
            continue;
        }
        if (::WaitForSingleObject(child.process.Get(), 10) == WAIT_OBJECT_0) {
            while (::ReadFile(child.output.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
                pending.append(buffer, got);
            }
            takeLines();
            break;
        }
        if (current >= 0 && ::GetTickCount64() - startedAt > kCaseMilliseconds) {
            job.TerminateAll(1);
            ::WaitForSingleObject(child.process.Get(), INFINITE);
            hung = true;
            break;
        }
    }
    DWORD exitCode = 0;
    ::GetExitCodeProcess(child.process.Get(), &exitCode);
    char what[512];
    if (current >= 0) {
        std::snprintf(what, sizeof what, "%s seed %llu case %ld%s: %s (exit code 0x%lX)", run.disc,
                      static_cast<unsigned long long>(run.seed), current, running.c_str(),
                      hung ? "hung" : "crashed", static_cast<unsigned long>(exitCode));
        tally.failures.push_back(what);
        ++tally.cases;
        return static_cast<uint32_t>(current);
    }
    if (exitCode != 0) {
        std::snprintf(what, sizeof what, "%s seed %llu: discfuzz.exe ended with 0x%lX outside a case", run.disc,
                      static_cast<unsigned long long>(run.seed), static_cast<unsigned long>(exitCode));
        tally.failures.push_back(what);
    }
    return last + 1;
}

}  // namespace

TEST(DiscFuzz, DamagedIfoFilesGiveTitlesOrACleanErrorNeverACrash) {
    uint32_t fixedCases[2] = {};
    for (const ifo_mutations::FixedCase& c : ifo_mutations::FixedCases()) ++fixedCases[std::string(c.disc) == "two-sets"];
    const FuzzRun runs[] = {
        {"two-titles", 0, fixedCases[0]},
        {"two-sets", 0, fixedCases[1]},
        {"two-titles", 1, 150},
        {"two-sets", 2, 150},
    };
    Tally tally;
    const ULONGLONG started = ::GetTickCount64();
    for (const FuzzRun& run : runs) {
        TempFolder work;
        const std::wstring folder = work.Path().substr(0, work.Path().size() - 1);
        for (uint32_t first = 0; first < run.cases;) {
            const uint32_t last = std::min(first + kCasesPerBatch, run.cases) - 1;
            const uint32_t stopped = RunBatch(run, first, last, folder, tally);
            first = stopped <= last ? stopped + 1 : last + 1;
        }
    }
    std::printf("disc fuzz: %u cases, %u clean errors, %u with titles listed (%llu titles, %llu MB read), "
                "%u crashes or hangs; peak memory %llu MB; %.1f s\n",
                tally.cases, tally.cleanErrors, tally.titlesListed, static_cast<unsigned long long>(tally.titles),
                static_cast<unsigned long long>(tally.bytesRead >> 20), static_cast<unsigned>(tally.failures.size()),
                static_cast<unsigned long long>(tally.peakBytes >> 20), (::GetTickCount64() - started) / 1000.0);
    for (const std::string& failure : tally.failures) ADD_FAILURE() << failure;
    EXPECT_EQ(tally.cases, fixedCases[0] + fixedCases[1] + 300u);
    EXPECT_GT(tally.peakBytes, 0u) << "no batch reported its peak memory";
    EXPECT_LT(tally.peakBytes, kPeakBytesLimit);
    // Damage the disc reader shrugs off still lists titles; some damage
    // leaves none. Both outcomes occur, so the cases reach both paths.
    EXPECT_GT(tally.titlesListed, 0u);
    EXPECT_GT(tally.cleanErrors, 0u);
}

// The navigation cases: a batch per child, as many children at a time as
// the machine has cores (two at least, six at most), each in a work folder
// of its own with a private copy of its disc.
TEST(DiscFuzz, DamagedNavigationEndsReadOrFailedNeverACrashOrAHang) {
    const FuzzRun runs[] = {
        {"captions", 11, 1200, L"navfuzz.exe cases"},
        {"episodes", 12, 1000, L"navfuzz.exe cases"},
        {"angles", 13, 800, L"navfuzz.exe cases"},
    };
    constexpr uint32_t kNavCasesPerBatch = 100;
    struct Batch {
        const FuzzRun* run;
        uint32_t first, last;
    };
    std::vector<Batch> batches;
    uint32_t expected = 0;
    for (const FuzzRun& run : runs) {
        expected += run.cases;
        for (uint32_t first = 0; first < run.cases; first += kNavCasesPerBatch) {
            batches.push_back({&run, first, std::min(first + kNavCasesPerBatch, run.cases) - 1});
        }
    }
    const unsigned workers = std::max(2u, std::min(6u, std::thread::hardware_concurrency()));
    Tally tally;
    std::mutex lock;
    std::atomic<size_t> next{0};
    const ULONGLONG started = ::GetTickCount64();
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (size_t b; (b = next.fetch_add(1)) < batches.size();) {
                const Batch& batch = batches[b];
                Tally own;
                for (uint32_t first = batch.first; first <= batch.last;) {
                    // A fresh folder per child: a crash leaves its copy changed.
                    std::unique_ptr<TempFolder> work;
                    {
                        const std::lock_guard<std::mutex> hold(lock);
                        work = std::make_unique<TempFolder>();
                    }
                    const std::wstring folder = work->Path().substr(0, work->Path().size() - 1);
                    const uint32_t stopped = RunBatch(*batch.run, first, batch.last, folder, own);
                    first = stopped <= batch.last ? stopped + 1 : batch.last + 1;
                }
                const std::lock_guard<std::mutex> hold(lock);
                tally.cases += own.cases;
                tally.cleanErrors += own.cleanErrors;
                tally.titlesListed += own.titlesListed;
                tally.titles += own.titles;
                tally.titlesFailed += own.titlesFailed;
                tally.bytesRead += own.bytesRead;
                tally.peakBytes = std::max(tally.peakBytes, own.peakBytes);
                tally.failures.insert(tally.failures.end(), own.failures.begin(), own.failures.end());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::printf(
        "navigation fuzz: %u cases in %u children at a time, %u without titles, %u with titles "
        "(%llu titles, %u of them failed cleanly, %llu MB read), %u crashes or hangs; peak memory %llu MB; "
        "%.1f s\n",
        tally.cases, workers, tally.cleanErrors, tally.titlesListed, static_cast<unsigned long long>(tally.titles),
        tally.titlesFailed, static_cast<unsigned long long>(tally.bytesRead >> 20),
        static_cast<unsigned>(tally.failures.size()), static_cast<unsigned long long>(tally.peakBytes >> 20),
        (::GetTickCount64() - started) / 1000.0);
    for (const std::string& failure : tally.failures) ADD_FAILURE() << failure;
    EXPECT_EQ(tally.cases, expected);
    EXPECT_LT(tally.peakBytes, kPeakBytesLimit);
    // Damage the navigator plays through and damage that fails a title
    // both occur, so the cases reach both paths.
    EXPECT_GT(tally.titlesFailed, 0u);
    EXPECT_GT(tally.titles, tally.titlesFailed);
}
