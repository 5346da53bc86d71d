// korvane-cli convert: the request the options make, its checks, and the
// conversion run from the console's own loop, with the progress on one
// line, the result as the window's box words it, Ctrl+C and Ctrl+Break as
// a stop, and the shutdown block held for a hidden window of its own.
#pragma once

#include "Arguments.h"

// Runs the convert command; the exit code.
int ConvertCommand(const CliArguments& arguments);
