// The queue window: its controls, their order for the keyboard and what
// screen readers are told, its rows following the queue, and its buttons.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include "QueueForm.h"
#include "QueueSupport.h"
#include "TestSupport.h"

namespace {

// Drives a real queue window by window messages and direct calls, and reads the results back from
// its controls, the queue and the queue's file. The fixture holds a shown owner window and a queue
// of four entries in a temporary folder; MakeForm gives a test its own form over both and turns
// three of its events into counters. Nothing converts here: a press of Start or Stop is counted,
// and the test itself plays the converting side with SetRunning, SetState and ShowConverting. The
// form is local to its test, so it is destroyed before the owner and the queue it was given.
class QueueFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen.PixelsPerInch = 120;
        owner.CreateForm(L"Korvane", 515, 720, 0, 0);
        owner.Show();
        std::vector<QueueEntry> entries = SampleQueue();
        // Leaves Done, Converting, Warning and Skipped. The second is then made Waiting, so
        // exactly one entry waits and Start has something to run.
        entries.resize(4);
        entries[1].state = QueueState::Waiting;
        queue.Add(entries);
    }
    std::unique_ptr<TQueueForm> MakeForm() {
        auto form = std::make_unique<TQueueForm>(owner, queue);
        form->OnStart = [this](TObject*) { ++started; };
        form->OnStop = [this](TObject*) { ++stopped; };
        form->OnChanged = [this](TObject*) { ++changed; };
        return form;
    }
    std::vector<std::wstring> Row(TQueueForm& form, int row) {
        std::vector<std::wstring> texts;
        // Goes by the list's own column count, so a column too many or too few also fails the
        // comparison in a test.
        for (int column = 0; column < form.EntryListView.ColumnCount(); ++column)
            texts.push_back(form.EntryListView.Text(row, column));
        return texts;
    }

    // Members are built in this order and destroyed in reverse. The queue takes its path from
    // folder, so folder has to stand before it.
    SeamsGuard seams;
    TempFolder folder;
    Queue queue{folder.Path() + L"queue.txt"};
    TForm owner;
    int started = 0, stopped = 0, changed = 0;
};

TEST_F(QueueFormTest, AWindowOfItsOwnBesideTheMainWindowAtEveryDensity) {
    for (int dpi : {96, 120, 144}) {
        SCOPED_TRACE(dpi);
        // Set before MakeForm, since the form is built for the density it finds. The owner keeps
        // the 120 of SetUp in each round.
        Screen.PixelsPerInch = dpi;
        auto form = MakeForm();
        HWND hwnd = form->Handle();
        EXPECT_EQ(form->Caption(), L"Korvane queue");
        EXPECT_EQ(::GetWindow(hwnd, GW_OWNER), owner.Handle());
        EXPECT_FALSE(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW) << "no task bar button of its own";
        EXPECT_FALSE(form->Visible()) << "until it is opened";
        RECT client;
        ::GetClientRect(hwnd, &client);
        EXPECT_EQ(client.right, form->Scale(894));
        EXPECT_EQ(client.bottom, form->Scale(364));
        // The text is 17 pixels high at 120 and the tolerance allows for whole pixels: at 96 the
        // ideal is 13.6, where 14 gives 0.824 against 0.8 and passes, while 13 gives 0.765 and
        // fails.
        EXPECT_NEAR(form->TextHeight() / 17.0, dpi / 120.0, 0.03);
        // Every control inside the window, none over another.
        std::vector<TControl*> controls = {&form->EntryListView, &form->StartButton,      &form->StopButton,
                                           &form->RemoveButton,  &form->MoveUpButton,     &form->MoveDownButton,
                                           &form->WhenDoneLabel, &form->WhenDoneComboBox, &form->EjectCheckBox};
        for (TControl* a : controls) {
            RECT ra = a->BoundsRect();
            EXPECT_TRUE(ra.left >= 0 && ra.top >= 0 && ra.right <= client.right && ra.bottom <= client.bottom)
                << ToUtf8(a->Caption());
            for (TControl* b : controls) {
                RECT rb = b->BoundsRect(), overlap;
                // Comparing the addresses takes each pair once and keeps a control from being
                // compared with itself. Rectangles that merely touch do not intersect.
                if (a >= b) continue;
                EXPECT_FALSE(::IntersectRect(&overlap, &ra, &rb)) << ToUtf8(a->Caption()) << ToUtf8(b->Caption());
            }
        }
        // The longest format and state texts fit their columns whole (the
        // list's own padding is about 12 pixels at this density).
        HWND list = form->EntryListView.Handle();
        const struct {
            int column;
            const wchar_t* text;
        } widest[] = {{2, L"MKV (H.265), Standard"},
                      {2, L"MP3 (audio only)"},
                      {3, L"MYSHOW_D1 Title 02 chapters 3-5(divx).avi"},
                      {4, L"Converting 100%"}};
        for (const auto& w : widest) {
            // The list measures the text in its own font but without padding, so the padding is
            // added before the comparison with the column's width.
            const LRESULT needed = ::SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(w.text));
            EXPECT_LE(needed + form->Scale(12), ::SendMessageW(list, LVM_GETCOLUMNWIDTH, w.column, 0)) << ToUtf8(w.text);
        }
        // Opened: shown, beside the main window; the close box and Esc
        // only hide it.
        form->Open();
        Pump();
        EXPECT_TRUE(form->Visible());
        RECT mine, owners;
        ::GetWindowRect(hwnd, &mine);
        ::GetWindowRect(owner.Handle(), &owners);
        EXPECT_TRUE(mine.left >= owners.right || mine.top > owners.top) << "not on the main window's corner";
        ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
        EXPECT_FALSE(form->Visible());
        // Hidden but not destroyed: the same handle has to serve the next Open.
        EXPECT_TRUE(::IsWindow(hwnd));
        // Opened again because the close box has just hidden it; the Esc below is posted to
        // whatever has the focus, which must be in this window.
        form->Open();
        ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
        Pump();
        EXPECT_FALSE(form->Visible());
    }
}

