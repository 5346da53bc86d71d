// What the window's two lists hold: the drive list's drives, and the clip
// list's clips, titles (each with the user's choices for it) and the run of
// all titles. The window keeps one list of these per list control, item
// for item; the controls show their texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DiscTitles.h"

enum class DriveKind {
    OpticalDrive,  // a CD or DVD drive
    Folder,        // a disc copied to a folder: the one holding VIDEO_TS, or its files
    Image,         // a disc image file (.iso)
    OpenOther,     // the last item, which asks for a folder or an image
};

// An item of the drive list.
struct DriveItem {
    DriveKind kind = DriveKind::OpticalDrive;
    // A drive's root ("D:"), the folder's path ("D:\Films\MYFILM"), or
    // the image file's ("D:\Films\MYFILM.iso").
    std::wstring root;
    std::wstring label;  // a drive's volume label at start-up; empty when none

    static DriveItem OpenOther() {
        DriveItem item;
        item.kind = DriveKind::OpenOther;
        return item;
    }

    // "(D:)MYMOVIE" for a drive, the path for a folder or an image.
    std::wstring Text() const {
        switch (kind) {
        case DriveKind::OpticalDrive: return L"(" + root + L")" + label;
        case DriveKind::OpenOther: return L"Folder or disc image...";
        case DriveKind::Folder:
        case DriveKind::Image: break;
        }
        return root;
    }
};

// What the user chose to take from a title.
struct TitleChoice {
    static constexpr int kNoSubtitles = -1;
    static constexpr int kForcedCaptions = -2;

    int audio = -1;                 // index in the title's audio streams; -1 for none
    int subtitles = kNoSubtitles;   // kNoSubtitles, kForcedCaptions, or an index in its subpictures
    int firstChapter = 1;           // the chapters fed, first to last, 1-based
    int lastChapter = 0;            // 0 until the title is known: its last chapter
    int angle = 1;                  // 1-based
};

enum class ClipItemKind { Clip, Title, AllTitles };

// An item of the clip list.
struct ClipItem {
    ClipItemKind kind = ClipItemKind::Clip;
    std::wstring path;   // a clip: its full path
    uint64_t bytes = 0;  // a clip: its size
    DiscTitle title;     // a title
    TitleChoice choice;  // a title: what to take from it
    std::vector<size_t> titles;  // all titles: the indices of the title items converted, in disc order

    static ClipItem Clip(std::wstring path, uint64_t bytes) {
        ClipItem item;
        item.path = std::move(path);
        item.bytes = bytes;
        return item;
    }
    static ClipItem Title(DiscTitle title, TitleChoice choice) {
        ClipItem item;
        item.kind = ClipItemKind::Title;
        item.title = std::move(title);
        item.choice = choice;
        return item;
    }

    bool IsClip() const { return kind == ClipItemKind::Clip; }
    bool IsTitle() const { return kind == ClipItemKind::Title; }
};
