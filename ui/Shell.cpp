// The shell's functions through shell32 and ole32 loaded at first use.
#include "Shell.h"

#include <shellapi.h>

#include <optional>

#include "SystemLibrary.h"

namespace shell {
namespace {

// The two DLLs, each loaded at its first use and freed at the program's
// end, after OLE is closed.
class Libraries {
public:
    Libraries() = default;
    ~Libraries() {
        if (oleInitialized_) {
            if (auto* uninitialize = Ole32().Find<decltype(::OleUninitialize)>("OleUninitialize")) uninitialize();
        }
    }
    Libraries(const Libraries&) = delete;
    Libraries& operator=(const Libraries&) = delete;

    const SystemLibrary& Shell32() {
        if (!shell32_) shell32_.emplace(L"shell32.dll");
        return *shell32_;
    }
    const SystemLibrary& Ole32() {
        if (!ole32_) ole32_.emplace(L"ole32.dll");
        return *ole32_;
    }
    const SystemLibrary& Comdlg32() {
        if (!comdlg32_) comdlg32_.emplace(L"comdlg32.dll");
        return *comdlg32_;
    }

    bool InitializeOle() {
        if (!oleInitialized_) {
            auto* initialize = Ole32().Find<decltype(::OleInitialize)>("OleInitialize");
            oleInitialized_ = initialize && SUCCEEDED(initialize(nullptr));
        }
        return oleInitialized_;
    }

private:
    // Freed in the reverse order: comdlg32 and shell32, which use ole32,
    // first.
    std::optional<SystemLibrary> ole32_;
    std::optional<SystemLibrary> shell32_;
    std::optional<SystemLibrary> comdlg32_;
    bool oleInitialized_ = false;
};

Libraries& Loaded() {
    static Libraries libraries;
    return libraries;
}

}  // namespace

bool InitializeOle() { return Loaded().InitializeOle(); }

HINSTANCE Execute(HWND owner, const wchar_t* verb, const wchar_t* file, int show) {
    auto* execute = Loaded().Shell32().Find<decltype(::ShellExecuteW)>("ShellExecuteW");
    // ShellExecuteW's own code for "out of memory or resources".
    if (!execute) return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(0));
    return execute(owner, verb, file, nullptr, nullptr, show);
}

HRESULT GetSpecialFolderLocation(int folder, PIDLIST_ABSOLUTE* list) {
    *list = nullptr;
    auto* get = Loaded().Shell32().Find<decltype(::SHGetSpecialFolderLocation)>("SHGetSpecialFolderLocation");
    return get ? get(nullptr, folder, list) : E_NOTIMPL;
}

PIDLIST_ABSOLUTE PickFolder(BROWSEINFOW* info) {
    auto* browse = Loaded().Shell32().Find<decltype(::SHBrowseForFolderW)>("SHBrowseForFolderW");
    return browse ? browse(info) : nullptr;
}

bool GetPathFromIdList(PCIDLIST_ABSOLUTE list, wchar_t* path) {
    auto* get = Loaded().Shell32().Find<decltype(::SHGetPathFromIDListW)>("SHGetPathFromIDListW");
    return get && get(list, path);
}

void FreeTaskMemory(void* memory) {
    if (!memory) return;
    if (auto* release = Loaded().Ole32().Find<decltype(::CoTaskMemFree)>("CoTaskMemFree")) release(memory);
}

bool OpenFileDialog(OPENFILENAMEW* dialog) {
    // The Explorer-style dialog shows the shell's folders: OLE first.
    InitializeOle();
    auto* open = Loaded().Comdlg32().Find<decltype(::GetOpenFileNameW)>("GetOpenFileNameW");
    return open && open(dialog);
}

HRESULT CreateInstance(REFCLSID type, REFIID face, void** object) {
    *object = nullptr;
    if (!InitializeOle()) return CO_E_NOTINITIALIZED;
    auto* create = Loaded().Ole32().Find<decltype(::CoCreateInstance)>("CoCreateInstance");
    return create ? create(type, nullptr, CLSCTX_INPROC_SERVER, face, object) : E_NOTIMPL;
}

}  // namespace shell
