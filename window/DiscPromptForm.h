// The queue's pause while the disc of the entry at hand is in no drive: a
// box asking for it ("Insert the disc "MYSHOW_D2" into a drive.") with Skip
// and Stop. Whenever Windows says that a device came or went (a disc put
// in, a USB disk plugged in), the disc is looked for again, off the
// window's thread; once it is there the box goes by itself and the queue
// goes on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BackgroundWork.h"
#include "Forms.h"
#include "QueueEntry.h"

// Looks for an entry's disc among the optical drives, or at its folder's
// or image's path (LocateDisc), on a thread of its own.
class DiscLookup {
public:
    DiscLookup(const QueueDisc& disc, DriveTypeQuery driveType, VolumeQuery query);
    bool Done() const { return work_.Done(); }
    // Where the disc is: a drive's root or the path; empty when nowhere.
    const std::wstring& Found() const;

private:
    BackgroundWork work_;
};

class TDiscPromptForm : public TForm {
public:
    // Shown at once, owned by the owner.
    TDiscPromptForm(TForm& owner, const QueueDisc& disc, DriveTypeQuery driveType, VolumeQuery query);
    ~TDiscPromptForm() override;

    TStaticText MessageText;
    TButton SkipButton;
    TButton StopButton;

    // The disc came (its place given); Skip or Stop was pressed (the close
    // box and Esc are Stop). The owner destroys the box after each.
    std::function<void(const std::wstring& root)> OnFound;
    TNotifyEvent OnSkip;
    TNotifyEvent OnStop;

    // A look-up after a device change is under way.
    bool Looking() const { return lookup_ != nullptr; }

private:
    bool FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void LookAgain();
    void LookupTimerTimer(TObject* sender);

    QueueDisc disc_;
    DriveTypeQuery driveType_;
    VolumeQuery query_;
    TTimer lookupTimer_;
    std::unique_ptr<DiscLookup> lookup_;
    // Another device change came during a look-up: one more follows it.
    bool changedMeanwhile_ = false;
};
