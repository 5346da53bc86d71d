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
