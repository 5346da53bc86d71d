// korvane-cli list: the disc's label, then its clips and titles as the
// window lists them, each title with its sound tracks, subtitle tracks and
// angles as the choice lists show them; as text or as JSON.
#pragma once

#include <string>

#include "DiscListing.h"

// The listing as text, lines ending in CR LF.
std::wstring ListingText(const DiscListing& listing);
// The same as one JSON object.
std::wstring ListingJson(const DiscListing& listing);
