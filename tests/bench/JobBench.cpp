// Figures for Korvane's own costs, printed, never judged:
//   korvane_bench start <korvane.exe> <minwindow.exe> <runs>
//       start-up to a shown window, Korvane's (with its drive list filled)
//       against a minimal window program's, the two started in turn
//   korvane_bench job <app folder> <clip> <format> <runs>
//       a conversion job under Korvane's window against the same three
//       converter runs (probe, encode, the check of the finished file) made
//       directly, reading their output as fast as it comes; the converter
//       is the app folder's ffmpeg.exe.
//   korvane_bench converter <old folder> <our folder> <clip> <runs>
//       our converter build against the 4.1 build delivered before (the
//       ffmpeg.exe in each folder), in turn: the start of "-version", and
//       the encode pass of the DivX and H.264 rows on the clip.
//   korvane_bench title <app folder> <disc root> <title> <format> <runs>
//       converting a title of the disc under Korvane's window, fed through
//       the feeding thread, against the converter reading the same bytes
//       from one file directly (the title's cells copied there first), with
//       the same analysis of the picture and check of the finished file.
//   korvane_bench picture <app folder> <clip> <runs>
//       the clip's encode (DivX) with the picture's filters against the same
//       encode without them, turn about: with the filters the analysis
//       decides for the clip, and with each way of deinterlacing forced.
//   korvane_bench caption <app folder> <disc root> <title> <runs>
//       the H.264/AVC row's encode of a title with its captions burned in
//       (alone and deinterlaced) against the plain one (CaptionBench.cpp).
//   korvane_bench sampling <app folder> <disc root> <title> <copies> <runs>
//       the time a title job spends analysing the picture before its encode
//       starts, for the title's cells played `copies` times over (a long
//       title made from a short one without more disc).
// The direct runs of the job and title figures include the analysis pass:
// the converter reading the same samples from one file.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "ConvertUnit.h"
#include "DiscTitles.h"
#include "Launcher.h"
#include "PictureAnalysis.h"
#include "Processes.h"
#include "bench/BenchTools.h"
#include "SampleReader.h"
#include "TitleJob.h"
#include "TitleReader.h"

namespace {

using bench::CopyBlocks;
using bench::Median;
using bench::Now;
using bench::RunDirect;
using bench::TempPath;

// One start of a program: the seconds from its start to its window shown
// (for Korvane's window, with its drive list filled); below 0 when it could
// not be started or showed no window.
double TimeStart(const std::wstring& exe, const std::wstring& windowClass) {
    LaunchOptions shownWindow;
    shownWindow.hidden = false;
    const double start = Now();
    const ChildProcess started = StartChild(QuoteArgument(exe), shownWindow);
    if (!started.Started()) {
        std::printf("cannot start %ls: %ls\n", exe.c_str(), started.errorText.c_str());
        return -1;
    }
    HWND shown = nullptr;
    while (!shown && Now() - start < 60) {
        HWND hwnd = ::FindWindowW(windowClass.c_str(), nullptr);
        DWORD pid = 0;
        if (hwnd) ::GetWindowThreadProcessId(hwnd, &pid);
        if (hwnd && pid == started.processId && ::IsWindowVisible(hwnd)) {
            HWND combo = ::FindWindowExW(::FindWindowExW(hwnd, nullptr, L"KorvaneGroupBox", L"DVD Driver"), nullptr,
                                         L"ComboBox", nullptr);
            if (windowClass != L"KorvaneForm" || (combo && ::SendMessageW(combo, CB_GETCOUNT, 0, 0) > 0)) {
                shown = hwnd;
            }
        }
        if (!shown) ::Sleep(1);
    }
    const double seconds = Now() - start;
    if (shown) ::PostMessageW(shown, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(started.process.Get(), 10000) != WAIT_OBJECT_0) {
        ::TerminateProcess(started.process.Get(), 1);
    }
    if (!shown) std::printf("%ls showed no window\n", exe.c_str());
    return shown ? seconds : -1;
}

// Korvane's start-up against the minimal window program's, side by side:
// the two take turns (which goes first alternates) so that the machine's
// other load falls on both alike, and the ratio is the median of each
// turn's own ratio; one start of each before the count. Each turn's times
// go to the error output.
int StartFigure(const std::wstring& korvane, const std::wstring& minimal, int runs) {
    std::vector<double> korvaneTimes, minimalTimes, ratios;
    for (int run = -1; run < runs; ++run) {
        double k = 0, m = 0;
        if (run % 2 == 0) {
            k = TimeStart(korvane, L"KorvaneForm");
            m = TimeStart(minimal, L"MinimalWindow");
        } else {
            m = TimeStart(minimal, L"MinimalWindow");
            k = TimeStart(korvane, L"KorvaneForm");
        }
        if (k < 0 || m < 0) return 1;
        std::fprintf(stderr, "start-up turn %d: korvane %.0f ms, minimal %.0f ms\n", run + 1, k * 1000, m * 1000);
        if (run < 0) continue;
        korvaneTimes.push_back(k);
        minimalTimes.push_back(m);
        ratios.push_back(k / m);
    }
    std::printf("korvane %.0f ms, minimal %.0f ms, ratio %.2f (medians of %d turns)\n", Median(korvaneTimes) * 1000,
                Median(minimalTimes) * 1000, Median(ratios), runs);
    return 0;
}

// The main window with the job's files open to the figure.
class BenchForm : public TConvertForm {
public:
    using TConvertForm::FAppFolder;
    using TConvertForm::StartConversion;

