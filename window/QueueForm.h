// The queue window, "Korvane queue": one row per entry of the queue (disc,
// title or clip, format, output file, state), the buttons that start and
// stop the queue and order it, what the computer does when the queue is
// done, and whether a disc is ejected once its entries are done. It is
// owned by the main window and stays open beside it; closing it only hides
// it, the queue going on. It shows the queue and changes its order; the
// main window runs it.
#pragma once

#include <cstdint>
#include <functional>

#include "Forms.h"
#include "ListView.h"
#include "Queue.h"
#include "WhenDone.h"

class TQueueForm : public TForm {
public:
    // Built hidden, beside the owner where the screen has room.
    TQueueForm(TForm& owner, Queue& queue);
    ~TQueueForm() override;

    // Controls, in tab order.
    TListView EntryListView;
    TButton StartButton;
    TButton StopButton;
    TButton RemoveButton;
    TButton MoveUpButton;
    TButton MoveDownButton;
    TStaticText WhenDoneLabel;
    TComboBox WhenDoneComboBox;
    TCheckBox EjectCheckBox;

    // Shows the queue's entries as they are now, the chosen entry kept.
    void ShowEntries();
    // The entry converting and how far it has come (-1 before its first
    // report); id 0 for none.
    void ShowConverting(uint64_t id, int percent);
    // The queue runs: Start off, Stop on.
    void SetRunning(bool running);
    bool Running() const { return running_; }
    // Shows the window (and brings it up when it was open).
    void Open();

    WhenDone WhenDoneAction() const;
    void SetWhenDoneAction(WhenDone action);
    bool EjectWhenDone() const { return EjectCheckBox.Checked(); }

    // Start and Stop were pressed; the queue changed its entries (removed,
    // moved).
    TNotifyEvent OnStart;
    TNotifyEvent OnStop;
    TNotifyEvent OnChanged;

private:
    void BuildWindow(TForm& owner);
    void EnableButtons();
    uint64_t ChosenId() const;
    void ChooseId(uint64_t id);
    void RemoveButtonClick(TObject* sender);
    void MoveButtonClick(int by);
    bool FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    Queue& queue_;
    bool running_ = false;
    uint64_t convertingId_ = 0;
    int convertingPercent_ = -1;
};
