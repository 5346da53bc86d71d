// The figure of a title with a burned caption: the H.264/AVC row's encode
// of the title's bytes (copied into one file) with its captions laid over
// the picture, alone and with the picture deinterlaced, against the plain
// encode of the same title, turn about; each ratio is the median of each
// turn's own.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DiscTitles.h"
#include "OutputFormats.h"
#include "PictureAnalysis.h"
#include "TitleJob.h"
#include "TitleReader.h"
#include "bench/BenchTools.h"

namespace {

constexpr int kH264Row = 3;

// The row's command for the title, reading the copy instead of the feed.
std::wstring FromCopy(const std::wstring& appFolder, const DiscTitle& title, const TitleChoice& choice,
                      const std::wstring& copy, const std::wstring& output, const picture::PictureDecision& picture) {
    std::wstring command = TitleEncodeCommand(kH264Row, appFolder, title, choice, output, TitleSourceBitrate(title),
                                              std::wstring(), picture);
    const std::wstring fromFeed = L" -f mpeg -i - ";
    const size_t at = command.find(fromFeed);
    if (at == std::wstring::npos) return std::wstring();
    command.replace(at, fromFeed.size(), L" -f mpeg -i " + QuoteArgument(copy) + L" ");
    return command;
}

}  // namespace

int CaptionFigure(const std::wstring& appFolder, const std::wstring& discRoot, int number, int runs) {
    const std::vector<DiscTitle> titles = ReadDiscTitles(discRoot);
    const DiscTitle* title = nullptr;
    for (const DiscTitle& t : titles) {
        if (t.number == number) title = &t;
    }
    if (!title || title->subpictures.empty()) {
        std::printf("the disc has no title %d with captions\n", number);
        return 1;
    }
    const std::wstring copy = bench::TempPath(L"korvane-bench-caption.vob");
    const std::wstring output = bench::TempPath(L"korvane-bench-caption" + std::wstring(kOutputFormats[kH264Row].suffix));
    TitleReader reader(discRoot, *title);
    if (!bench::CopyBlocks(reader, copy)) {
        std::printf("cannot copy title %d into %ls\n", number, copy.c_str());
        return 1;
    }
    TitleChoice plainChoice;
    plainChoice.audio = ChooseAudioStream(title->audio, UserDisplayLanguage());
    TitleChoice captioned = plainChoice;
    captioned.subtitles = 0;  // every caption of the first subtitle track
    picture::PictureDecision deinterlaced;
    deinterlaced.deinterlace = picture::Deinterlace::InterlacedFrames;
    const std::wstring plain = FromCopy(appFolder, *title, plainChoice, copy, output, picture::PictureDecision());
    const struct {
        const char* name;
        std::wstring command;
    } variants[] = {
        {"captions laid over", FromCopy(appFolder, *title, captioned, copy, output, picture::PictureDecision())},
        {"captions laid over and deinterlaced", FromCopy(appFolder, *title, captioned, copy, output, deinterlaced)},
    };
    const unsigned whole = static_cast<unsigned>(title->seconds);
    for (const auto& variant : variants) {
        if (plain.empty() || variant.command.empty() || bench::RunDirect(variant.command) < 0) {
            std::printf("cannot make the encode commands of title %d\n", number);
            return 1;
        }
        std::vector<double> without, with, ratios;
        for (int run = 0; run < runs; ++run) {
            const double a = bench::RunDirect(run % 2 ? variant.command : plain);
            const double b = bench::RunDirect(run % 2 ? plain : variant.command);
            const double p = run % 2 ? b : a, f = run % 2 ? a : b;
            without.push_back(p);
            with.push_back(f);
            ratios.push_back(f / p);
        }
        std::printf("title %d (%u:%02u) to %ls, %s: plain %.2f s, with %.2f s, ratio %.3f (medians of %d)\n", number,
                    whole / 60, whole % 60, kOutputFormats[kH264Row].label, variant.name, bench::Median(without),
                    bench::Median(with), bench::Median(ratios), runs);
    }
    ::DeleteFileW(output.c_str());
    ::DeleteFileW(copy.c_str());
    return 0;
}
