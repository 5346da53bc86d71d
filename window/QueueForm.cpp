// The queue window: building it, its rows and its buttons.
#include "QueueForm.h"

#include <algorithm>

namespace {

// The design sizes, at the design density.
constexpr int kClientWidth = 894;
constexpr int kClientHeight = 364;

}  // namespace

TQueueForm::TQueueForm(TForm& owner, Queue& queue) : queue_(queue) {
    BuildWindow(owner);
    ShowEntries();
    SetRunning(false);
}

// The window goes first, while the controls and handlers its messages may reach still exist.
TQueueForm::~TQueueForm() { DestroyHandle(); }

void TQueueForm::BuildWindow(TForm& owner) {
    // Beside the owner on its right where its screen has room for the
    // window; else a little below and right of the owner's corner.
    RECT ownerRect{0, 0, 0, 0};
    ::GetWindowRect(owner.Handle(), &ownerRect);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(owner.Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    // Created at 0, 0 just to be measured: the width including the frame is needed to tell whether
    // the window fits beside the owner.
    CreateForm(L"Korvane queue", kClientWidth, kClientHeight, 0, 0, owner.Handle());
    RECT own{0, 0, 0, 0};
    ::GetWindowRect(Handle(), &own);
    const int width = own.right - own.left;
    int left = ownerRect.right + Scale(8);
    int top = ownerRect.top;
    // At scale 1, with a work area from 0 to 1920 and a window 910 wide: an owner from 100 to 700
    // gives 708 + 910 = 1618, which fits. An owner from 600 to 1200 gives 1208 + 910 = 2118, too
    // far, so left becomes min(640, 1010) = 640. The outer max keeps the left edge on the screen
    // even when the window is wider than the work area.
    if (left + width > monitor.rcWork.right) {
        left =
            std::max<int>(monitor.rcWork.left, std::min<int>(ownerRect.left + Scale(40), monitor.rcWork.right - width));
        top = ownerRect.top + Scale(40);
    }
    ::SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    static const TListView::Column kColumns[] = {
        {L"Disc", 104}, {L"Title or clip", 140}, {L"Format", 160}, {L"Output file", 300}, {L"State", 124}};
    EntryListView.Create(*this, 21, 21, 852, 230, kColumns, 5, L"Queue");
    StartButton.Create(*this, 21, 265, 98, 33, L"Start");
    StopButton.Create(*this, 129, 265, 98, 33, L"Stop");
    RemoveButton.Create(*this, 559, 265, 98, 33, L"Remove");
    MoveUpButton.Create(*this, 667, 265, 98, 33, L"Move up");
    MoveDownButton.Create(*this, 775, 265, 98, 33, L"Move down");
    WhenDoneLabel.Create(*this, 21, 322, 87, 18, L"&When done:");
    WhenDoneComboBox.Create(*this, 112, 318, 160, 25, 17);
    // Items are added in the order of the enum's values, so a list index is the WhenDone value
    // itself; WhenDoneAction and SetWhenDoneAction depend on that.
    for (int i = 0; i < kWhenDoneCount; ++i) WhenDoneComboBox.Items.Add(WhenDoneItem(static_cast<WhenDone>(i)));
    WhenDoneComboBox.SetItemIndex(0);
    EjectCheckBox.Create(*this, 300, 318, 319, 25, L"Eject a disc when its entries are done");

    EntryListView.OnChange = [this](TObject*) { EnableButtons(); };
    StartButton.OnClick = [this](TObject* sender) {
        if (StartButton.Enabled() && OnStart) OnStart(sender);
    };
    StopButton.OnClick = [this](TObject* sender) {
        if (StopButton.Enabled() && OnStop) OnStop(sender);
    };
    RemoveButton.OnClick = [this](TObject* sender) { RemoveButtonClick(sender); };
    MoveUpButton.OnClick = [this](TObject*) { MoveButtonClick(-1); };
    MoveDownButton.OnClick = [this](TObject*) { MoveButtonClick(1); };
    // Closing only hides the window: the queue goes on.
    OnCloseQuery = [this](TObject*, bool& canClose) {
        canClose = false;
        Hide();
    };
    OnMessage = [this](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        return FormMessage(msg, wParam, lParam, result);
    };
}

bool TQueueForm::FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Coming to the front, the window shows what another Korvane (the
    // command line) may have changed meanwhile.
    if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
        // The entries are compared in their written form, so the rows are rebuilt and OnChanged is
        // given only when Refresh brought a difference, not at each activation.
        const std::string before = queuefile::Write(queue_.Entries());
        queue_.Refresh();
        if (queuefile::Write(queue_.Entries()) == before) return false;
        ShowEntries();
        if (OnChanged) OnChanged(this);
        return false;
    }
    // Esc hides the window, as its close box does.
    if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL && lParam == 0) {
        Hide();
        result = 0;
        return true;
    }
    return false;
}

