#include "Quality.h"

#include <cwctype>

namespace {

struct QualityRow {
    const wchar_t* item;
    const wchar_t* name;
    int x264;
    int x265;
};

// In list order. The x265 factors give the pictures the likeness to their
// source (SSIM) that x264's give them, measured on DVD pictures of three
// kinds (sharp drawn pictures, fine moving detail, heavy grain) with both
// encoders' own settings otherwise: x265 needs about the factor x264 does
// (17.4 to 18.4 for x264's 18, 19.4 to 21.1 for 20, 22.6 to 24.5 for 23,
// less on heavy grain). scripts/bench.sh prints the figures of the
// benchmark title.
const QualityRow kQualities[kQualityCount] = {
    {L"High", L"high", 18, 18},
    {L"Standard", L"standard", 20, 20},
    {L"Small", L"small", 23, 24},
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
