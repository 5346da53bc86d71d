// The discs of the queue's entries: where an entry's disc is when its turn
// comes (a disc in a drive by its label and serial number, whichever drive
// it is in; a folder or an image by its path and file identity), what the
// pause asks when it is nowhere, and ejecting a disc whose entries are all
// done. The look-ups wait for the drives, so the window runs them off its
// thread: they take everything they need as arguments.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "QueueEntry.h"

// Where the entry's disc is now: the root of the optical drive that holds
// it (the one it was read from first, then the others of drives), or the
// folder's or the image's path when that folder or image is there and
// still the one read. Empty when it is nowhere.
std::wstring LocateDisc(const QueueDisc& disc, const std::vector<DriveItem>& drives, VolumeQuery query);

// The disc of the entry in the place found: the place's kind and root, the
// label and identity as they were read.
QueueDisc DiscAt(const QueueDisc& disc, const std::wstring& root);

// What the pause asks for: Insert the disc "MYSHOW_D2" into a drive.
// For a folder or an image: Connect the drive that holds "E:\Discs\MYSHOW".
std::wstring MissingDiscText(const QueueDisc& disc);

// Whether an entry still waiting needs the disc.
bool DiscStillWanted(const std::vector<QueueEntry>& entries, const QueueDisc& disc);

// Opens the tray of a drive ("D:"); false when the drive refused.
bool EjectDrive(const std::wstring& root);
