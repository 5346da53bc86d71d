// The check that the tools Korvane was delivered with lie beside it: the
// converter and the player by the bytes at four places of each, the player
// (Korvane's own) also by its size and digest, all taken from this build's
// files when it was made.
#pragma once

#include <cstdint>
#include <string>

// The expected bytes at the four places of each tool file.
extern const uint8_t (&kConverterFingerprint)[4];
extern const uint8_t (&kPlayerFingerprint)[4];

// Whether ffmpeg.exe and ffplay.exe in the folder (ending with a backslash)
// are the delivered ones.
bool CheckTools(const std::wstring& appFolder);

// Whether the file's 1024 bytes from offset 1024 are all there and four of
// them are the expected ones.
bool CheckToolFingerprint(const std::wstring& fileName, const uint8_t (&expected)[4]);

// Whether both tools are still there at all (between the titles of a run).
bool ToolsThere(const std::wstring& appFolder);
