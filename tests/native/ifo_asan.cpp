// The disc fuzz cases (tests/IfoMutations.h) replayed natively under
// AddressSanitizer and UndefinedBehaviorSanitizer, over libdvdread and
// libdvdnav compiled for Linux from the same patched sources as the DLLs:
// faults Wine's heap lets pass silently (overruns, reads out of bounds,
// frees twice) end the run here with the sanitizer's report.
//   ifo_asan DISCS [SEED CASES]
// DISCS is build/discs (scripts/make-discs.sh). Without SEED it runs the
// Windows test's cases; with SEED, CASES cases of that seed on each of the
// two discs (a longer run by hand). Each case is read as
// Korvane reads it (the IFO walk of ReadDiscTitles and the first MiB of
// each title's cells through DVDReadBlocks) and then played through libdvdnav
// (each title played for a bounded number of blocks). Prints the counts;
// exit code 0 when every case ended cleanly, 1 on a case that hung.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
}

#include "../IfoMutations.h"

namespace {

using ifo_mutations::DiscFile;

constexpr unsigned kCaseSeconds = 30;
constexpr uint64_t kReadBytesPerTitle = 1 << 20;
constexpr int kNavigatorBlocksPerTitle = 1000;

const char* currentCase = "";

void OnAlarm(int) {
    std::fprintf(stderr, "ifo_asan: case hung: %s\n", currentCase);
    std::_Exit(1);
}

void Silent(void*, dvd_logger_level_t, const char*, va_list) {}
void SilentNavigator(void*, dvdnav_logger_level_t, const char*, va_list) {}

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::vector<std::string> FilesEndingIn(const std::string& folder, const char* suffix) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, suffix) == 0) names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

struct Counts {
    unsigned cases = 0, cleanErrors = 0, titlesListed = 0, titles = 0;
    uint64_t bytesRead = 0, navigatorBlocks = 0;
};

// The title walk of ReadDiscTitles and the reads of TitleReader, with their
// guards: the cells of each title's program chains, read in blocks of 512
// sectors, up to kReadBytesPerTitle.
unsigned ReadTitles(dvd_reader_t* disc, Counts& counts) {
    ifo_handle_t* vmg = ifoOpen(disc, 0);
    if (!vmg) return 0;
    unsigned listed = 0;
    if (vmg->tt_srpt && vmg->tt_srpt->title) {
        ifo_handle_t* sets[100] = {};
        bool tried[100] = {};
        static unsigned char block[512 * DVD_VIDEO_LB_LEN];
        for (int i = 0; i < vmg->tt_srpt->nr_of_srpts && i < 99; ++i) {
            const title_info_t& info = vmg->tt_srpt->title[i];
            const int set = info.title_set_nr;
            if (set < 1 || set > 99) continue;
            if (!tried[set]) {
                tried[set] = true;
                sets[set] = ifoOpen(disc, set);
            }
            const ifo_handle_t* vts = sets[set];
            if (!vts || !vts->vtsi_mat || !vts->vts_ptt_srpt || !vts->vts_ptt_srpt->title) continue;
            const int inSet = info.vts_ttn;
            if (inSet < 1 || inSet > vts->vts_ptt_srpt->nr_of_srpts) continue;
            const ttu_t& unit = vts->vts_ptt_srpt->title[inSet - 1];
            if (!unit.ptt) continue;
            std::vector<std::pair<uint32_t, uint32_t>> cells;
            for (int p = 0; p < unit.nr_of_ptts; ++p) {
                const int pgcn = unit.ptt[p].pgcn;
                const pgcit_t* pgcit = vts->vts_pgcit;
                if (!pgcit || !pgcit->pgci_srp || pgcn < 1 || pgcn > pgcit->nr_of_pgci_srp) break;
                const pgc_t* pgc = pgcit->pgci_srp[pgcn - 1].pgc;
                if (!pgc) break;
                for (int a = 0; a < 8; ++a) (void)pgc->audio_control[a];
                if (!pgc->cell_playback) continue;
                for (int c = 0; c < pgc->nr_of_cells; ++c) {
                    const cell_playback_t& cell = pgc->cell_playback[c];
                    if (cell.last_sector >= cell.first_sector) cells.emplace_back(cell.first_sector, cell.last_sector);
                }
            }
            if (cells.empty()) continue;
            ++listed;
            dvd_file_t* file = DVDOpenFile(disc, set, DVD_READ_TITLE_VOBS);
            if (!file) continue;
            uint64_t read = 0;
            for (const auto& cell : cells) {
                for (uint64_t sector = cell.first; sector <= cell.second && read < kReadBytesPerTitle;) {
                    const uint64_t left = cell.second - sector + 1;
                    const size_t count = left < 512 ? static_cast<size_t>(left) : 512;
                    if (sector > 0x7FFFFFFF) break;
                    const ssize_t got = DVDReadBlocks(file, static_cast<int>(sector), count, block);
                    if (got <= 0) break;
                    read += static_cast<uint64_t>(got) * DVD_VIDEO_LB_LEN;
                    sector += static_cast<uint64_t>(got);
                }
            }
            counts.bytesRead += read;
            DVDCloseFile(file);
        }
        for (ifo_handle_t* set : sets) ifoClose(set);
    }
    ifoClose(vmg);
    return listed;
}

