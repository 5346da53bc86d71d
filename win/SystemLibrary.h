// A system DLL loaded when a program first needs it instead of by the
// loader at its start, and typed functions from it. A DLL imported at start
// is loaded, with every DLL it imports in turn, before the first line of
// the program runs, whether or not it is ever called.
#pragma once

#include <windows.h>

#include <string>

#include "Handle.h"

class SystemLibrary {
public:
    // Loads the DLL from the system folder only, never from the program's
    // own or the current folder.
    explicit SystemLibrary(const wchar_t* fileName) {
        wchar_t folder[MAX_PATH] = {};
        const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return;
        module_.Reset(::LoadLibraryW((std::wstring(folder, length) + L"\\" + fileName).c_str()));
    }

    bool Loaded() const { return static_cast<bool>(module_); }

    // The function exported under the name, typed as the declaration given
    // (Find<decltype(::ShellExecuteW)>("ShellExecuteW")); null when the DLL
    // did not load or does not export it.
    template <typename Function>
    Function* Find(const char* name) const {
        if (!module_) return nullptr;
        return reinterpret_cast<Function*>(reinterpret_cast<void*>(::GetProcAddress(module_.Get(), name)));
    }

private:
    ModuleHandle module_;
};

// Makes every DLL the program, or a library in it, later loads by a bare
// name come from the program's folder or System32 only, never from the
// current folder or a folder on PATH, where anyone may have put a DLL of
// that name. Each program calls it first thing. SetDefaultDllDirectories is
// in Windows 8 and later and in Windows 7 with update KB2533623; without
// it, the current folder at least leaves the search (SetDllDirectoryW).
// False when only that could be done.
inline bool RestrictDllSearch() {
    using SetDefaultDllDirectoriesFunction = BOOL WINAPI(DWORD);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto* setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFunction*>(reinterpret_cast<void*>(
                                    ::GetProcAddress(kernel, "SetDefaultDllDirectories")))
                              : nullptr;
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
    ::SetDllDirectoryW(L"");
    return false;
}