TEST_F(QueueFormTest, EveryControlIsNamedAndReachedByTheKeyboardInOrder) {
    auto form = MakeForm();
    EXPECT_EQ(form->StartButton.Caption(), L"Start");
    EXPECT_EQ(form->StopButton.Caption(), L"Stop");
    EXPECT_EQ(form->RemoveButton.Caption(), L"Remove");
    EXPECT_EQ(form->MoveUpButton.Caption(), L"Move up");
    EXPECT_EQ(form->MoveDownButton.Caption(), L"Move down");
    EXPECT_EQ(form->WhenDoneLabel.Caption(), L"&When done:");
    EXPECT_EQ(form->EjectCheckBox.Caption(), L"Eject a disc when its entries are done");
    EXPECT_FALSE(form->EjectCheckBox.Checked());
    EXPECT_EQ(form->EntryListView.Caption(), L"Queue") << "the list's name for screen readers";
    const std::vector<std::wstring> columns = {L"Disc", L"Title or clip", L"Format", L"Output file", L"State"};
    ASSERT_EQ(form->EntryListView.ColumnCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(form->EntryListView.ColumnCaption(i), columns[static_cast<size_t>(i)]);
    ASSERT_EQ(form->WhenDoneComboBox.Items.Count(), 4);
    const wchar_t* items[] = {L"Do nothing", L"Sleep", L"Hibernate", L"Shut down"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(form->WhenDoneComboBox.Items[i], items[i]);
    EXPECT_EQ(form->WhenDoneComboBox.ItemIndex(), 0);
    EXPECT_EQ(form->WhenDoneAction(), WhenDone::Nothing);
    // The label names the list after it (screen readers read it so).
    EXPECT_EQ(::GetWindow(form->WhenDoneLabel.Handle(), GW_HWNDNEXT), form->WhenDoneComboBox.Handle());

    // Tab from the list through every control that can be used now, and
    // round; the stopped queue offers Start, the running one Stop.
    form->Open();
    // Row 1 of four has a row above and one below and is not converting, so Remove, Move up and
    // Move down can all be used and are Tab stops. With no row chosen, Tab would pass over them.
    form->EntryListView.SetItemIndex(1);
    Pump();
    // Each Tab is posted to the control the last one reached, so expected must list every stop in
    // order, without gaps. A list that ends with its first control also proves that Tab goes
    // round.
    auto tabFrom = [&](TControl& first, const std::vector<TControl*>& expected) {
        ::SetFocus(first.Handle());
        for (TControl* next : expected) {
            ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_TAB, 0);
            Pump();
            EXPECT_EQ(::GetFocus(), next->Handle()) << ToUtf8(next->Caption());
        }
    };
    tabFrom(form->EntryListView, {&form->StartButton, &form->RemoveButton, &form->MoveUpButton, &form->MoveDownButton,
                                  &form->WhenDoneComboBox, &form->EjectCheckBox, &form->EntryListView});
    // Start is now disabled and Stop enabled, so the first Tab from the list lands on Stop.
    form->SetRunning(true);
    tabFrom(form->EntryListView, {&form->StopButton, &form->RemoveButton});
    // Alt+W goes to the When done list; arrows choose in it.
    ::PostMessageW(::GetFocus(), WM_SYSCHAR, L'w', 1 << 29);
    Pump();
    EXPECT_EQ(::GetFocus(), form->WhenDoneComboBox.Handle());
    ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_DOWN, 0);
    Pump();
    // One step down from the first item, Do nothing, is Sleep.
    EXPECT_EQ(form->WhenDoneAction(), WhenDone::Sleep);
    // Space checks the box.
    ::SetFocus(form->EjectCheckBox.Handle());
    ::PostMessageW(form->EjectCheckBox.Handle(), WM_KEYDOWN, VK_SPACE, 0);
    ::PostMessageW(form->EjectCheckBox.Handle(), WM_KEYUP, VK_SPACE, 0xC0000001);
    // Both halves of the key press wait in the message queue until here; a check box changes when
    // Space is released, so the key down alone would not check it.
    Pump();
    EXPECT_TRUE(form->EjectWhenDone());
}

