#include "DiscNavigator.h"

#include <windows.h>

#include "DiscTitles.h"
#include "DvdReaderHandles.h"
#include "Files.h"

namespace {

void DiscardNavigatorMessage(void*, dvdnav_logger_level_t, const char*, va_list) {}

}  // namespace

// The navigator imports libdvdread-8.dll by name: loaded first, from the
// program's folder, that name is already taken when the navigator loads.
bool DvdNavLibraryLoaded() {
    if (!DvdLibraryLoaded()) return false;
    if (::GetModuleHandleW(kDvdNavLibrary)) return true;
    return ::LoadLibraryW((ExecutableFolder() + kDvdNavLibrary).c_str()) != nullptr;
}

DvdNav OpenDvdNav(const std::wstring& discRoot) {
    if (!DvdNavLibraryLoaded()) return {};
    const std::string path = DiscPathForLibrary(discRoot);
    if (path.empty()) return {};
    static const dvdnav_logger_cb silent{DiscardNavigatorMessage};
    dvdnav_t* navigator = nullptr;
    // A failed open frees what it made and leaves the pointer null.
    if (dvdnav_open2(&navigator, nullptr, &silent, path.c_str()) != DVDNAV_STATUS_OK) return {};
    return DvdNav(navigator);
}
