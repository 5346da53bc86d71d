// korvane-cli convert: the request the options make, its checks, and the
// conversion run from the console's own loop, with the progress on one
// line, the result as the window's box words it, Ctrl+C and Ctrl+Break as
// a stop, and the shutdown block held for a hidden window of its own.
#pragma once

#include "Arguments.h"
#include "ConvertRequest.h"
#include "SourceChecks.h"

// The request the options make of the source, with Convert's checks; false
// when it cannot be made or the checks refuse it (what is wrong written,
// exitCode set).
bool MakeRequest(const CliArguments& arguments, ConvertRequest& request, SourceCheck& check, int& exitCode);

// A working file whose owner cannot be told, with nobody to ask: said, and
// left alone (false).
bool KeepLeftover(const std::wstring& path);

// Runs the convert command; the exit code.
int ConvertCommand(const CliArguments& arguments);
