// The system and library headers most of the project's sources include,
// compiled once per build as a precompiled header: parsing them took most
// of every file's compile time. Each source still includes what it uses.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
