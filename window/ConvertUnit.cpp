// The main window: building it, its two looks, closing, About and the home
// page.
#include "ConvertUnit.h"

#include "Files.h"
#include "OutputFormats.h"

const wchar_t kHomePage[] = L"www.korvane.org";
const wchar_t kFfmpegHomePage[] = L"ffmpeg.org";

SystemSeamSet SystemSeams;

namespace {

// A handler of the window bound to an event.
template <typename Method>
TNotifyEvent Bind(TConvertForm* form, Method method) {
    return [form, method](TObject* sender) { (form->*method)(sender); };
}

}  // namespace

TConvertForm::TConvertForm() {
    // The drive lookups (all 26 letters, then the labels) take a while on
    // some systems; they run while the window is built.
    FDriveSearch.Reset(::CreateThread(nullptr, 0, &TConvertForm::DriveSearch, this, 0, nullptr));
    BuildWindow();
    DoCreate();
}

TConvertForm::~TConvertForm() {
    if (FDriveSearch) ::WaitForSingleObject(FDriveSearch.Get(), INFINITE);
    // Destroy the window while the handlers it raises can still run.
    DestroyHandle();
}

// The window description: every control at its design place, in tab order
// within each parent.
void TConvertForm::BuildWindow() {
    // The choice lists make the clip box taller; what lies below it moves
    // down by as much.
    // The fourth row of formats and the Quality list below them move what
    // lies below down once more.
    const int formatsGrow = kFormatRowHeight + kQualityRowHeight;
    const int grow = kChoiceListsHeight + formatsGrow;
    CreateForm(L"Korvane", 515, 612 + grow, 0, 0);

    CloseButton.Create(*this, 396, 565 + grow, 98, 33, L"Exit");

    DVDGroupBox.Create(*this, 21, 107, 473, 89, L"DVD Driver");
    DVDComboBox.Create(DVDGroupBox, 21, 37, 327, 25, 17);
    OpenButton.Create(DVDGroupBox, 364, 34, 88, 33, L"Read");

    VideoGroupBox.Create(*this, 21, 209, 473, 89 + kChoiceListsHeight, L"DVD Video Clips");
    VideoComboBox.Create(VideoGroupBox, 21, 37, 327, 25, 17);
    PreviewButton.Create(VideoGroupBox, 364, 34, 88, 33, L"Preview");
    BuildChoiceLists();

    std::vector<std::wstring> formatLabels;
    for (const OutputFormat& format : kOutputFormats) formatLabels.push_back(format.label);
    // The nine formats of old fill three columns; the files that keep a
    // title whole make a row of their own below them.
    const int formatsTop = 311 + kChoiceListsHeight;
    FormatRadioGroup.Create(*this, 21, formatsTop, 473, 144 + kFormatRowHeight, L"AVI Formats", formatLabels, 3, 9);
    FormatRadioGroup.SetItemIndex(0);
    const int qualityTop = formatsTop + 144 + kFormatRowHeight + 8;
    QualityLabel.Create(*this, 42, qualityTop + 4, 87, 18, L"&Quality:");
    QualityComboBox.Create(*this, 133, qualityTop, 150, 25, 17);
    for (int i = 0; i < kQualityCount; ++i) QualityComboBox.Items.Add(QualityItemText(QualityAt(i)));
    QualityComboBox.SetItemIndex(QualityIndex(kDefaultQuality));
    EnableQualityList();

    ProgressGroupBox.Create(*this, 21, 468 + grow, 473, 79, L"Progress");
    ProgressBar.Create(ProgressGroupBox, 21, 34, 430, 22);

    ConvertButton.Create(*this, 285, 565 + grow, 98, 33, L"Convert");

    LogoImage.Create(*this, 21, 21, 329, 52);
    LogoImage.AutoSize = true;
    LogoImage.LoadPngResource(L"LOGO");
    AboutLabel.Create(*this, 468, 9, 38, 18, L"About", taRightJustify, 15, true, crHandPoint);
    WWWLabel.Create(*this, 21, 565 + grow, 172, 18, kHomePage, taLeftJustify, 15, true, crHandPoint);

    Timer.Create(*this);
    Timer.Interval = 100;
    DriveListTimer.Create(*this);
    DriveListTimer.Interval = 100;

    OnCreate = Bind(this, &TConvertForm::FormCreate);
    OnDestroy = Bind(this, &TConvertForm::FormDestroy);
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    OnMessage = [this](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        return FormMessage(msg, wParam, lParam, result);
    };
    CloseButton.OnClick = Bind(this, &TConvertForm::CloseButtonClick);
    AboutLabel.OnClick = Bind(this, &TConvertForm::AboutLabelClick);
    WWWLabel.OnClick = Bind(this, &TConvertForm::WWWLabelClick);
    OpenButton.OnClick = Bind(this, &TConvertForm::OpenButtonClick);
    PreviewButton.OnClick = Bind(this, &TConvertForm::PreviewButtonClick);
    ConvertButton.OnClick = Bind(this, &TConvertForm::ConvertButtonClick);
    VideoComboBox.OnChange = Bind(this, &TConvertForm::VideoComboBoxChange);
    FormatRadioGroup.OnClick = [this](TObject*) { EnableQualityList(); };
    QualityComboBox.OnChange = Bind(this, &TConvertForm::QualityComboBoxChange);
    for (TComboBox* list : {&AudioComboBox, &SubtitlesComboBox, &FirstChapterComboBox, &LastChapterComboBox, &AngleComboBox})
        list->OnChange = Bind(this, &TConvertForm::ChoiceComboBoxChange);
    Timer.OnTimer = Bind(this, &TConvertForm::TimerTimer);
    DriveListTimer.OnTimer = Bind(this, &TConvertForm::DriveListTimerTimer);
}

