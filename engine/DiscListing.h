// What "Read" finds on a disc, a disc folder or a disc image: the parts of
// it that wait for the drive, which the window runs off its thread, and so
// take everything they need as arguments.
#pragma once

#include <string>
#include <vector>

#include "DiscPlace.h"
#include "ListItems.h"
#include "Messages.h"

// A disc as a Read found it: the place, and what names it and tells it
// from another.
struct DiscSource {
    DriveItem place;
    // The name output files are given: the drive's volume label; for a
    // folder its name; for an image the volume name it holds, else its
    // file name without the extension.
    std::wstring label;
    DiscIdentity identity;
};

// What a Read found.
struct DiscListing {
    enum class Outcome {
        Listed,   // the items below
        NoDisc,   // an empty drive, or one whose disc cannot be read
        NoVideo,  // no VIDEO_TS with an IFO, or an image without titles
    };
    Outcome outcome = Outcome::NoDisc;
    DiscSource disc;
    // The VOB files over 524,287 bytes in the order the search gives them;
    // then the titles worth listing (ListableTitles) in disc order, each
    // with the choice its defaults make for the user's language; then, with
    // two titles or more to convert in a run (TitlesOfRun), all titles.
    std::vector<ListItem> items;
    // The item chosen for the user: the main film, else the first clip; -1
    // for none.
    int chosen = -1;
};

// Looks at the drive, folder or image and fills in the listing (a new
// one); for a drive the volume query tells whether a disc is in it.
void ListDisc(const DriveItem& drive, VolumeQuery query, const std::string& userLanguage, DiscListing& listing);

// What a Read that listed nothing says ("Please insert your DVD disc.",
// "Cannot find video data."); empty for a listing.
Message ListingMessage(DiscListing::Outcome outcome);
