// The shell, OLE and common dialog functions the program calls, from
// shell32, ole32 and comdlg32 loaded at the first call: imported, they would load at start with the
// DLLs they bring in turn, for a picker and a home page that most runs
// never open.
#pragma once

#include <windows.h>
#include <shlobj.h>
#include <commdlg.h>

namespace shell {

// Sets up OLE for the calling thread the first time it is called, as the
// folder picker needs; it is closed at the program's end. False when OLE
// could not be set up.
bool InitializeOle();

// ShellExecuteW: opens a document or address with its program.
HINSTANCE Execute(HWND owner, const wchar_t* verb, const wchar_t* file, int show);

// The folder picker and what goes with it: SHGetSpecialFolderLocation,
// SHBrowseForFolderW, SHGetPathFromIDListW, and CoTaskMemFree for the item
// lists they give.
HRESULT GetSpecialFolderLocation(int folder, PIDLIST_ABSOLUTE* list);
PIDLIST_ABSOLUTE PickFolder(BROWSEINFOW* info);
bool GetPathFromIdList(PCIDLIST_ABSOLUTE list, wchar_t* path);
void FreeTaskMemory(void* memory);

// GetOpenFileNameW, from comdlg32: the standard Open dialog.
bool OpenFileDialog(OPENFILENAMEW* dialog);

// CoCreateInstance of an in-process object, OLE set up first as above.
HRESULT CreateInstance(REFCLSID type, REFIID face, void** object);

}  // namespace shell
