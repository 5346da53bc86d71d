// What the benchmarks share: the clock, medians, a command timed, a file in
// the temporary folder, a source's blocks copied into one file.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Handle.h"
#include "Processes.h"
#include "TitleReader.h"

namespace bench {

// The performance counter's seconds: a read from the system's cache takes
// less than the tick count's steps.
inline double Now() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs one command, reading its output as fast as it comes; gives the
// seconds, below 0 when it could not be started.
inline double RunDirect(const std::wstring& command) {
    const double start = Now();
    return RunCaptured(command).started ? Now() - start : -1;
}

inline std::wstring TempPath(const std::wstring& name) {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp) + name;
}

// Every block a source hands out, into one file.
inline bool CopyBlocks(BlockSource& source, const std::wstring& file) {
    OwnedHandle out(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!source.IsOpen() || !out) return false;
    std::vector<unsigned char> block;
    for (;;) {
        const BlockSource::Step step = source.ReadNext(block);
        if (step == BlockSource::Step::End) return true;
        if (step == BlockSource::Step::Failed) return false;
        DWORD written = 0;
        if (!::WriteFile(out.Get(), block.data(), static_cast<DWORD>(block.size()), &written, nullptr) ||
            written != block.size())
            return false;
    }
}

}  // namespace bench
