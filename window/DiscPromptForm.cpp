#include "DiscPromptForm.h"

#include <dbt.h>

#include "QueueDiscs.h"

namespace {

class LookupJob : public BackgroundWork::Job {
public:
    LookupJob(const QueueDisc& disc, DriveTypeQuery driveType, VolumeQuery query)
        : disc_(disc), driveType_(driveType), query_(query) {}
    void Run() override {
        const std::vector<DriveItem> drives = disc_.place.kind == DriveKind::OpticalDrive
                                                  ? FindOpticalDrives(driveType_, query_)
                                                  : std::vector<DriveItem>();
        found = LocateDisc(disc_, drives, query_);
    }
    std::wstring found;

private:
    QueueDisc disc_;
    DriveTypeQuery driveType_;
    VolumeQuery query_;
};

// A text shown as it is, ampersands and all.
std::wstring Plain(const std::wstring& text) {
    std::wstring plain;
    for (wchar_t c : text) {
        plain += c;
        if (c == L'&') plain += L'&';
    }
    return plain;
}

}  // namespace

DiscLookup::DiscLookup(const QueueDisc& disc, DriveTypeQuery driveType, VolumeQuery query)
    : work_(std::make_unique<LookupJob>(disc, driveType, query)) {}

const std::wstring& DiscLookup::Found() const { return static_cast<LookupJob&>(work_.Finished()).found; }

TDiscPromptForm::TDiscPromptForm(TForm& owner, const QueueDisc& disc, DriveTypeQuery driveType, VolumeQuery query)
    : disc_(disc), driveType_(driveType), query_(query) {
    RECT ownerRect{0, 0, 0, 0};
    ::GetWindowRect(owner.Handle(), &ownerRect);
    CreateForm(L"Korvane", 420, 116, ownerRect.left + Scale(48), ownerRect.top + Scale(120), owner.Handle());
    MessageText.Create(*this, 21, 21, 378, 36, Plain(MissingDiscText(disc)));
    SkipButton.Create(*this, 190, 66, 98, 33, L"Skip");
    StopButton.Create(*this, 301, 66, 98, 33, L"Stop");
    lookupTimer_.Create(*this);
    lookupTimer_.Interval = 100;
    lookupTimer_.OnTimer = [this](TObject* sender) { LookupTimerTimer(sender); };
    SkipButton.OnClick = [this](TObject* sender) {
        if (OnSkip) OnSkip(sender);
    };
    StopButton.OnClick = [this](TObject* sender) {
        if (OnStop) OnStop(sender);
    };
    OnCloseQuery = [this](TObject* sender, bool& canClose) {
        canClose = false;
        if (OnStop) OnStop(sender);
    };
    OnMessage = [this](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        return FormMessage(msg, wParam, lParam, result);
    };
    Show();
    ::SetFocus(SkipButton.Handle());
}

TDiscPromptForm::~TDiscPromptForm() { DestroyHandle(); }

bool TDiscPromptForm::FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
    case WM_DEVICECHANGE:
        if (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE && wParam != DBT_DEVNODES_CHANGED)
            return false;
        LookAgain();
        result = TRUE;
        return true;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL && lParam == 0) {
            if (OnStop) OnStop(this);
            result = 0;
            return true;
        }
        return false;
    default: return false;
    }
}

void TDiscPromptForm::LookAgain() {
    if (lookup_) {
        changedMeanwhile_ = true;
        return;
    }
    changedMeanwhile_ = false;
    lookup_ = std::make_unique<DiscLookup>(disc_, driveType_, query_);
    lookupTimer_.SetEnabled(true);
}

void TDiscPromptForm::LookupTimerTimer(TObject*) {
    if (!lookup_ || !lookup_->Done()) return;
    const std::wstring found = lookup_->Found();
    lookup_.reset();
    lookupTimer_.SetEnabled(false);
    if (!found.empty()) {
        if (OnFound) OnFound(found);
        return;
    }
    if (changedMeanwhile_) LookAgain();
}