void TConvertForm::FormCreate(TObject*) {
    FLastFolder.clear();
    FAppFolder = SystemSeams.AppFolder.empty() ? ExecutableFolder() : SystemSeams.AppFolder;
    FSettingsFile = SystemSeams.SettingsFile.empty() ? SettingsFilePath() : SystemSeams.SettingsFile;
    FSettings = LoadSettings(FSettingsFile);
    QualityComboBox.SetItemIndex(QualityIndex(FSettings.quality));
    FDisc = DiscSource();

    FDrives.clear();
    FItems.clear();

    ListOpticalDrives(DVDComboBox.Items);
    if (DVDComboBox.Items.Count() > 0) DVDComboBox.SetItemIndex(0);
}

void TConvertForm::FormCloseQuery(TObject*, bool& canClose) {
    // While the window waits for the drive, the wait ends at once and the
    // close follows it (see WaitForDiscWork).
    if (FDiscBusy) {
        FCloseAfterDiscWork = true;
        canClose = false;
        return;
    }
    // While a result is shown, or the question is, a close is refused; while
    // a job's converter runs, the user is asked whether to stop it.
    canClose = !FConversion.Busy() && !FReporting;
    if (canClose || FReporting || FQuestionOpen) return;
    canClose = AskToStop();
}

void TConvertForm::CloseButtonClick(TObject*) {
    // Disabled while a job runs; a click that reaches it anyway is ignored,
    // as Windows does with a disabled button.
    if (!CloseButton.Enabled()) return;
    Close();
}

void TConvertForm::FormDestroy(TObject*) {
    // A converter that still runs is ended; one that has ended is left alone.
    FConversion.Cancel();
    FDrives.clear();
    FItems.clear();
}

void TConvertForm::AboutLabelClick(TObject*) {
    std::wstring text = L"Korvane " KORVANE_PROGRAM_VERSION L"\r\n";
    text += kHomePage;
    text += L"\r\nCopyright (C) The Korvane authors\r\n\r\n";
    // The converter delivered beside Korvane, with the version it is built
    // from (scripts/build-converter.sh).
    text += *KORVANE_FFMPEG_VERSION ? L"FFmpeg " KORVANE_FFMPEG_VERSION L"\r\n" : L"FFmpeg\r\n";
    text += kFfmpegHomePage;
    // Its licence (packaging/FFMPEG.txt): configured with --enable-gpl
    // --enable-version3.
    text += L"\r\nGNU General Public License, version 3 (GPLv3)";
    ShowMessageBox(Handle(), text, L"About", MB_OK | MB_ICONINFORMATION);
}

void TConvertForm::WWWLabelClick(TObject*) { ShellOpen(Handle(), std::wstring(L"http://") + kHomePage); }

void TConvertForm::EnableQualityList() {
    const OutputFormat* row = FormatRow(FormatRadioGroup.ItemIndex());
    const bool quality = row && row->TakesQuality() && FormatRadioGroup.Enabled();
    QualityLabel.SetEnabled(quality);
    QualityComboBox.SetEnabled(quality);
}

void TConvertForm::QualityComboBoxChange(TObject*) {
    FSettings.quality = QualityAt(QualityComboBox.ItemIndex());
    SaveSettings(FSettingsFile, FSettings);
}

void TConvertForm::SetControlsEnabled(bool enabled) {
    OpenButton.SetEnabled(enabled);
    PreviewButton.SetEnabled(enabled && PreviewAllowed());
    ConvertButton.SetEnabled(enabled);
    FormatRadioGroup.SetEnabled(enabled);
    if (enabled) {
        EnableQualityList();
    } else {
        QualityLabel.SetEnabled(false);
        QualityComboBox.SetEnabled(false);
    }
    DVDComboBox.SetEnabled(enabled);
    VideoComboBox.SetEnabled(enabled);
    CloseButton.SetEnabled(enabled);
    if (enabled) {
        ShowChoices();
    } else {
        EnableChoiceLists(false);
    }
    ProgressBar.SetPosition(0);
    if (enabled) {
        Screen.SetCursor(crDefault);
        DVDComboBox.SetColor(clWindow);
        VideoComboBox.SetColor(clWindow);
        ProgressGroupBox.SetCaption(L"Convert");
    } else {
        Screen.SetCursor(crHourGlass);
        DVDComboBox.SetColor(clBtnFace);
        VideoComboBox.SetColor(clBtnFace);
    }
    DVDComboBox.Repaint();
    VideoComboBox.Repaint();
}
