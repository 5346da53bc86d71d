// RAII owners for Windows handles and GDI objects, and the device-context
// scopes that go with them.
#pragma once

#include <windows.h>

#include <utility>

// Owns one handle; Traits says what "no handle" is and how one is closed.
template <typename Traits>
class UniqueHandle {
public:
    using Type = typename Traits::Type;

    UniqueHandle() = default;
    explicit UniqueHandle(Type h) : h_(h) {}
    ~UniqueHandle() { Reset(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    Type Get() const { return h_; }
    explicit operator bool() const { return Traits::Valid(h_); }

    // Gives up ownership without closing.
    Type Release() {
        Type h = h_;
        h_ = Traits::None();
        return h;
    }

    void Reset(Type h = Traits::None()) {
        if (Traits::Valid(h_)) Traits::Close(h_);
        h_ = h;
    }

    // For APIs that write a new handle through a pointer.
    Type* Put() {
        Reset();
        return &h_;
    }

private:
    Type h_ = Traits::None();
};

struct KernelHandleTraits {
    using Type = HANDLE;
    static Type None() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) { ::CloseHandle(h); }
};

struct FindHandleTraits {
    using Type = HANDLE;
    static Type None() { return INVALID_HANDLE_VALUE; }
    static bool Valid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) { ::FindClose(h); }
};

// A handle that is null when there is none, closed by the function kClose.
template <typename T, auto kClose>
struct NullHandleTraits {
    using Type = T;
    static Type None() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static void Close(Type h) { kClose(h); }
};

using OwnedHandle = UniqueHandle<KernelHandleTraits>;
using FindHandle = UniqueHandle<FindHandleTraits>;
using FontHandle = UniqueHandle<NullHandleTraits<HFONT, ::DeleteObject>>;
using BitmapHandle = UniqueHandle<NullHandleTraits<HBITMAP, ::DeleteObject>>;
using BrushHandle = UniqueHandle<NullHandleTraits<HBRUSH, ::DeleteObject>>;
using IconHandle = UniqueHandle<NullHandleTraits<HICON, ::DestroyIcon>>;
// A memory device context (CreateCompatibleDC), deleted with its owner.
using MemoryDC = UniqueHandle<NullHandleTraits<HDC, ::DeleteDC>>;
// A loaded DLL, freed with its owner.
using ModuleHandle = UniqueHandle<NullHandleTraits<HMODULE, ::FreeLibrary>>;

// A window's device context (the screen's for no window), released on
// scope exit.
class WindowDC {
public:
    explicit WindowDC(HWND window = nullptr) : window_(window), dc_(::GetDC(window)) {}
    ~WindowDC() {
        if (dc_) ::ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC Get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// A window's painting for WM_PAINT: BeginPaint here, EndPaint on scope exit.
class PaintScope {
public:
    explicit PaintScope(HWND window) : window_(window) { ::BeginPaint(window_, &ps_); }
    ~PaintScope() { ::EndPaint(window_, &ps_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC Get() const { return ps_.hdc; }

private:
    HWND window_;
    PAINTSTRUCT ps_{};
};

// Selects a GDI object into a DC and puts the old one back on scope exit.
class SelectObjectScope {
public:
    SelectObjectScope(HDC dc, HGDIOBJ obj) : dc_(dc), old_(::SelectObject(dc, obj)) {}
    ~SelectObjectScope() { ::SelectObject(dc_, old_); }
    SelectObjectScope(const SelectObjectScope&) = delete;
    SelectObjectScope& operator=(const SelectObjectScope&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};