    // Converts the item of the disc at discRoot into the output file.
    void Start(const std::wstring& discRoot, ListItem item, const std::wstring& output) {
        ConvertRequest request;
        request.disc.place.kind = DriveKind::Folder;
        request.disc.place.root = discRoot;
        request.item = std::move(item);
        request.formatIndex = FormatRadioGroup.ItemIndex();
        request.outputFolder = FolderOf(output);
        request.outputFile = output;
        request.appFolder = FAppFolder;
        StartConversion(request);
    }
};

// One job under Korvane's window, from its start to its result, with the
// program's own message loop; gives the seconds, and the source bitrate
// the probe pass found and the picture the analysis decided.
double RunJob(const std::wstring& clip, const std::wstring& output, int format, std::wstring& bitrate,
              picture::PictureDecision* decided = nullptr) {
    ::DeleteFileW(output.c_str());
    BenchForm form;
    form.FormatRadioGroup.SetItemIndex(format);
    const double start = Now();
    form.Start(std::wstring(), ClipItem{clip, 0}, output);
    while (form.Job().Busy() || !form.ConvertButton.Enabled()) Application.HandleEvents(INFINITE);
    bitrate = form.Job().SourceBitrate();
    if (decided) *decided = form.Job().Picture();
    return Now() - start;
}

// The analysis pass's command reading the samples from a file instead of
// its standard input.
std::wstring AnalysisFromFile(const std::wstring& appFolder, const std::wstring& samples) {
    std::wstring command = picture::AnalysisCommand(appFolder);
    const std::wstring fromPipe = L" -i - ";
    command.replace(command.find(fromPipe), fromPipe.size(), L" -i " + QuoteArgument(samples) + L" ");
    return command;
}

int JobFigure(const std::wstring& appFolder, const std::wstring& clip, int format, int runs) {
    const std::wstring output = TempPath(L"korvane-bench" + std::wstring(kOutputFormats[format].suffix));
    SystemSeams.AppFolder = appFolder;
    SetMessageBoxHook([](HWND, const std::wstring&, const std::wstring&, UINT) { return IDOK; });

    // A first job warms the caches and finds the bitrate and the picture the
    // direct encode pass must use to do the same work.
    std::wstring bitrate;
    picture::PictureDecision decided;
    RunJob(clip, output, format, bitrate, &decided);
    const std::wstring samples = TempPath(L"korvane-bench-samples.vob");
    const std::unique_ptr<BlockSource> sampled = OpenFileSamples(clip);
    if (!CopyBlocks(*sampled, samples)) {
        std::printf("cannot copy the samples of %ls into %ls\n", clip.c_str(), samples.c_str());
        return 1;
    }

    // Turn about, so that the machine's other load falls on both alike; the
    // ratios are the medians of each turn's own: against the converter's
    // own passes (probe, encode, check), which is what the analysis adds
    // to, and against those with the analysis pass run directly beside.
    std::vector<double> passes, analysed, job, ratios, analysedRatios;
    for (int run = 0; run < runs; ++run) {
        ::DeleteFileW(output.c_str());
        const double probe = RunDirect(ProbeCommand(appFolder, clip));
        const double analysis = RunDirect(AnalysisFromFile(appFolder, samples));
        const double encode = RunDirect(EncodeCommand(format, appFolder, clip, output, bitrate, decided));
        const double check = RunDirect(ProbeCommand(appFolder, output));
        passes.push_back(probe + encode + check);
        analysed.push_back(passes.back() + analysis);
        job.push_back(RunJob(clip, output, format, bitrate));
        ratios.push_back(job.back() / passes.back());
        analysedRatios.push_back(job.back() / analysed.back());
    }
    ::DeleteFileW(output.c_str());
    ::DeleteFileW(samples.c_str());
    std::printf("converter's passes %.2f s (with the analysis pass %.2f s), under Korvane %.2f s, ratio %.3f "
                "(against the passes with the analysis %.3f; medians of %d)\n",
                Median(passes), Median(analysed), Median(job), Median(ratios), Median(analysedRatios), runs);
    return 0;
}

// One title job under Korvane's window, from its start to its result; the
// picture the analysis decided goes to `decided` when given.
double RunTitleJob(const std::wstring& discRoot, const DiscTitle& title, const std::wstring& output, int format,
                   picture::PictureDecision* decided = nullptr) {
    ::DeleteFileW(output.c_str());
    BenchForm form;
    form.FormatRadioGroup.SetItemIndex(format);
    TitleChoice choice;
    choice.audio = ChooseAudioStream(title.audio, UserDisplayLanguage());
    const double start = Now();
    form.Start(discRoot, TitleItem{title, choice, false}, output);
    while (form.Job().Busy() || !form.ConvertButton.Enabled()) Application.HandleEvents(INFINITE);
    const bool made = form.Job().LastVerdict().outcome == JobOutcome::kSucceeded;
    if (decided) *decided = form.Job().Picture();
    return made ? Now() - start : -1;
}

// The title's cells, in play order, into one file.
bool CopyTitle(const std::wstring& discRoot, const DiscTitle& title, const std::wstring& file) {
    TitleReader reader(discRoot, title);
    return CopyBlocks(reader, file);
}

int TitleFigure(const std::wstring& appFolder, const std::wstring& discRoot, int number, int format, int runs) {
    std::vector<DiscTitle> titles = ReadDiscTitles(discRoot);
    auto found = std::find_if(titles.begin(), titles.end(), [number](const DiscTitle& t) { return t.number == number; });
    if (found == titles.end()) {
        std::printf("the disc has no title %d\n", number);
        return 1;
    }
    const DiscTitle& title = *found;
    const std::wstring copy = TempPath(L"korvane-bench-title.vob");
    const std::wstring samples = TempPath(L"korvane-bench-title-samples.vob");
    const std::wstring output = TempPath(L"korvane-bench-title" + std::wstring(kOutputFormats[format].suffix));
    const std::unique_ptr<BlockSource> sampled = OpenTitleSamples(discRoot, title);
    if (!CopyTitle(discRoot, title, copy) || !CopyBlocks(*sampled, samples)) {
        std::printf("cannot copy title %d or its samples into %ls\n", number, TempPath(L"").c_str());
        return 1;
    }
    SystemSeams.AppFolder = appFolder;
    SetMessageBoxHook([](HWND, const std::wstring&, const std::wstring&, UINT) { return IDOK; });

    // A first job warms the caches and gives the picture the direct encode
    // makes; the same encode command but for its input: the copy instead of
    // the feed.
    picture::PictureDecision decided;
    RunTitleJob(discRoot, title, output, format, &decided);
    const int audio = ChooseAudioStream(title.audio, UserDisplayLanguage());
    TitleChoice choice;
    choice.audio = audio;
    std::wstring command = TitleEncodeCommand(format, appFolder, title, choice, output, TitleSourceBitrate(title),
                                              std::wstring(), decided);
    const std::wstring fromFeed = L" -f mpeg -i - ";
    command.replace(command.find(fromFeed), fromFeed.size(), L" -f mpeg -i " + QuoteArgument(copy) + L" ");

    RunDirect(command);
    const bool analysed = kOutputFormats[format].picture != PictureShape::None;
    // Turn about (which goes first alternates), so that the machine's
    // other load falls on both alike; the ratio is the median of each
    // turn's own.
    std::vector<double> direct, job, ratios;
    for (int run = 0; run < runs; ++run) {
        double fed = 0;
        if (run % 2) fed = RunTitleJob(discRoot, title, output, format);
        ::DeleteFileW(output.c_str());
        // A row without a picture has no analysis (ConverterJob).
        const double analysis = analysed ? RunDirect(AnalysisFromFile(appFolder, samples)) : 0;
        const double encode = RunDirect(command);
        const double check = RunDirect(ProbeCommand(appFolder, output));
        direct.push_back(analysis + encode + check);
        if (run % 2 == 0) fed = RunTitleJob(discRoot, title, output, format);
        if (fed < 0) {
            std::printf("the title job failed\n");
            return 1;
        }
        job.push_back(fed);
        ratios.push_back(fed / direct.back());
    }
    ::DeleteFileW(output.c_str());
    ::DeleteFileW(copy.c_str());
    ::DeleteFileW(samples.c_str());
    const unsigned whole = static_cast<unsigned>(title.seconds);
    std::printf("title %d (%u:%02u, %.1f MB) to %ls: direct from one file %.2f s, fed by Korvane %.2f s, ratio %.3f "
                "(medians of %d)\n",
                number, whole / 60, whole % 60, static_cast<double>(title.Bytes()) / 1e6, kOutputFormats[format].label,
                Median(direct), Median(job), Median(ratios), runs);
    return 0;
}

// What the filters of a decision do, for the figure's lines.
std::wstring FiltersText(const picture::PictureDecision& decision, int format) {
    const std::wstring filters = picture::BuildPictureArguments(decision, kOutputFormats[format].picture).Filters(false);
    return filters.empty() ? L"no filters" : filters.substr(1);
}

// The clip's encode with the picture's filters against the same without:
// as the analysis decides for the clip, and with each way of deinterlacing
// forced on it. Turn about; the ratio is the median of each turn's own.
int PictureFigure(const std::wstring& appFolder, const std::wstring& clip, int runs) {
    const int format = 0;
    const std::wstring output = TempPath(L"korvane-bench-picture" + std::wstring(kOutputFormats[format].suffix));
    SystemSeams.AppFolder = appFolder;
    SetMessageBoxHook([](HWND, const std::wstring&, const std::wstring&, UINT) { return IDOK; });
    std::wstring bitrate;
    picture::PictureDecision decided;
    RunJob(clip, output, format, bitrate, &decided);
    picture::PictureDecision combed = decided, telecined = decided;
    combed.deinterlace = picture::Deinterlace::InterlacedFrames;
    telecined.deinterlace = picture::Deinterlace::FieldMatch;
    const struct {
        const char* name;
        picture::PictureDecision decision;
    } variants[] = {{"as decided for the clip", decided},
                    {"combed frames deinterlaced", combed},
                    {"hard telecine matched", telecined}};
    const std::wstring plain = EncodeCommand(format, appFolder, clip, output, bitrate);
    for (const auto& variant : variants) {
        const std::wstring filtered = EncodeCommand(format, appFolder, clip, output, bitrate, variant.decision);
        if (filtered == plain) {
            std::printf("%s (%ls): the same encode, ratio 1.000\n", variant.name,
                        FiltersText(variant.decision, format).c_str());
            continue;
        }
        RunDirect(filtered);
        std::vector<double> without, with, ratios;
        for (int run = 0; run < runs; ++run) {
            const double a = RunDirect(run % 2 ? filtered : plain);
            const double b = RunDirect(run % 2 ? plain : filtered);
            const double p = run % 2 ? b : a, f = run % 2 ? a : b;
            without.push_back(p);
            with.push_back(f);
            ratios.push_back(f / p);
        }
        std::printf("%s (%ls): without %.2f s, with %.2f s, ratio %.3f (medians of %d)\n", variant.name,
                    FiltersText(variant.decision, format).c_str(), Median(without), Median(with), Median(ratios),
                    runs);
    }
    ::DeleteFileW(output.c_str());
    return 0;
}

// Stops a job once its picture is analysed, and notes when.
class AnalysisTimer : public JobListener {
public:
    void JobProgress(int, double) override {}
    void JobPassEnded(JobPass pass) override {
        if (pass != JobPass::kAnalyse) return;
        analysed = Now();
        job.Cancel();
    }
    void JobFinished(const JobVerdict&) override {}

