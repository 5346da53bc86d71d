#include "Quality.h"

#include <cwctype>

namespace {

struct QualityRow {
    const wchar_t* item;
    const wchar_t* name;
    int x264;
    int x265;
};

// In list order. The x265 factors were chosen by SSIM against the source
// (scripts/bench.sh prints the figures).
const QualityRow kQualities[kQualityCount] = {
    {L"High", L"high", 18, 20},
    {L"Standard", L"standard", 20, 22},
    {L"Small", L"small", 23, 25},
};

const QualityRow& Row(Quality quality) { return kQualities[QualityIndex(quality)]; }

bool SameText(const std::wstring& a, const wchar_t* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return i == a.size() && !b[i];
}

}  // namespace

const wchar_t* QualityItemText(Quality quality) { return Row(quality).item; }
const wchar_t* QualityName(Quality quality) { return Row(quality).name; }

bool QualityOfName(const std::wstring& name, Quality& quality) {
    for (int i = 0; i < kQualityCount; ++i) {
        if (SameText(name, kQualities[i].name)) {
            quality = QualityAt(i);
            return true;
        }
    }
    return false;
}

int QualityIndex(Quality quality) {
    switch (quality) {
    case Quality::High: return 0;
    case Quality::Standard: return 1;
    case Quality::Small: return 2;
    }
    return 1;
}

Quality QualityAt(int index) {
    switch (index) {
    case 0: return Quality::High;
    case 2: return Quality::Small;
    default: return kDefaultQuality;
    }
}

int X264RateFactor(Quality quality) { return Row(quality).x264; }
int X265RateFactor(Quality quality) { return Row(quality).x265; }
