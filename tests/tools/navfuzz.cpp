// Plays a disc's titles as Convert and Preview read them, through the disc
// navigator (NavigationReader), on damaged discs. Started by the tests:
//   navfuzz.exe play DISC
//     each title of DISC fed as a conversion feeds it (TitleFeeder over
//     OpenTitleSource, into a pipe read to its end); one line per title:
//     "title N outcome K bytes B of T sector S: MESSAGE" (K: finished,
//     stopped, pipe, open, read; T the title's bytes by its cells; the
//     message the one a failed feed gives, empty otherwise).
//   navfuzz.exe cases DISC WORK SEED FIRST LAST
//     the cases FIRST..LAST of tests/NavMutations.h on a copy of DISC in the
//     empty folder WORK: each case's changes made to the copy, its titles
//     listed and each read through the navigator to its end, the changes
//     undone. Prints "start N DESCRIPTION" as a case starts, "end N titles
//     T bytes B failed F" as it ends (F titles whose reading failed), then
//     "peak M" (the process's peak memory in bytes).
// A case that crashes ends the process at once with the exception's code.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "../NavMutations.h"
#include "FuzzFiles.h"
#include "DiscTitles.h"
#include "Handle.h"
#include "NavigationReader.h"
#include "Text.h"
#include "TitleFeeder.h"

namespace {

using nav_mutations::Change;
using nav_mutations::DiscFile;

using fuzz_files::EndOnCrash;
using fuzz_files::FilesIn;
using fuzz_files::ReadFileBytes;
using fuzz_files::WriteFileBytes;

// Writes bytes at an offset of an existing file.
bool WriteAt(const std::wstring& path, size_t offset, const std::string& bytes) {
    OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD written = 0;
    return file && ::SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) &&
           ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

const char* OutcomeName(FeedOutcome::Kind kind) {
    switch (kind) {
    case FeedOutcome::Kind::Finished: return "finished";
    case FeedOutcome::Kind::Stopped: return "stopped";
    case FeedOutcome::Kind::PipeClosed: return "pipe";
    case FeedOutcome::Kind::OpenFailed: return "open";
    case FeedOutcome::Kind::ReadFailed: return "read";
    }
    return "?";
}

DWORD WINAPI DrainPipe(void* handle) {
    std::vector<char> buffer(1 << 16);
    DWORD got = 0;
    while (::ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {}
    return 0;
}

int Play(const std::wstring& disc) {
    for (const DiscTitle& title : ReadDiscTitles(disc)) {
        OwnedHandle readEnd, writeEnd;
        if (!CreateFeedPipe(readEnd, writeEnd)) return 2;
        OwnedHandle drain(::CreateThread(nullptr, 0, DrainPipe, readEnd.Get(), 0, nullptr));
        TitleFeeder feeder([disc, title]() { return OpenTitleSource(disc, title); }, title, std::move(writeEnd));
        feeder.Wait();
        ::WaitForSingleObject(drain.Get(), INFINITE);
        const FeedOutcome& outcome = feeder.Outcome();
        std::printf("title %d outcome %s bytes %llu of %llu sector %lu: %s\n", title.number, OutcomeName(outcome.kind),
                    static_cast<unsigned long long>(outcome.bytesWritten),
                    static_cast<unsigned long long>(title.Bytes()), static_cast<unsigned long>(outcome.failedSector),
                    ToUtf8(FeedErrorMessage(title, outcome)).c_str());
        std::fflush(stdout);
    }
    return 0;
}

int Cases(const std::wstring& disc, const std::wstring& work, uint64_t seed, uint32_t first, uint32_t last) {
    // A private copy of the disc, changed and mended in place case by case.
    const std::wstring source = disc + L"\\VIDEO_TS\\", target = work + L"\\VIDEO_TS\\";
    if (!::CreateDirectoryW(target.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return 2;
    std::vector<DiscFile> ifos, vobs, all;
    for (const std::wstring& name : FilesIn(source, L"*.*")) {
        DiscFile file{ToUtf8(name), ReadFileBytes(source + name)};
        if (!WriteFileBytes(target + name, file.bytes)) return 2;
        if (name.size() > 4 && name.substr(name.size() - 4) == L".IFO") ifos.push_back(file);
        if (name.size() > 6 && name.substr(0, 4) == L"VTS_" && name.substr(name.size() - 6) != L"_0.VOB" &&
            name.substr(name.size() - 4) == L".VOB") {
            vobs.push_back(file);
        }
        all.push_back(std::move(file));
    }
    const nav_mutations::DiscPlan plan = nav_mutations::PlanOf(ifos, vobs);
    auto original = [&all](const std::string& name) -> const std::string* {
        for (const DiscFile& file : all) {
            if (file.name == name) return &file.bytes;
        }
        return nullptr;
    };
    for (uint32_t index = first; index <= last; ++index) {
        std::string description;
        const std::vector<Change> changes = nav_mutations::MutatedCase(plan, seed, index, description);
        // Each change, and its mending: the original bytes there.
        std::vector<Change> undo;
        for (const Change& change : changes) {
            std::vector<std::string> names = {change.file};
            if (change.file.size() > 4 && change.file.substr(change.file.size() - 4) == ".IFO") {
                names.push_back(change.file.substr(0, change.file.size() - 4) + ".BUP");
            }
            for (const std::string& name : names) {
                const std::string* bytes = original(name);
                if (!bytes || change.offset >= bytes->size()) continue;
                const std::string written = change.bytes.substr(0, bytes->size() - change.offset);
                undo.push_back({name, change.offset, bytes->substr(change.offset, written.size())});
                if (!WriteAt(target + FromUtf8(name), change.offset, written)) return 2;
            }
        }
        std::printf("start %u %s\n", index, description.c_str());
        std::fflush(stdout);
        uint64_t read = 0;
        unsigned failed = 0;
        const std::vector<DiscTitle> titles = ReadDiscTitles(work);
        for (const DiscTitle& title : titles) {
            const std::unique_ptr<BlockSource> source = OpenTitleSource(work, title);
            if (!source) continue;
            std::vector<unsigned char> block;
            BlockSource::Step step;
            while ((step = source->ReadNext(block)) == BlockSource::Step::Data) {}
            read += source->BytesRead();
            if (step == BlockSource::Step::Failed) ++failed;
        }
        std::printf("end %u titles %u bytes %llu failed %u\n", index, static_cast<unsigned>(titles.size()),
                    static_cast<unsigned long long>(read), failed);
        std::fflush(stdout);
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
            if (!WriteAt(target + FromUtf8(it->file), it->offset, it->bytes)) return 2;
        }
    }
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
    const SIZE_T peak =
        memory.PeakWorkingSetSize > memory.PeakPagefileUsage ? memory.PeakWorkingSetSize : memory.PeakPagefileUsage;
    std::printf("peak %llu\n", static_cast<unsigned long long>(peak));
    std::fflush(stdout);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::SetUnhandledExceptionFilter(EndOnCrash);
    if (argc == 3 && std::wstring(argv[1]) == L"play") return Play(argv[2]);
    if (argc == 7 && std::wstring(argv[1]) == L"cases") {
        return Cases(argv[2], argv[3], std::wcstoull(argv[4], nullptr, 10),
                     static_cast<uint32_t>(std::wcstoul(argv[5], nullptr, 10)),
                     static_cast<uint32_t>(std::wcstoul(argv[6], nullptr, 10)));
    }
    std::fprintf(stderr, "usage: navfuzz play DISC | navfuzz cases DISC WORK SEED FIRST LAST\n");
    return 2;
}