    ConverterJob job{*this};
    double analysed = 0;
};

// The time from a title job's start to the end of its analysis, when the
// encode would start, for the title's cells played `copies` times over.
int SamplingFigure(const std::wstring& appFolder, const std::wstring& discRoot, int number, int copies, int runs) {
    std::vector<DiscTitle> titles = ReadDiscTitles(discRoot);
    auto found = std::find_if(titles.begin(), titles.end(), [number](const DiscTitle& t) { return t.number == number; });
    if (found == titles.end() || copies < 1) {
        std::printf("the disc has no title %d\n", number);
        return 1;
    }
    DiscTitle title = *found;
    const std::vector<TitleCell> cells = title.cells;
    for (int copy = 1; copy < copies; ++copy) title.cells.insert(title.cells.end(), cells.begin(), cells.end());
    title.seconds *= copies;
    const int audio = ChooseAudioStream(title.audio, UserDisplayLanguage());
    std::vector<double> seconds, converterStart;
    picture::PictureDecision decided;
    for (int run = -1; run < runs; ++run) {
        // The converter's own start, which the analysis waits for, beside it.
        const double bare = RunDirect(QuoteArgument(appFolder + L"ffmpeg.exe") + L" -version");
        AnalysisTimer timer;
        JobDescription description;
        description.formatIndex = 0;
        description.appFolder = appFolder;
        description.outputFile = TempPath(L"korvane-bench-sampling(divx).avi");
        TitleChoice choice;
        choice.audio = audio;
        DescribeTitleJob(description, discRoot, title, choice);
        const double start = Now();
        if (!timer.job.Start(description)) return 1;
        while (timer.job.Busy()) {
            Application.HandleEvents(10);
            timer.job.Poll();
        }
        if (timer.analysed == 0) {
            std::printf("the analysis did not end\n");
            return 1;
        }
        // The first run warms the caches.
        if (run >= 0) {
            seconds.push_back(timer.analysed - start);
            converterStart.push_back(bare);
        }
        decided = timer.job.Picture();
    }
    const unsigned whole = static_cast<unsigned>(title.seconds);
    std::printf("title %d played %d times over (%u:%02u:%02u, %.1f GB): %.2f s before the encode starts "
                "(median of %d; %d samples of %u KB; %ls); the converter's own start %.2f s\n",
                number, copies, whole / 3600, whole / 60 % 60, whole % 60, static_cast<double>(title.Bytes()) / 1e9,
                Median(seconds), runs, SampleReader::kSamples, SampleReader::kSampleSectors * kDvdSectorBytes / 1024,
                FiltersText(decided, 0).c_str(), Median(converterStart));
    return 0;
}

// Our converter build against the 4.1 build Korvane delivered before
// (each folder's ffmpeg.exe), in turn: the start of "ffmpeg.exe -version",
// and the encode pass of the DivX and H.264 rows on the clip.
int ConverterFigure(const std::wstring& oldFolder, const std::wstring& ourFolder, const std::wstring& clip, int runs) {
    const std::wstring folders[2] = {oldFolder, ourFolder};
    std::vector<double> start[2];
    for (int run = 0; run < 2 * runs + 1; ++run) {
        for (int b = 0; b < 2; ++b) {
            const double seconds = RunDirect(QuoteArgument(folders[b] + L"ffmpeg.exe") + L" -version");
            if (run > 0) start[b].push_back(seconds);  // the first warms the caches
        }
    }
    std::printf("start (-version): 4.1 build %.0f ms, ours %.0f ms, ratio %.3f (medians of %d)\n",
                Median(start[0]) * 1000, Median(start[1]) * 1000, Median(start[1]) / Median(start[0]), 2 * runs);

    // The bitrate Korvane would pass, from the probe of the clip.
    std::wstring bitrate;
    CutValue(FromUtf8(RunCaptured(ProbeCommand(ourFolder, clip)).output), L"bitrate:", L"kb/s", bitrate);
    for (int format : {0, 3}) {
        const std::wstring output = TempPath(L"korvane-bench-converter" + std::wstring(kOutputFormats[format].suffix));
        std::vector<double> encode[2];
        for (int run = 0; run < runs; ++run) {
            for (int b = 0; b < 2; ++b) {
                ::DeleteFileW(output.c_str());
                encode[b].push_back(RunDirect(EncodeCommand(format, folders[b], clip, output, bitrate)));
            }
        }
        ::DeleteFileW(output.c_str());
        std::printf("%ls encode: 4.1 build %.2f s, ours %.2f s, ratio %.3f (medians of %d)\n",
                    kOutputFormats[format].label, Median(encode[0]), Median(encode[1]),
                    Median(encode[1]) / Median(encode[0]), runs);
    }
    return 0;
}

}  // namespace

