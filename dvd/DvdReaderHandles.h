// Owners for libdvdread's handles, and opening a disc quietly.
#pragma once

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <memory>
#include <string>

struct DvdReaderCloser {
    void operator()(dvd_reader_t* reader) const { DVDClose(reader); }
};
struct DvdFileCloser {
    void operator()(dvd_file_t* file) const { DVDCloseFile(file); }
};
struct IfoCloser {
    void operator()(ifo_handle_t* ifo) const { ifoClose(ifo); }
};

using DvdReader = std::unique_ptr<dvd_reader_t, DvdReaderCloser>;
using DvdFile = std::unique_ptr<dvd_file_t, DvdFileCloser>;
using IfoHandle = std::unique_ptr<ifo_handle_t, IfoCloser>;

// The disc's root as the libraries take it: UTF-8, a drive root as "D:\.";
// empty when it cannot be converted.
std::string DiscPathForLibrary(const std::wstring& discRoot);

// Opens the disc at a drive root ("D:" or "D:\") or a folder holding
// VIDEO_TS; null when it is no DVD-Video disc. The library's messages go
// nowhere: the caller tells the user what failed.
DvdReader OpenDvd(const std::wstring& discRoot);
