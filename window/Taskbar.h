// The window's task bar button as a progress bar: the shell's
// ITaskbarList3, reached through a seam so tests can record the calls.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <memory>

namespace taskbar {

// The two calls made on the button.
class TaskbarButton {
public:
    virtual ~TaskbarButton() = default;
    virtual void SetState(HWND window, TBPFLAG state) = 0;
    virtual void SetValue(HWND window, ULONGLONG completed, ULONGLONG total) = 0;
};

// The shell's task bar list, created on first use. Where the system has
// none (older Windows, Wine without a shell) every call does nothing.
class ShellTaskbarButton : public TaskbarButton {
public:
    ShellTaskbarButton() = default;
    ~ShellTaskbarButton() override;
    ShellTaskbarButton(const ShellTaskbarButton&) = delete;
    ShellTaskbarButton& operator=(const ShellTaskbarButton&) = delete;

    void SetState(HWND window, TBPFLAG state) override;
    void SetValue(HWND window, ULONGLONG completed, ULONGLONG total) override;

private:
    ITaskbarList3* List();

    ITaskbarList3* list_ = nullptr;  // released in the destructor
    bool tried_ = false;
};

// A job's progress on the button: normal progress while it runs, the
// error state when it failed, nothing at idle. A call that would show
// what is shown already is not made again.
class TaskbarProgress {
public:
    explicit TaskbarProgress(std::unique_ptr<TaskbarButton> button);

    void Show(HWND window, int percent);
    void ShowError(HWND window);
    void Clear(HWND window);

private:
    enum class Shown { Nothing, Progress, Error };

    std::unique_ptr<TaskbarButton> button_;
    Shown shown_ = Shown::Nothing;
    int percent_ = -1;
};

}  // namespace taskbar