// MkvBench.cpp: the files that keep a title whole.
int MkvFigure(const std::wstring& appFolder, const std::wstring& discRoot, int number, const std::wstring& folder,
              int runs);
int MkvCopyFigure(const std::wstring& appFolder, const std::wstring& discRoot, int number, int runs);
// CaptionBench.cpp: a title with a burned caption.
int CaptionFigure(const std::wstring& appFolder, const std::wstring& discRoot, int number, int runs);

int wmain(int argc, wchar_t** argv) {
    Application.Initialize();
    Application.Title = L"Korvane";
    const std::wstring what = argc > 1 ? argv[1] : L"";
    if (what == L"start" && argc == 5) return StartFigure(argv[2], argv[3], _wtoi(argv[4]));
    if (what == L"job" && argc == 6) return JobFigure(argv[2], argv[3], _wtoi(argv[4]), _wtoi(argv[5]));
    if (what == L"title" && argc == 7) {
        return TitleFigure(argv[2], argv[3], _wtoi(argv[4]), _wtoi(argv[5]), _wtoi(argv[6]));
    }
    if (what == L"picture" && argc == 5) return PictureFigure(argv[2], argv[3], _wtoi(argv[4]));
    if (what == L"sampling" && argc == 7) {
        return SamplingFigure(argv[2], argv[3], _wtoi(argv[4]), _wtoi(argv[5]), _wtoi(argv[6]));
    }
    if (what == L"converter" && argc == 6) return ConverterFigure(argv[2], argv[3], argv[4], _wtoi(argv[5]));
    if (what == L"caption" && argc == 6) return CaptionFigure(argv[2], argv[3], _wtoi(argv[4]), _wtoi(argv[5]));
    if (what == L"mkv" && argc == 7) return MkvFigure(argv[2], argv[3], _wtoi(argv[4]), argv[5], _wtoi(argv[6]));
    if (what == L"mkv-copy" && argc == 6) return MkvCopyFigure(argv[2], argv[3], _wtoi(argv[4]), _wtoi(argv[5]));
    std::fprintf(stderr, "usage: korvane_bench start <korvane.exe> <minwindow.exe> <runs>\n"
                         "       korvane_bench job <app folder> <clip> <format> <runs>\n"
                         "       korvane_bench title <app folder> <disc root> <title> <format> <runs>\n"
                         "       korvane_bench picture <app folder> <clip> <runs>\n"
                         "       korvane_bench sampling <app folder> <disc root> <title> <copies> <runs>\n"
                         "       korvane_bench converter <4.1 build's folder> <our build's folder> <clip> <runs>\n"
                         "       korvane_bench caption <app folder> <disc root> <title> <runs>\n"
                         "       korvane_bench mkv <app folder> <disc root> <title> <output folder> <runs>\n"
                         "       korvane_bench mkv-copy <app folder> <disc root> <title> <runs>\n");
    return 2;
}
