// The navigation fuzz cases (tests/NavMutations.h) and the hostile discs of
// scripts/make-discs.sh replayed natively under AddressSanitizer and
// UndefinedBehaviorSanitizer, over libdvdnav and libdvdread compiled for
// Linux from the same patched sources as the DLLs: each title played
// through the navigator as NavigationReader plays it, to its end (the
// title left, a cell played again, the navigator stopped or failed) or to
// a bound of the title set's sectors. A report, a crash or a case that
// does not end within its time fails the run.
//   nav_asan DISCS [SEED CASES]
// DISCS is build/discs. Without SEED it replays the hostile discs and the
// Windows test's cases (tests/DiscFuzzTest.cpp); with SEED, CASES cases of
// each of the three discs (seeds SEED, SEED+1, SEED+2): a longer run by
// hand. The cases run in child processes, as many at a time as there are
// cores (six at most). Prints the counts; exit code 0 when every case
// ended cleanly.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <dvdnav/dvdnav.h>
}
#include <sanitizer/common_interface_defs.h>

#include "../NavMutations.h"

namespace {

using nav_mutations::Change;
using nav_mutations::DiscFile;

constexpr unsigned kCaseSeconds = 60;
constexpr int kMostEventsWithoutBlock = 100000;

char currentCase[1024] = "";

void OnAlarm(int) {
    static const char text[] = "nav_asan: case hung: ";
    if (write(2, text, sizeof text - 1) < 0 || write(2, currentCase, std::strlen(currentCase)) < 0) {}
    std::_Exit(3);
}

// A sanitizer's report names the case it came from.
void NameCase() {
    static const char text[] = "nav_asan: in case ";
    if (write(2, text, sizeof text - 1) < 0 || write(2, currentCase, std::strlen(currentCase)) < 0) {}
}

void SilentNavigator(void*, dvdnav_logger_level_t, const char*, va_list) {}

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool EndsWith(const std::string& name, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
}

struct Counts {
    unsigned long long cases = 0, titles = 0, ended = 0, bounded = 0, blocks = 0;
};

// Plays each title (four at most) as NavigationReader does: from its first
// chapter, stills and waits skipped, until it leaves the title's domain or
// set, comes back to a cell it played, stops or fails, or has handed out
// the title set's sectors.
void PlayTitles(const std::string& folder, uint64_t mostBlocks, Counts& counts) {
    static const dvdnav_logger_cb silent{SilentNavigator};
    dvdnav_t* navigator = nullptr;
    if (dvdnav_open2(&navigator, nullptr, &silent, folder.c_str()) != DVDNAV_STATUS_OK) return;
    int32_t titles = 0;
    if (dvdnav_get_number_of_titles(navigator, &titles) == DVDNAV_STATUS_OK) {
        static uint8_t block[DVD_VIDEO_LB_LEN];
        for (int32_t title = 1; title <= titles && title <= 4; ++title) {
            if (dvdnav_part_play(navigator, title, 1) != DVDNAV_STATUS_OK) continue;
            ++counts.titles;
            std::set<std::pair<int32_t, int32_t>> played;
            int32_t domain = DVD_DOMAIN_VTSTitle;
            uint64_t handed = 0;
            int idle = 0;
            bool ended = false;
            while (!ended && handed < mostBlocks && idle < kMostEventsWithoutBlock) {
                int32_t event = 0, length = 0;
                if (dvdnav_get_next_block(navigator, block, &event, &length) != DVDNAV_STATUS_OK) break;
                ++idle;
                switch (event) {
                case DVDNAV_BLOCK_OK:
                case DVDNAV_NAV_PACKET:
                    if (event == DVDNAV_NAV_PACKET) (void)dvdnav_get_current_nav_dsi(navigator);
                    ++handed;
                    idle = 0;
                    break;
                case DVDNAV_VTS_CHANGE: domain = reinterpret_cast<dvdnav_vts_change_event_t*>(block)->new_domain; break;
                case DVDNAV_CELL_CHANGE: {
                    int32_t t = 0, chain = 0, program = 0;
                    dvdnav_current_title_program(navigator, &t, &chain, &program);
                    const int32_t cell = reinterpret_cast<dvdnav_cell_change_event_t*>(block)->cellN;
                    ended = domain != DVD_DOMAIN_VTSTitle || !played.insert({chain, cell}).second;
                    break;
                }
                case DVDNAV_STILL_FRAME: dvdnav_still_skip(navigator); break;
                case DVDNAV_WAIT: dvdnav_wait_skip(navigator); break;
                case DVDNAV_STOP: ended = true; break;
                default: break;
                }
            }
            counts.blocks += handed;
            if (handed >= mostBlocks || idle >= kMostEventsWithoutBlock) {
                ++counts.bounded;
            } else {
                ++counts.ended;
            }
        }
    }
    dvdnav_close(navigator);
}

bool WriteAt(const std::string& path, size_t offset, const std::string& bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// The title VOB sectors of a disc's files, a bound on what a title plays.
uint64_t TitleSectors(const std::vector<DiscFile>& files) {
    uint64_t sectors = 0;
    for (const DiscFile& file : files) {
        if (EndsWith(file.name, ".VOB") && file.name.rfind("VTS_", 0) == 0 && !EndsWith(file.name, "_0.VOB")) {
            sectors += file.bytes.size() / DVD_VIDEO_LB_LEN;
        }
    }
    return sectors + 16;
}

struct Run {
    std::string disc;
    uint64_t seed;  // 0: the disc as it is (a hostile disc)
    uint32_t cases;
};

// Cases of a run whose index % workers == worker, in the folder work.
void RunCases(const std::string& discs, const Run& run, unsigned worker, unsigned workers, const std::string& work,
              Counts& counts) {
    const std::string source = discs + "/" + run.disc + "/VIDEO_TS/", target = work + "/VIDEO_TS/";
    mkdir(target.c_str(), 0755);
    std::vector<DiscFile> files, ifos, vobs;
    for (const std::string& name : FilesIn(source)) {
        files.push_back({name, ReadAll(source + name)});
        std::ofstream(target + name, std::ios::binary | std::ios::trunc) << files.back().bytes;
        if (EndsWith(name, ".IFO")) ifos.push_back(files.back());
        if (name.rfind("VTS_", 0) == 0 && EndsWith(name, ".VOB") && !EndsWith(name, "_0.VOB"))
            vobs.push_back(files.back());
    }
    const nav_mutations::DiscPlan plan = nav_mutations::PlanOf(ifos, vobs);
    const uint64_t mostBlocks = TitleSectors(files);
    const uint32_t cases = run.seed == 0 ? 1 : run.cases;
    for (uint32_t index = worker; index < cases; index += workers) {
        std::string description = "as made";
        std::vector<Change> undo;
        if (run.seed != 0) {
            description.clear();
            for (const Change& change : nav_mutations::MutatedCase(plan, run.seed, index, description)) {
                std::vector<std::string> names = {change.file};
                if (EndsWith(change.file, ".IFO"))
                    names.push_back(change.file.substr(0, change.file.size() - 4) + ".BUP");
                for (const std::string& name : names) {
                    for (const DiscFile& file : files) {
                        if (file.name != name || change.offset >= file.bytes.size()) continue;
                        const std::string written = change.bytes.substr(0, file.bytes.size() - change.offset);
                        undo.push_back({name, change.offset, file.bytes.substr(change.offset, written.size())});
                        WriteAt(target + name, change.offset, written);
                    }
                }
            }
        }
        std::snprintf(currentCase, sizeof currentCase, "%s seed %llu case %u: %s\n", run.disc.c_str(),
                      static_cast<unsigned long long>(run.seed), index, description.c_str());
        alarm(kCaseSeconds);
        PlayTitles(work, mostBlocks, counts);
        alarm(0);
        ++counts.cases;
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) WriteAt(target + it->file, it->offset, it->bytes);
    }
    for (const std::string& name : FilesIn(target)) unlink((target + name).c_str());
    rmdir(target.c_str());
}

}  // namespace