// Each title played through the navigator for a bounded number of blocks,
// as a player would: stills and waits skipped.
void Navigate(const std::string& folder, Counts& counts) {
    static const dvdnav_logger_cb silent{SilentNavigator};
    dvdnav_t* navigator = nullptr;
    if (dvdnav_open2(&navigator, nullptr, &silent, folder.c_str()) != DVDNAV_STATUS_OK) return;
    int32_t titles = 0;
    if (dvdnav_get_number_of_titles(navigator, &titles) == DVDNAV_STATUS_OK) {
        static uint8_t block[DVD_VIDEO_LB_LEN];
        for (int32_t title = 1; title <= titles && title <= 4; ++title) {
            if (dvdnav_title_play(navigator, title) != DVDNAV_STATUS_OK) continue;
            for (int n = 0; n < kNavigatorBlocksPerTitle; ++n) {
                int32_t event = 0, length = 0;
                if (dvdnav_get_next_block(navigator, block, &event, &length) != DVDNAV_STATUS_OK) break;
                ++counts.navigatorBlocks;
                if (event == DVDNAV_STOP) break;
                if (event == DVDNAV_STILL_FRAME) dvdnav_still_skip(navigator);
                if (event == DVDNAV_WAIT) dvdnav_wait_skip(navigator);
            }
        }
    }
    dvdnav_close(navigator);
}

}  // namespace

// Leaks are not what this run looks for: a damaged disc's failed reads
// may leave some behind, and the Windows fuzz test bounds the memory.
extern "C" const char* __asan_default_options() { return "detect_leaks=0:abort_on_error=1"; }

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: ifo_asan DISCS [SEED CASES]\n");
        return 2;
    }
    const std::string discs = argv[1];
    char workTemplate[] = "/tmp/korvane-ifo-asan-XXXXXX";
    if (!mkdtemp(workTemplate)) return 2;
    const std::string work = workTemplate, target = work + "/VIDEO_TS/";
    mkdir(target.c_str(), 0755);
    signal(SIGALRM, OnAlarm);

    struct Run {
        const char* disc;
        uint64_t seed;
        uint32_t cases;
    };
    uint32_t fixedCases[2] = {};
    for (const ifo_mutations::FixedCase& c : ifo_mutations::FixedCases()) ++fixedCases[std::string(c.disc) == "two-sets"];
    // The Windows test's runs (tests/DiscFuzzTest.cpp).
    std::vector<Run> runs = {{"two-titles", 0, fixedCases[0]}, {"two-sets", 0, fixedCases[1]},
                             {"two-titles", 1, 150},           {"two-sets", 2, 150}};
    if (argc == 4) {
        const uint64_t seed = std::strtoull(argv[2], nullptr, 10);
        const uint32_t cases = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
        runs = {{"two-titles", seed, cases}, {"two-sets", seed + 1, cases}};
    }
    Counts counts;
    for (const Run& run : runs) {
        const std::string source = discs + "/" + run.disc + "/VIDEO_TS/";
        std::vector<DiscFile> ifos;
        for (const std::string& name : FilesEndingIn(source, ".IFO")) ifos.push_back({name, ReadAll(source + name)});
        if (ifos.empty()) {
            std::fprintf(stderr, "ifo_asan: no IFO files in %s (run scripts/make-discs.sh)\n", source.c_str());
            return 2;
        }
        for (const std::string& name : FilesEndingIn(target, ".VOB")) unlink((target + name).c_str());
        for (const std::string& name : FilesEndingIn(source, ".VOB")) symlink((source + name).c_str(), (target + name).c_str());
        std::vector<const ifo_mutations::FixedCase*> fixed;
        for (const ifo_mutations::FixedCase& c : ifo_mutations::FixedCases()) {
            if (std::string(run.disc) == c.disc) fixed.push_back(&c);
        }
        for (uint32_t index = 0; index < run.cases; ++index) {
            std::string description;
            std::vector<DiscFile> files;
            if (run.seed == 0) {
                files = ifo_mutations::FixedCaseFiles(ifos, *fixed[index]);
                description = fixed[index]->what;
            } else {
                files = ifo_mutations::MutatedCase(ifos, run.seed, index, description);
            }
            for (const DiscFile& file : files) {
                std::ofstream(target + file.name, std::ios::binary | std::ios::trunc) << file.bytes;
            }
            char name[512];
            std::snprintf(name, sizeof name, "%s seed %llu case %u: %s", run.disc,
                          static_cast<unsigned long long>(run.seed), index, description.c_str());
            currentCase = name;
            std::fprintf(stderr, "%s\n", name);
            alarm(kCaseSeconds);
            static const dvd_logger_cb silent{Silent};
            dvd_reader_t* disc = DVDOpen2(nullptr, &silent, work.c_str());
            unsigned listed = 0;
            if (disc) {
                listed = ReadTitles(disc, counts);
                DVDClose(disc);
            }
            Navigate(work, counts);
            alarm(0);
            ++counts.cases;
            if (listed == 0) {
                ++counts.cleanErrors;
            } else {
                ++counts.titlesListed;
            }
            counts.titles += listed;
        }
    }
    for (const std::string& name : FilesEndingIn(target, ".VOB")) unlink((target + name).c_str());
    for (const std::string& name : FilesEndingIn(target, ".IFO")) unlink((target + name).c_str());
    for (const std::string& name : FilesEndingIn(target, ".BUP")) unlink((target + name).c_str());
    rmdir(target.c_str());
    rmdir(work.c_str());
    std::printf("native sanitized disc fuzz: %u cases, %u clean errors, %u with titles listed (%u titles, "
                "%llu MB read), %llu navigator blocks, 0 crashes\n",
                counts.cases, counts.cleanErrors, counts.titlesListed, counts.titles,
                static_cast<unsigned long long>(counts.bytesRead >> 20),
                static_cast<unsigned long long>(counts.navigatorBlocks));
    return 0;
}
