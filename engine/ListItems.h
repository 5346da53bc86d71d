// What a Read lists of a disc, one type per kind of item: a clip (one VOB
// file), a title with the user's choice of what to take from it, and the
// run of all titles. The window's clip list and the command line's list
// show them; a conversion request carries one.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "DiscTitles.h"
#include "TitleChoices.h"

// A VOB file of the disc, converted as it is.
struct ClipItem {
    std::wstring path;  // its full path
    uint64_t bytes = 0;
};

// A title, read from the disc across its clips as a player plays it.
struct TitleItem {
    DiscTitle title;
    TitleChoice choice;     // what to take from it
    bool mainFilm = false;  // the longest title of the disc
};

// Every title worth it, converted one after another, each with the choice
// its preferences make (ConvertRequest::runPreferences).
struct AllTitlesItem {
    std::vector<DiscTitle> titles;  // in disc order
};

using ListItem = std::variant<ClipItem, TitleItem, AllTitlesItem>;

// The item's text in the list: "VTS_01_1.VOB (1073.71 MB)",
// "Title 3 (1:52:10, 24 chapters) - main film", "All titles (4)".
std::wstring ItemText(const ListItem& item);

// The kinds, asked without std::get.
inline const ClipItem* ClipOf(const ListItem& item) { return std::get_if<ClipItem>(&item); }
inline const TitleItem* TitleItemOf(const ListItem& item) { return std::get_if<TitleItem>(&item); }
inline const AllTitlesItem* AllTitlesOf(const ListItem& item) { return std::get_if<AllTitlesItem>(&item); }
inline const DiscTitle* TitleOf(const ListItem& item) {
    const TitleItem* title = TitleItemOf(item);
    return title ? &title->title : nullptr;
}
