// korvane-cli queue: add (what convert would convert, frozen, with its
// options and checks), list, run (the waiting entries one after another,
// each disc asked for when it is missing, and what the computer does after
// the last one) and clear, on the queue of Korvane's window.
#pragma once

#include "Arguments.h"

// Runs the queue command; the exit code.
int QueueCommand(const CliArguments& arguments);