// Leaks are not what this run looks for (a damaged disc's failed reads may
// leave some behind); the Windows fuzz test bounds the memory.
extern "C" const char* __asan_default_options() { return "detect_leaks=0:abort_on_error=1"; }

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: nav_asan DISCS [SEED CASES]\n");
        return 2;
    }
    const std::string discs = argv[1];
    std::vector<Run> runs;
    if (argc == 4) {
        const uint64_t seed = std::strtoull(argv[2], nullptr, 10);
        const uint32_t cases = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
        runs = {{"captions", seed, cases}, {"episodes", seed + 1, cases}, {"angles", seed + 2, cases}};
    } else {
        for (const std::string& name : FilesIn(discs)) {
            if (name.rfind("hostile-", 0) == 0) runs.push_back({name, 0, 1});
        }
        // The Windows test's runs.
        runs.push_back({"captions", 11, 1200});
        runs.push_back({"episodes", 12, 1000});
        runs.push_back({"angles", 13, 800});
    }
    for (const Run& run : runs) {
        struct stat info;
        if (stat((discs + "/" + run.disc + "/VIDEO_TS").c_str(), &info) != 0) {
            std::fprintf(stderr, "nav_asan: no disc %s in %s (run scripts/make-discs.sh)\n", run.disc.c_str(),
                         discs.c_str());
            return 2;
        }
    }
    signal(SIGALRM, OnAlarm);
    __sanitizer_set_death_callback(NameCase);
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const unsigned workers = static_cast<unsigned>(std::max(1L, std::min(6L, cores)));
    // Each worker a child with a work folder of its own; its counts come
    // back through a pipe.
    std::vector<std::pair<pid_t, int>> children;
    for (unsigned worker = 0; worker < workers; ++worker) {
        int ends[2];
        if (pipe(ends) != 0) return 2;
        const pid_t child = fork();
        if (child < 0) return 2;
        if (child == 0) {
            close(ends[0]);
            char folder[] = "/tmp/korvane-nav-asan-XXXXXX";
            if (!mkdtemp(folder)) std::_Exit(2);
            Counts counts;
            for (const Run& run : runs) {
                // A hostile disc is one case: the first worker plays it.
                if (run.seed == 0 && worker != 0) continue;
                RunCases(discs, run, run.seed == 0 ? 0 : worker, run.seed == 0 ? 1 : workers, folder, counts);
            }
            rmdir(folder);
            if (write(ends[1], &counts, sizeof counts) != static_cast<ssize_t>(sizeof counts)) std::_Exit(2);
            std::_Exit(0);
        }
        close(ends[1]);
        children.push_back({child, ends[0]});
    }
    Counts total;
    int failed = 0;
    for (const auto& child : children) {
        Counts counts;
        const bool got = read(child.second, &counts, sizeof counts) == static_cast<ssize_t>(sizeof counts);
        close(child.second);
        int status = 0;
        waitpid(child.first, &status, 0);
        if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failed;
            continue;
        }
        total.cases += counts.cases;
        total.titles += counts.titles;
        total.ended += counts.ended;
        total.bounded += counts.bounded;
        total.blocks += counts.blocks;
    }
    std::printf(
        "native sanitized navigation fuzz: %llu cases in %u children, %llu titles played (%llu ended, %llu "
        "at the bound), %llu MB handed out, %d children failed\n",
        total.cases, workers, total.titles, total.ended, total.bounded, (total.blocks * DVD_VIDEO_LB_LEN) >> 20,
        failed);
    return failed == 0 ? 0 : 1;
}