void TQueueForm::Open() {
    if (!Visible()) Show();
    ::SetForegroundWindow(Handle());
    // The focus is left alone when it is already on this window or one of its controls.
    if (::GetFocus() == nullptr || ::GetAncestor(::GetFocus(), GA_ROOT) != Handle()) ::SetFocus(EntryListView.Handle());
}

void TQueueForm::ShowEntries() {
    // Found through the list's present row, so once entries have moved this may be the id of a
    // neighbour; MoveButtonClick therefore chooses its own entry again afterwards.
    const uint64_t chosen = ChosenId();
    const std::vector<QueueEntry>& entries = queue_.Entries();
    EntryListView.SetCount(static_cast<int>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const QueueEntry& entry = entries[i];
        QueueRow row = RowOf(entry, entry.id == convertingId_ ? convertingPercent_ : -1);
        // The texts are moved out of row, which must not be read after this.
        const std::wstring texts[] = {std::move(row.disc), std::move(row.item), std::move(row.format),
                                      std::move(row.output), std::move(row.state)};
        EntryListView.SetRow(static_cast<int>(i), texts, 5);
    }
    ChooseId(chosen);
    EnableButtons();
}

void TQueueForm::ShowConverting(uint64_t id, int percent) {
    // A repeated report ends here, since anything new rebuilds all the rows.
    if (id == convertingId_ && percent == convertingPercent_) return;
    convertingId_ = id;
    convertingPercent_ = percent;
    ShowEntries();
}

void TQueueForm::SetRunning(bool running) {
    running_ = running;
    EnableButtons();
}

uint64_t TQueueForm::ChosenId() const {
    const int index = EntryListView.ItemIndex();
    const std::vector<QueueEntry>& entries = queue_.Entries();
    // 0 stands for no choice. The upper bound matters when the queue has just shrunk and the list
    // still has its old rows, as when RemoveButtonClick calls ShowEntries after removing the last
    // entry.
    return index >= 0 && index < static_cast<int>(entries.size()) ? entries[static_cast<size_t>(index)].id : 0;
}

void TQueueForm::ChooseId(uint64_t id) {
    const int index = id ? queue_.IndexOf(id) : -1;
    if (index != EntryListView.ItemIndex()) EntryListView.SetItemIndex(index);
}

void TQueueForm::EnableButtons() {
    const int index = EntryListView.ItemIndex();
    const QueueEntry* chosen = queue_.Find(ChosenId());
    const int count = static_cast<int>(queue_.Entries().size());
    // Read before any button changes, so that the check at the end still knows which control had
    // the focus.
    HWND focus = ::GetFocus();
    StartButton.SetEnabled(!running_ && queue_.Waiting() > 0);
    StopButton.SetEnabled(running_);
    // The entry being converted cannot be removed here, but the two move buttons look at its
    // position alone.
    RemoveButton.SetEnabled(chosen && chosen->state != QueueState::Converting);
    MoveUpButton.SetEnabled(chosen && index > 0);
    MoveDownButton.SetEnabled(chosen && index + 1 < count);
    // A button that went grey hands the focus to the list.
    if (focus && !::IsWindowEnabled(focus) && ::GetParent(focus) == Handle()) ::SetFocus(EntryListView.Handle());
}

void TQueueForm::RemoveButtonClick(TObject*) {
    if (!RemoveButton.Enabled()) return;
    // Taken before the removal, because ShowEntries may clear the selection.
    const int index = EntryListView.ItemIndex();
    if (!queue_.Remove(ChosenId())) return;
    ShowEntries();
    // The row that took its place is chosen.
    const int count = EntryListView.Count();
    // With three rows and the last (2) removed, min(2, 1) chooses row 1; when the only row goes,
    // min(0, -1) gives -1, no selection.
    EntryListView.SetItemIndex(std::min(index, count - 1));
    if (OnChanged) OnChanged(this);
}

void TQueueForm::MoveButtonClick(int by) {
    TButton& button = by < 0 ? MoveUpButton : MoveDownButton;
    if (!button.Enabled()) return;
    // The id is kept because the row index does not follow the entry. With A, B, C and B moved up,
    // row 1 now holds A, which ShowEntries would leave chosen; ChooseId goes back to B in row 0,
    // and EnableButtons then greys Move up.
    const uint64_t id = ChosenId();
    if (!queue_.Move(id, by)) return;
    ShowEntries();
    ChooseId(id);
    EnableButtons();
    if (OnChanged) OnChanged(this);
}

WhenDone TQueueForm::WhenDoneAction() const {
    const int index = WhenDoneComboBox.ItemIndex();
    // No selection (-1), the first item and an index out of range all give Nothing, so an action
    // needs a definite choice.
    return index > 0 && index < kWhenDoneCount ? static_cast<WhenDone>(index) : WhenDone::Nothing;
}

void TQueueForm::SetWhenDoneAction(WhenDone action) { WhenDoneComboBox.SetItemIndex(static_cast<int>(action)); }
