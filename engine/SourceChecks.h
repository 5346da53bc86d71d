// The checks before a job: the disc is still the one read, the item can be
// read and is not encrypted (which wait for the drive, so the window runs
// them off its thread), and the output folder and the tools are there. Each
// failure comes with the message the user gets.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ConvertRequest.h"
#include "Messages.h"

// What the checks of a clip or a title found.
enum class ItemCheck {
    Ready,
    DiscChanged,  // another disc is there now (an empty drive is not "another")
    Unreadable,   // the clip's file or the title's VOB files cannot be opened
    Scrambled,    // the title is encrypted
    Refused,      // the title's sectors cannot be read: encrypted, or damaged
};

// Checks a clip (a title when clipPath is empty: its title set and cells)
// of the disc as its Read found it, in this order: the disc is still the
// one read (when its identity is known), the item can be read, and a title
// is not encrypted.
ItemCheck CheckDiscItem(const DiscSource& disc, const std::wstring& clipPath, const DiscTitle* title,
                        VolumeQuery query);

// The message of a failed check of the named item (ItemName).
Message ItemCheckMessage(ItemCheck check, const DiscSource& disc, const std::wstring& itemName);

struct SourceCheck {
    // Why nothing may start; empty when the request may go ahead.
    Message refusal;
    // A run of all titles: the titles that cannot be converted (their index
    // in AllTitlesItem::titles) and why. The run goes on without them and
    // names them in its result; a run none of whose titles can be converted
    // is refused with the first one's message.
    std::vector<std::pair<size_t, std::wstring>> refused;
};

// The checks of the request's item: a run's titles each (another disc in
// the place refuses the whole run).
SourceCheck CheckSource(const ConvertRequest& request, VolumeQuery query);

// The checks after the output folder is chosen: the folder exists, and the
// delivered tools lie in the program folder. Empty when both pass.
Message CheckOutput(const ConvertRequest& request);
