// libdvdnav, the disc navigator: a title played as a player plays it
// (angles, seamless branching between interleaved units), block by block.
// Loaded like libdvdread, at first use and only from the program's folder.
#pragma once

#include <dvdnav/dvdnav.h>

#include <memory>
#include <string>

// The navigator's DLL, as cmake/libdvdnav.cmake names it from the library's
// libtool version (and dvd/libdvdnav.def imports it).
constexpr wchar_t kDvdNavLibrary[] = KORVANE_DVDNAV_DLL;

struct DvdNavCloser {
    void operator()(dvdnav_t* navigator) const { dvdnav_close(navigator); }
};
using DvdNav = std::unique_ptr<dvdnav_t, DvdNavCloser>;

// Loads libdvdread and then the navigator from the program's folder if they
// are not loaded yet; false when either cannot be. A call into the
// navigator before this has returned true would end the program.
bool DvdNavLibraryLoaded();

// Opens the disc at a drive root ("D:" or "D:\") or a folder holding
// VIDEO_TS for navigation; null when it is no DVD-Video disc or the library
// cannot be loaded. The library's messages go nowhere.
DvdNav OpenDvdNav(const std::wstring& discRoot);
