// Progress on the task bar button.
#include "Taskbar.h"

#include "Shell.h"

namespace taskbar {

ShellTaskbarButton::~ShellTaskbarButton() {
    if (list_) list_->Release();
}

ITaskbarList3* ShellTaskbarButton::List() {
    // Set before the attempt, so a failure is remembered too: later calls get null at once instead
    // of creating the object again.
    if (tried_) return list_;
    tried_ = true;
    ITaskbarList3* list = nullptr;
    if (FAILED(shell::CreateInstance(__uuidof(TaskbarList), __uuidof(ITaskbarList3), reinterpret_cast<void**>(&list))) ||
        !list) {
        return nullptr;
    }
    // The list must be initialised before other calls. On failure the reference is dropped here,
    // because list_ stays null and the destructor would not release it.
    if (FAILED(list->HrInit())) {
        list->Release();
        return nullptr;
    }
    list_ = list;
    return list_;
}

void ShellTaskbarButton::SetState(HWND window, TBPFLAG state) {
    if (ITaskbarList3* list = List()) list->SetProgressState(window, state);
}

void ShellTaskbarButton::SetValue(HWND window, ULONGLONG completed, ULONGLONG total) {
    if (ITaskbarList3* list = List()) list->SetProgressValue(window, completed, total);
}

// The button must not be null, as it is used unchecked. State is remembered without the window, so
// one object serves one window.
TaskbarProgress::TaskbarProgress(std::unique_ptr<TaskbarButton> button) : button_(std::move(button)) {}

void TaskbarProgress::Show(HWND window, int percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    if (shown_ != Shown::Progress) {
        button_->SetState(window, TBPF_NORMAL);
        shown_ = Shown::Progress;
        // No clamped percent equals -1, so the value is sent again after a state change: Show at
        // 100 after an error still calls SetValue.
        percent_ = -1;
    }
    if (percent != percent_) {
        button_->SetValue(window, static_cast<ULONGLONG>(percent), 100);
        percent_ = percent;
    }
}

void TaskbarProgress::ShowError(HWND window) {
    if (shown_ == Shown::Error) return;
    // A full bar in red: the error state shows the value last set.
    button_->SetState(window, TBPF_ERROR);
    button_->SetValue(window, 100, 100);
    shown_ = Shown::Error;
    percent_ = -1;
}

void TaskbarProgress::Clear(HWND window) {
    if (shown_ == Shown::Nothing) return;
    button_->SetState(window, TBPF_NOPROGRESS);
    shown_ = Shown::Nothing;
    percent_ = -1;
}

}  // namespace taskbar
