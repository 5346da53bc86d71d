// What the files of the controls layer share: the module, and the window
// property that leads from a window to the control object behind it.
#pragma once

#include <windows.h>

namespace ui {

inline HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

extern const wchar_t kControlProp[];
extern const wchar_t kGroupClass[];

// Window messages that a container passes on to the form, which finds the
// control they concern.
inline bool IsForwarded(UINT msg) {
    switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        return true;
    default:
        return false;
    }
}

}  // namespace ui
