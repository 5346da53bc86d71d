// What convert's options choose on a disc: the item (a title with its
// choice, a clip, or all titles) and the format, made into a request the
// engine converts. The choice starts from the window's defaults.
#pragma once

#include <string>

#include "Arguments.h"
#include "ConvertRequest.h"
#include "DiscListing.h"

// Fills in the request's item, choices and format from the options; false
// with the reason when the disc has no such item, track, chapter or angle,
// or the options do not go with the item.
bool ChooseFromOptions(const CliArguments& arguments, const DiscListing& listing, ConvertRequest& request,
                       std::wstring& error);
