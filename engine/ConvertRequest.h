// A conversion as it was asked for, frozen when Convert (or Preview) was
// pressed: the disc as its Read found it, the item with its choices, the
// format and the output folder. Everything after the press works from the
// request alone, so that nothing the user changes meanwhile, and no list
// rebuilt under it, changes what is converted. A request needs no window:
// the command line makes them from its arguments, and a queue can keep
// requests of several discs, each checked against its own disc when its turn
// comes (CheckSource).
#pragma once

#include <string>

#include "DiscListing.h"
#include "ListItems.h"
#include "Quality.h"
#include "TitleChoices.h"

struct ConvertRequest {
    DiscSource disc;
    ListItem item;
    int formatIndex = 0;  // a row of kOutputFormats; -1 when none was chosen
    Quality quality = kDefaultQuality;  // for a row of constant quality
    // (A row that offers several qualities takes the one chosen beside its
    // index; no row does yet.)
    // A run of all titles: how each title's choice is made.
    ChoicePreferences runPreferences;
    // Where the file goes; outputFile names it when given, else it gets the
    // first free name of the counter rule in the folder.
    std::wstring outputFolder;
    std::wstring outputFile;
    // Where the tools lie, with its trailing backslash.
    std::wstring appFolder;
};

// How messages name a title of the disc: "D: Title 2" (the folder's or the
// image's path for "D:").
std::wstring TitleName(const DiscSource& disc, const DiscTitle& title);

// How messages name an item: a clip's path, or the title's name; for all
// titles, the disc's place.
std::wstring ItemName(const DiscSource& disc, const ListItem& item);

// The path a job of a clip or a title reads: the clip's file; a title's
// first VOB file, or for an image the image itself.
std::wstring SourcePathOf(const DiscSource& disc, const ListItem& item);
std::wstring TitleSourcePath(const DiscSource& disc, const DiscTitle& title);

// The name an output file of a title is made from: the disc's label, the
// title, and a chapter range that is not the whole title, then a final dot
// that the format's suffix replaces (so that a dot in the label stays).
std::wstring TitleNamingSource(const DiscSource& disc, const DiscTitle& title, const TitleChoice& choice);

// The output file of a clip or a title: outputFile when given, else the
// first free name the request's folder and format give; empty when the
// format has no row or every name is taken.
std::wstring OutputFileFor(const ConvertRequest& request);

// The player's command line for an item: a clip's path alone; for a title
// its number, the chosen sound track, the captions burned in (forced ones
// alone, or all of a stream), the first chosen chapter and the angle where
// they are not the first, and the disc's root. Empty for all titles.
std::wstring PreviewCommand(const std::wstring& appFolder, const DiscSource& disc, const ListItem& item);
