// Reads damaged copies of a test disc's IFO and BUP files the way Korvane
// does: lists the disc's titles (ReadDiscTitles, as Read does), then reads
// the first MiB of each with the title reader (as a conversion's feeder
// reads it: the title's first cells, or a cell the disc does not have).
// Started by the fuzz test, one batch of cases per run:
//   discfuzz.exe DISC WORK SEED FIRST LAST
// DISC is the undamaged disc's folder, WORK an empty folder of the test's,
// where each case's VIDEO_TS is written (the VOB files linked in once).
// The cases are those of tests/IfoMutations.h; seed 0 runs the fixed cases
// of DISC. Prints a line as each case starts ("start N") and one as it ends
// ("end N titles T bytes B", T = 0 when the disc read as one without
// titles), then "peak M" (the process's peak memory in bytes: the larger
// of its committed and its resident peak). A case that
// crashes ends the process at once with the exception's code: no dialog,
// no debugger.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "../IfoMutations.h"
#include "FuzzFiles.h"
#include "DiscTitles.h"
#include "Handle.h"
#include "Text.h"
#include "TitleReader.h"

namespace {

using ifo_mutations::DiscFile;

constexpr uint64_t kReadBytesPerTitle = 1 << 20;

using fuzz_files::EndOnCrash;
using fuzz_files::FilesIn;
using fuzz_files::ReadFileBytes;
using fuzz_files::WriteFileBytes;

// Reads up to kReadBytesPerTitle of the title with the title reader; the
// bytes read.
uint64_t ReadTitle(const std::wstring& disc, const DiscTitle& title) {
    TitleReader reader(disc, title);
    std::vector<unsigned char> block;
    while (reader.BytesRead() < kReadBytesPerTitle && reader.ReadNext(block) == TitleReader::Step::Data) {}
    return reader.BytesRead();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::SetUnhandledExceptionFilter(EndOnCrash);
    if (argc != 6) {
        std::fprintf(stderr, "usage: discfuzz DISC WORK SEED FIRST LAST\n");
        return 2;
    }
    const std::wstring disc = argv[1], work = argv[2];
    const uint64_t seed = std::wcstoull(argv[3], nullptr, 10);
    const uint32_t first = static_cast<uint32_t>(std::wcstoul(argv[4], nullptr, 10));
    const uint32_t last = static_cast<uint32_t>(std::wcstoul(argv[5], nullptr, 10));

    // A case may take this much memory and no more; a case past it ends the
    // process as a crash would (where the system enforces job limits).
    OwnedHandle job(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
    limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limit.ProcessMemoryLimit = size_t{1} << 30;
    if (job && ::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limit, sizeof limit)) {
        ::AssignProcessToJobObject(job.Get(), ::GetCurrentProcess());
    }

    // The undamaged IFOs, and the VOB files linked into the work folder.
    const std::wstring source = disc + L"\\VIDEO_TS\\", target = work + L"\\VIDEO_TS\\";
    std::vector<DiscFile> ifos;
    for (const std::wstring& name : FilesIn(source, L"*.IFO"))
        ifos.push_back({ToUtf8(name), ReadFileBytes(source + name)});
    if (ifos.empty() || (!::CreateDirectoryW(target.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)) {
        std::fprintf(stderr, "discfuzz: no IFO files in the disc, or no work folder\n");
        return 2;
    }
    for (const std::wstring& name : FilesIn(source, L"*.VOB")) {
        if (::GetFileAttributesW((target + name).c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        if (!::CreateHardLinkW((target + name).c_str(), (source + name).c_str(), nullptr) &&
            !::CopyFileW((source + name).c_str(), (target + name).c_str(), TRUE)) {
            std::fprintf(stderr, "discfuzz: cannot put the VOB files in the work folder\n");
            return 2;
        }
    }
    const std::wstring discName = disc.substr(disc.find_last_of(L"\\/") + 1);
    std::vector<const ifo_mutations::FixedCase*> fixed;
    for (const ifo_mutations::FixedCase& c : ifo_mutations::FixedCases()) {
        if (ToUtf8(discName) == c.disc) fixed.push_back(&c);
    }

    for (uint32_t index = first; index <= last; ++index) {
        std::string description;
        std::vector<DiscFile> files;
        if (seed == 0) {
            if (index >= fixed.size()) break;
            files = ifo_mutations::FixedCaseFiles(ifos, *fixed[index]);
            description = fixed[index]->what;
        } else {
            files = ifo_mutations::MutatedCase(ifos, seed, index, description);
        }
        for (const DiscFile& file : files) {
            if (!WriteFileBytes(target + FromUtf8(file.name), file.bytes)) {
                std::fprintf(stderr, "discfuzz: cannot write %s\n", file.name.c_str());
                return 2;
            }
        }
        std::printf("start %u %s\n", index, description.c_str());
        std::fflush(stdout);
        uint64_t read = 0;
        const std::vector<DiscTitle> titles = ReadDiscTitles(work);
        for (const DiscTitle& title : titles) {
            TitleItemText(title);
            read += ReadTitle(work, title);
        }
        std::printf("end %u titles %u bytes %llu\n", index, static_cast<unsigned>(titles.size()),
                    static_cast<unsigned long long>(read));
        std::fflush(stdout);
    }
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
    // Wine reports little as committed; the resident peak is the larger.
    const SIZE_T peak =
        memory.PeakWorkingSetSize > memory.PeakPagefileUsage ? memory.PeakWorkingSetSize : memory.PeakPagefileUsage;
    std::printf("peak %llu\n", static_cast<unsigned long long>(peak));
    std::fflush(stdout);
    return 0;
}
