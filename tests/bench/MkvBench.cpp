// The figures of the files that keep a title whole: the copy row's time
// against reading the title's bytes and against the converter copying the
// same bytes from one file, and each MKV row's encode time and size on a
// title, each a median of runs; the files are kept for the SSIM the
// benchmark script measures.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchTools.h"
#include "Commands.h"
#include "ConverterJob.h"
#include "DiscTitles.h"
#include "Files.h"
#include "Forms.h"
#include "MkvTracks.h"
#include "TitleJob.h"
#include "TitleReader.h"
#include "TitleTracks.h"

namespace {

// The performance counter: a read of the title from the system's cache
// takes less than the tick count's steps.
double Seconds() {
    LARGE_INTEGER now, frequency;
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

class BenchJob : public JobListener {
public:
    void JobProgress(int, double) override {}
    void JobFinished(const JobVerdict& finished) override { verdict = finished; }
    ConverterJob job{*this};
    JobVerdict verdict;
};

// One title job from its start to its result; the seconds it took, -1
// when it made no file.
double RunKept(const std::wstring& appFolder, const std::wstring& discRoot, const DiscTitle& title, int format,
               Quality quality, const std::wstring& output) {
    ::DeleteFileW(output.c_str());
    JobDescription description;
    description.formatIndex = format;
    description.quality = quality;
    description.outputFile = output;
    description.appFolder = appFolder;
    TitleChoice choice;
    choice.audio = title.audio.empty() ? -1 : 0;
    DescribeTitleJob(description, discRoot, title, choice, MkvFileTitle(L"BENCH", title.number));
    BenchJob run;
    const double start = Seconds();
    if (!run.job.Start(description)) return -1;
    while (run.job.Busy()) {
        Application.HandleEvents(10);
        run.job.Poll();
    }
    return run.verdict.outcome == JobOutcome::kSucceeded ? Seconds() - start : -1;
}

// The title's cells read in play order, as the copy row's feed reads them.
double ReadTitle(const std::wstring& discRoot, const DiscTitle& title) {
    const double start = Seconds();
    TitleReader reader(discRoot, title);
    std::vector<unsigned char> block;
    while (reader.ReadNext(block) == BlockSource::Step::Data) {
    }
    return Seconds() - start;
}

const DiscTitle* FindTitle(const std::vector<DiscTitle>& titles, int number) {
    auto found = std::find_if(titles.begin(), titles.end(), [number](const DiscTitle& t) { return t.number == number; });
    return found == titles.end() ? nullptr : &*found;
}

}  // namespace

// The copy row's job on a title against the converter copying the same
// bytes (as the feed edits them) from one file with the job's own command,
// and its read-back, in turns; beside them the title's bytes read alone.
int MkvCopyFigure(const std::wstring& appFolder, const std::wstring& discRoot, int number, int runs) {
    const std::vector<DiscTitle> titles = ReadDiscTitles(discRoot);
    const DiscTitle* title = FindTitle(titles, number);
    if (!title) {
        std::printf("the disc has no title %d\n", number);
        return 1;
    }
    const int copyRow = 11;
    const std::wstring copy = bench::TempPath(L"korvane-bench-copy.vob");
    const std::wstring output = bench::TempPath(L"korvane-bench-copy.mkv");
    const std::unique_ptr<BlockSource> edited =
        KeptTitleSource(std::make_unique<TitleReader>(discRoot, *title), *title, FrameArea());
    if (!bench::CopyBlocks(*edited, copy)) {
        std::printf("cannot copy title %d into %ls\n", number, copy.c_str());
        return 1;
    }
    TitleChoice choice;
    choice.audio = title->audio.empty() ? -1 : 0;
    std::wstring command = KeptTitleCommand(copyRow, appFolder, *title, choice, output, std::wstring(),
                                            MkvFileTitle(L"BENCH", title->number), picture::PictureDecision(),
                                            kDefaultQuality);
    const std::wstring fed = L" -f mpeg -i -";
    const size_t at = command.find(fed);
    if (at == std::wstring::npos) {
        std::printf("the copy row's command reads no fed input\n");
        return 1;
    }
    command.replace(at, fed.size(), L" -f mpeg -i " + QuoteArgument(copy));
    ReadTitle(discRoot, *title);
    std::vector<double> job, direct, reads, ratios;
    for (int run = 0; run < runs; ++run) {
        double kept = 0;
        if (run % 2) kept = RunKept(appFolder, discRoot, *title, copyRow, kDefaultQuality, output);
        ::DeleteFileW(output.c_str());
        const double encode = bench::RunDirect(command);
        const double check = bench::RunDirect(ProbeCommand(appFolder, output));
        if (run % 2 == 0) kept = RunKept(appFolder, discRoot, *title, copyRow, kDefaultQuality, output);
        if (kept < 0 || encode < 0 || check < 0) {
            std::printf("the copy of title %d was not made\n", number);
            return 1;
        }
        job.push_back(kept);
        direct.push_back(encode + check);
        ratios.push_back(kept / direct.back());
        reads.push_back(ReadTitle(discRoot, *title));
    }
    ::DeleteFileW(output.c_str());
    ::DeleteFileW(copy.c_str());
    const unsigned whole = static_cast<unsigned>(title->seconds);
    std::printf("copy of title %d (%u:%02u, %.1f MB): the job %.2f s, the converter copying the same bytes from one "
                "file %.2f s, ratio %.3f; reading the title's bytes %.2f s, ratio %.3f (medians of %d)\n",
                number, whole / 60, whole % 60, static_cast<double>(title->Bytes()) / 1e6, bench::Median(job),
                bench::Median(direct), bench::Median(ratios), bench::Median(reads),
                bench::Median(job) / bench::Median(reads), runs);
    return 0;
}

int MkvFigure(const std::wstring& appFolder, const std::wstring& discRoot, int number, const std::wstring& folder,
              int runs) {
    const std::vector<DiscTitle> titles = ReadDiscTitles(discRoot);
    const DiscTitle* found = FindTitle(titles, number);
    if (!found) {
        std::printf("the disc has no title %d\n", number);
        return 1;
    }
    const DiscTitle& title = *found;
    struct Row {
        int format;
        Quality quality;
        const wchar_t* name;
    };
    const Row rows[] = {{11, kDefaultQuality, L"copy"},         {9, Quality::High, L"h264-high"},
                        {9, Quality::Standard, L"h264-standard"}, {9, Quality::Small, L"h264-small"},
                        {10, Quality::High, L"h265-high"},        {10, Quality::Standard, L"h265-standard"},
                        {10, Quality::Small, L"h265-small"}};
    // The disc's bytes warm the caches first.
    ReadTitle(discRoot, title);
    std::vector<double> reads;
    for (int run = 0; run < runs; ++run) reads.push_back(ReadTitle(discRoot, title));
    const double read = Median(reads);
    for (const Row& row : rows) {
        const std::wstring output = folder + row.name + L".mkv";
        std::vector<double> times;
        for (int run = 0; run < (row.format == 11 ? runs : 1); ++run) {
            const double seconds = RunKept(appFolder, discRoot, title, row.format, row.quality, output);
            if (seconds < 0) {
                std::printf("the %ls file of title %d was not made\n", row.name, number);
                return 1;
            }
            times.push_back(seconds);
        }
        const double time = Median(times);
        const unsigned long long bytes = FileSizeOf(output);
        if (row.format == 11) {
            std::printf("copy %.2f s, reading the title's bytes %.2f s, ratio %.3f (medians of %d), %llu bytes\n",
                        time, read, time / read, runs, bytes);
        } else {
            std::printf("%ls (crf %d) %.2f s, %llu bytes\n", row.name,
                        row.format == 9 ? X264RateFactor(row.quality) : X265RateFactor(row.quality), time, bytes);
        }
    }
    return 0;
}
