// Questions about files and folders, answered from their folder entries
// without opening them (so a file another program holds open still counts).
#pragma once

#include <cstdint>
#include <string>

// Whether a file (not a folder) lies at the path.
bool FileExists(const std::wstring& path);
// Whether a folder lies at the path.
bool DirectoryExists(const std::wstring& path);
// The file's size from its folder entry; 0 when there is no such file.
uint64_t FileSizeOf(const std::wstring& path);
// The folder of the running program, with its trailing backslash.
std::wstring ExecutableFolder();

// The last part of a path: what follows its last backslash, slash or drive
// colon.
std::wstring FileNameOf(const std::wstring& path);
// The folder part of a path, with its trailing backslash or slash; empty
// for a bare name.
std::wstring FolderOf(const std::wstring& path);
