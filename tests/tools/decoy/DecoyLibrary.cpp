// A DLL named as the decryption library libdvdread looks for
// (libdvdcss-2.dll) that marks being loaded: it makes "<its own path>.loaded"
// as it is loaded. The library-load test puts copies where no DLL of that
// name may be loaded from and looks for their marks.
#include <windows.h>

#include <cwchar>

#include "Handle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t path[MAX_PATH + 16] = {};
    const DWORD length = ::GetModuleFileNameW(instance, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return TRUE;
    std::wcscpy(path + length, L".loaded");
    OwnedHandle mark(::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return TRUE;
}
