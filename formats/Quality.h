// The quality of the constant-quality rows, as the Quality list offers it
// and the command line's --quality names it, and the encoders' rate
// factors it stands for.
#pragma once

#include <string>

enum class Quality { High, Standard, Small };
constexpr int kQualityCount = 3;
constexpr Quality kDefaultQuality = Quality::Standard;

// The list item: "High", "Standard", "Small".
const wchar_t* QualityItemText(Quality quality);
// The command line's and the settings file's name: "high", "standard",
// "small".
const wchar_t* QualityName(Quality quality);
// The quality of a name or an item text, whatever the case; false when
// none has it.
bool QualityOfName(const std::wstring& name, Quality& quality);

// The Quality list's item index of a quality and the quality of an index
// (the default for one outside the list).
int QualityIndex(Quality quality);
Quality QualityAt(int index);

// The rate factor (-crf) x264 encodes a quality with: 18, 20, 23.
int X264RateFactor(Quality quality);
// The rate factor of x265 that gives the picture the look x264's gives it
// (measured by the pictures' likeness to their source, SSIM, on DVD
// sources).
int X265RateFactor(Quality quality);