TEST_F(QueueFormTest, RowsFollowTheQueueAndTheButtonsOrderIt) {
    auto form = MakeForm();
    form->Open();
    ASSERT_EQ(form->EntryListView.Count(), 4);
    EXPECT_EQ(Row(*form, 0),
              (std::vector<std::wstring>{L"MYSHOW_D1", L"Title 1", L"DivX", L"MYSHOW_D1 Title 01(divx).avi", L"Done"}));
    EXPECT_EQ(Row(*form, 1),
              (std::vector<std::wstring>{L"MYSHOW_D2", L"Title 2, chapters 3-5", L"MKV (H.264), High", L"", L"Waiting"}));
    // Nothing chosen: only Start can be pressed.
    EXPECT_TRUE(form->StartButton.Enabled());
    EXPECT_FALSE(form->StopButton.Enabled());
    EXPECT_FALSE(form->RemoveButton.Enabled());
    EXPECT_FALSE(form->MoveUpButton.Enabled());
    EXPECT_FALSE(form->MoveDownButton.Enabled());
    ::SendMessageW(form->StartButton.Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(started, 1);

    // The last entry up, twice; the first down: the file follows.
    form->EntryListView.SetItemIndex(3);
    // Lets the form take up the new choice before its buttons are looked at.
    Pump();
    EXPECT_FALSE(form->MoveDownButton.Enabled());
    ::SendMessageW(form->MoveUpButton.Handle(), BM_CLICK, 0, 0);
    ::SendMessageW(form->MoveUpButton.Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(form->EntryListView.ItemIndex(), 1) << "the moved entry stays chosen";
    // Numbering the entries 1 to 4, two moves turn 1 2 3 4 into 1 2 4 3 and then 1 4 2 3, so the
    // clip is now in row 1.
    EXPECT_EQ(form->EntryListView.Text(1, 1), L"VTS_01_1.VOB");
    EXPECT_EQ(changed, 2);
    // A second queue on the same path sees what was written to the file, not what the form's queue
    // holds in memory.
    Queue other(queue.Path());
    other.Load();
    ASSERT_EQ(other.Entries().size(), 4u);
    EXPECT_EQ(other.Entries()[1].kind, QueueItemKind::Clip);

    // The entry converting shows how far it has come and cannot be removed.
    const uint64_t converting = queue.Entries()[2].id;
    ASSERT_TRUE(queue.SetState(converting, QueueState::Converting));
    form->SetRunning(true);
    form->ShowConverting(converting, 35);
    EXPECT_EQ(form->EntryListView.Text(2, 4), L"Converting 35%");
    EXPECT_FALSE(form->StartButton.Enabled());
    EXPECT_TRUE(form->StopButton.Enabled());
    ::SendMessageW(form->StopButton.Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(stopped, 1);
    form->EntryListView.SetItemIndex(2);
    Pump();
    EXPECT_FALSE(form->RemoveButton.Enabled());
    // Another is removed; the row after it is chosen then.
    form->EntryListView.SetItemIndex(1);
    Pump();
    ::SendMessageW(form->RemoveButton.Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(form->EntryListView.Count(), 3);
    // The removed row was 1, so the same index now stands for the converting entry that moved up,
    // and its percentage must have moved with it.
    EXPECT_EQ(form->EntryListView.ItemIndex(), 1);
    EXPECT_EQ(form->EntryListView.Text(1, 4), L"Converting 35%");
    other.Refresh();
    EXPECT_EQ(other.Entries().size(), 3u);
    // With no entry waiting there is nothing to start.
    form->SetRunning(false);
    queue.SetState(converting, QueueState::Done);
    // The state was changed in the queue directly, not through the form, so the form is told to
    // show the entries again. Done, Done and Warning are left, none of them waiting.
    form->ShowEntries();
    EXPECT_EQ(queue.Waiting(), 0u);
    EXPECT_FALSE(form->StartButton.Enabled());
}

}  // namespace
