// Opens a disc as the programs do, so that the library-load test can see
// from where a DLL of the decryption library's name gets loaded:
//   dllsearch.exe MODE DISC CURRENT PATHFOLDER
// First makes CURRENT the current folder and puts PATHFOLDER first on PATH
// (both hold such a DLL); then, by MODE:
//   library   libdvdread and libdvdnav open DISC and list its titles
//   startup   the programs' start (RestrictDllSearch), then as library, then
//             the DLL asked for by its bare name as any library might
//   bare      only the DLL asked for by its bare name, without that start
// Exit code: 0, or 2 when the disc could not be read or the arguments are
// wrong.
#include <windows.h>

#include <string>

#include "DiscNavigator.h"
#include "DiscTitles.h"
#include "SystemLibrary.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 2;
    const std::wstring mode = argv[1], disc = argv[2];
    ::SetErrorMode(SEM_FAILCRITICALERRORS);
    if (!::SetCurrentDirectoryW(argv[3])) return 2;
    wchar_t path[32768] = {};
    ::GetEnvironmentVariableW(L"PATH", path, 32768);
    if (!::SetEnvironmentVariableW(L"PATH", (std::wstring(argv[4]) + L";" + path).c_str())) return 2;

    if (mode == L"startup") RestrictDllSearch();
    if (mode == L"library" || mode == L"startup") {
        if (ReadDiscTitles(disc).empty() || !OpenDvdNav(disc)) return 2;
    }
    if (mode == L"startup" || mode == L"bare") ::LoadLibraryW(L"libdvdcss-2.dll");
    return 0;
}
