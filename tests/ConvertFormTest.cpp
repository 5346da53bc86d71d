// The main window: geometry, controls, looks, closing, About, home page and
// the drive list.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "TestSupport.h"

namespace {

// Builds a real window for each test, sends it the messages a user's actions would cause, and
// compares what Windows and the form's members report afterwards. MakeForm creates, shows and
// pumps the window, so the density, the folder seam and the replaced drive functions have to be
// set before it is called. Layout tests go through the kPlaces table, scaled by the text height of
// the form at hand. The recorder collects message boxes for the tests to inspect, and the drive
// tests pass their data to the replaced system functions through two globals.
class ConvertFormTest : public ::testing::Test {
protected:
    // 120 is the density of the design, where the scale is 1. Tests for other densities overwrite
    // it before they make a form.
    void SetUp() override { Screen.PixelsPerInch = 120; }

    // The caller owns the form, which is therefore destroyed at the end of the test body, before
    // the fixture's recorder and seams.
    std::unique_ptr<TestConvertForm> MakeForm() {
        auto form = std::make_unique<TestConvertForm>();
        form->Show();
        Pump();
        return form;
    }

    SeamsGuard seams;
    MessageBoxRecorder recorder;
};

// The controls are reached through functions and not pointers, because the table exists before any
// form does and serves every form made later. In caption, nullptr means that the text is not
// checked, while an empty string demands an empty caption.
struct ControlPlace {
    const char* name;
    TControl* (*get)(TConvertForm&);
    TControl* (*parent)(TConvertForm&);
    // Right and bottom hold sizes here, not edges: the logo's {21, 21, 329, 52} ends at 350 and
    // 73.
    RECT design;  // left, top, width, height at the design density
    const wchar_t* caption;
};

// Marks a control that sits directly on the form. ParentOf turns the null into the form's own
// window.
TControl* None(TConvertForm&) { return nullptr; }

// A lambda without captures converts to the plain function pointer that the table needs.
#define CONTROL(field) [](TConvertForm& f) -> TControl* { return &f.field; }

// Places are relative to the parent window. OpenButton at (364, 34) in a group box at (21, 107) is
// thus at (385, 141) on the form. A change of one row often affects others: the right-hand
// controls in the video box share the edge 452, as in 112 + 340 and 382 + 70, and the Exit button
// ends with the group boxes at 494.
const ControlPlace kPlaces[] = {
    {"LogoImage", CONTROL(LogoImage), None, {21, 21, 329, 52}, L""},
    {"DVDGroupBox", CONTROL(DVDGroupBox), None, {21, 107, 473, 89}, L"DVD Driver"},
    {"DVDComboBox", CONTROL(DVDComboBox), CONTROL(DVDGroupBox), {21, 37, 327, 25}, nullptr},
    {"OpenButton", CONTROL(OpenButton), CONTROL(DVDGroupBox), {364, 34, 88, 33}, L"Read"},
    {"VideoGroupBox", CONTROL(VideoGroupBox), None, {21, 209, 473, 197}, L"DVD Video Clips"},
    {"VideoComboBox", CONTROL(VideoComboBox), CONTROL(VideoGroupBox), {21, 37, 327, 25}, nullptr},
    {"PreviewButton", CONTROL(PreviewButton), CONTROL(VideoGroupBox), {364, 34, 88, 33}, L"Preview"},
    // The choice lists, each after its label; the box grew by 108 to hold
    // them, and what lies below it moved down by as much.
    {"AudioLabel", CONTROL(AudioLabel), CONTROL(VideoGroupBox), {21, 84, 87, 18}, L"&Audio:"},
    {"AudioComboBox", CONTROL(AudioComboBox), CONTROL(VideoGroupBox), {112, 80, 340, 25}, nullptr},
    {"SubtitlesLabel", CONTROL(SubtitlesLabel), CONTROL(VideoGroupBox), {21, 120, 87, 18}, L"&Subtitles:"},
    {"SubtitlesComboBox", CONTROL(SubtitlesComboBox), CONTROL(VideoGroupBox), {112, 116, 340, 25}, nullptr},
    {"ChaptersLabel", CONTROL(ChaptersLabel), CONTROL(VideoGroupBox), {21, 156, 87, 18}, L"&Chapters:"},
    {"FirstChapterComboBox", CONTROL(FirstChapterComboBox), CONTROL(VideoGroupBox), {112, 152, 70, 25}, nullptr},
    {"ChapterToLabel", CONTROL(ChapterToLabel), CONTROL(VideoGroupBox), {192, 156, 22, 18}, L"&to"},
    {"LastChapterComboBox", CONTROL(LastChapterComboBox), CONTROL(VideoGroupBox), {220, 152, 70, 25}, nullptr},
    {"AngleLabel", CONTROL(AngleLabel), CONTROL(VideoGroupBox), {320, 156, 58, 18}, L"A&ngle:"},
    {"AngleComboBox", CONTROL(AngleComboBox), CONTROL(VideoGroupBox), {382, 152, 70, 25}, nullptr},
    // A fourth row of formats (40 more), then the Quality list after its
    // label (36 more); what lies below moved down by as much.
    {"FormatRadioGroup", CONTROL(FormatRadioGroup), None, {21, 419, 473, 184}, L"AVI Formats"},
    {"QualityLabel", CONTROL(QualityLabel), None, {42, 615, 87, 18}, L"&Quality:"},
    {"QualityComboBox", CONTROL(QualityComboBox), None, {133, 611, 150, 25}, nullptr},
    {"ProgressGroupBox", CONTROL(ProgressGroupBox), None, {21, 652, 473, 79}, L"Progress"},
    {"ProgressBar", CONTROL(ProgressBar), CONTROL(ProgressGroupBox), {21, 34, 430, 22}, nullptr},
    {"ConvertButton", CONTROL(ConvertButton), None, {285, 749, 98, 33}, L"Convert"},
    {"CloseButton", CONTROL(CloseButton), None, {396, 749, 98, 33}, L"Exit"},
};

HWND ParentOf(TConvertForm& form, const ControlPlace& place) {
    TControl* parent = place.parent(form);
    return parent ? parent->Handle() : form.Handle();
}

// Checks every control's place against the design scaled by the form's
// own factor, within a pixel of rounding.
void ExpectLayout(TConvertForm& form) {
    // The text height at the design density is 17. Measuring by text and not by density follows
    // the rounding of the font: a height of 14 gives 0.82, where 96 / 120 would give 0.80.
    const double scale = form.TextHeight() / 17.0;
    for (const ControlPlace& place : kPlaces) {
        SCOPED_TRACE(place.name);
        TControl* control = place.get(form);
        ASSERT_NE(control->Handle(), nullptr);
        EXPECT_EQ(::GetParent(control->Handle()), ParentOf(form, place));
        const RECT r = control->BoundsRect();
        EXPECT_NEAR(r.left, place.design.left * scale, 1.0);
        EXPECT_NEAR(r.top, place.design.top * scale, 1.0);
        // Only the size of the logo is fixed. Its position was checked above with the scale
        // applied, like that of the others.
        if (control == &form.LogoImage) {
            // The picture keeps its natural size.
            EXPECT_EQ(r.right - r.left, 329);
            EXPECT_EQ(r.bottom - r.top, 52);
        } else {
            EXPECT_NEAR(r.right - r.left, place.design.right * scale, 1.0);
            // The closed height of a drop-down list is the system's.
            const bool combo = std::string(place.name).find("ComboBox") != std::string::npos;
            // At scale 1 a list designed 25 high may thus be 21 to 29 high, while other controls
            // may be off by one pixel.
            EXPECT_NEAR(r.bottom - r.top, place.design.bottom * scale, combo ? 4.0 * scale : 1.0);
        }
        if (place.caption) {
            EXPECT_EQ(control->Caption(), place.caption);
        }
    }
    // The links: About keeps its right edge at 506, the home page its left.
    const RECT about = form.AboutLabel.BoundsRect();
    // Only the right edge is checked, as the left one depends on how wide the text turns out.
    EXPECT_NEAR(about.right, 506 * scale, 1.0);
    EXPECT_NEAR(about.top, 9 * scale, 1.0);
    const RECT www = form.WWWLabel.BoundsRect();
    EXPECT_NEAR(www.left, 21 * scale, 1.0);
    EXPECT_NEAR(www.top, 749 * scale, 1.0);
    // No two controls of one parent overlap.
    for (const ControlPlace& a : kPlaces) {
        for (const ControlPlace& b : kPlaces) {
            // Comparing addresses within the array takes each pair once and leaves out a control
            // paired with itself. Controls with different parents are skipped because their
            // coordinates have different origins.
            if (&a >= &b || ParentOf(form, a) != ParentOf(form, b)) continue;
            RECT ra = a.get(form)->BoundsRect(), rb = b.get(form)->BoundsRect(), overlap;
            // IntersectRect reports only an area of some size, so controls that merely touch do
            // not count as overlapping.
            EXPECT_FALSE(::IntersectRect(&overlap, &ra, &rb)) << a.name << " overlaps " << b.name;
        }
    }
}

TEST_F(ConvertFormTest, WindowAt120DpiHasTheDesignGeometryAndStyle) {
    auto form = MakeForm();
    HWND hwnd = form->Handle();
    EXPECT_EQ(form->TextHeight(), 17);
    EXPECT_EQ(form->Caption(), L"Korvane");

    RECT client;
    ::GetClientRect(hwnd, &client);
    // The client area is checked, not the outer window, whose frame and title bar depend on the
    // system.
    EXPECT_EQ(client.right, 515);
    EXPECT_EQ(client.bottom, 796);
    RECT window;
    ::GetWindowRect(hwnd, &window);
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.top, 0);

    const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    // A window class names a system colour as its brush by the colour's index plus one.
    EXPECT_EQ(::GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
    EXPECT_NE(::SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(::SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), 0);

    LOGFONTW font{};
    ASSERT_TRUE(::GetObjectW(form->Font(), sizeof(font), &font));
    EXPECT_STREQ(font.lfFaceName, L"Tahoma");
    // A negative height asks for the height of the characters, without the internal leading that a
    // positive one would include.
    EXPECT_EQ(font.lfHeight, -14);

    ExpectLayout(*form);
}

TEST_F(ConvertFormTest, LayoutKeepsItsProportionsAtOtherDensities) {
    // One density below the design and one above it, with nominal scales of 0.8 and 1.2.
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        Screen.PixelsPerInch = dpi;
        auto form = MakeForm();
        // The text height follows the density, and so does the layout.
        EXPECT_NEAR(form->TextHeight() / 17.0, dpi / 120.0, 0.03);
        RECT client;
        ::GetClientRect(form->Handle(), &client);
        // The client size has to match the form's own rounding exactly, unlike the controls, which
        // may be a pixel off.
        EXPECT_EQ(client.right, form->Scale(515));
        EXPECT_EQ(client.bottom, form->Scale(796));
        ExpectLayout(*form);
    }
}

TEST_F(ConvertFormTest, StartsIdleWithItsFirstChoices) {
    auto form = MakeForm();
    EXPECT_EQ(form->FormatRadioGroup.Count(), 12);
    EXPECT_EQ(form->FormatRadioGroup.ItemIndex(), 0);
    EXPECT_EQ(form->VideoComboBox.Items.Count(), 0);
    EXPECT_EQ(form->ProgressBar.Position(), 0);
    EXPECT_EQ(form->ProgressBar.Min(), 0);
    EXPECT_EQ(form->ProgressBar.Max(), 100);
    EXPECT_FALSE(form->Timer.Enabled());
    // The monitor's tests lean on this: their pauses of 350 ms split output across ticks only
    // while the interval is shorter.
    EXPECT_EQ(form->Timer.Interval, 100u);
    EXPECT_EQ(ConverterJob::kReadChunk, 4096u);
    EXPECT_EQ(form->Job().Pass(), JobPass::kIdle);
    EXPECT_TRUE(form->FItems.empty());

    // The program folder: the test program's own, with a trailing backslash.
    wchar_t exe[MAX_PATH];
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder = exe;
    // Adding 1 keeps the backslash, so file names can be appended directly.
    folder.resize(folder.find_last_of(L'\\') + 1);
    EXPECT_EQ(form->FAppFolder, folder);

    // The order matters, since a row's index is the format index passed on to a job. Moving a
    // label would make it start another format.
    const wchar_t* labels[] = {L"DivX",        L"MPEG4",       L"Xvid",       L"H.264/AVC",
                               L"WMV",         L"QuickTime MOV", L"Flash Video", L"Song PSP",
                               L"MP3 (audio only)", L"MKV (H.264)", L"MKV (H.265)", L"MKV (copy)"};
    for (int i = 0; i < 12; ++i) {
        wchar_t text[64];
        ::GetWindowTextW(form->FormatRadioGroup.ItemHandle(i), text, 64);
        EXPECT_STREQ(text, labels[i]);
    }
}

TEST_F(ConvertFormTest, FormatsFillThreeColumnsTopToBottom) {
    auto form = MakeForm();
    auto place = [&](int i) {
        RECT r;
        ::GetWindowRect(form->FormatRadioGroup.ItemHandle(i), &r);
        return r;
    };
    // The first nine run down the columns. Item 5 has column 5 / 3 = 1 and row 5 % 3 = 2, so it
    // shares its left edge with item 3 and its top with item 2.
    for (int i = 0; i < 9; ++i) {
        const int column = i / 3, row = i % 3;
        EXPECT_EQ(place(i).left, place(column * 3).left) << i;  // same column
        EXPECT_EQ(place(i).top, place(row).top) << i;           // same row
        if (row > 0) {
            EXPECT_GT(place(i).top, place(i - 1).top) << i;
        }
        if (column > 0) {
            EXPECT_GT(place(i).left, place(i - 3).left) << i;
        }
    }
    // The MKV rows make a fourth row below them, one in each column.
    for (int i = 9; i < 12; ++i) {
        // The added rows run across instead: item 10 stands under item 3, in the second column.
        EXPECT_EQ(place(i).left, place((i - 9) * 3).left) << i;
        EXPECT_EQ(place(i).top, place(9).top) << i;
        // The distance from the third row to the fourth must equal the one between the rows above,
        // so that the added row looks like part of the same grid.
        EXPECT_EQ(place(i).top - place(2).top, place(2).top - place(1).top) << i;
    }
    // A click picks a format.
    ::SendMessageW(form->FormatRadioGroup.ItemHandle(4), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(form->FormatRadioGroup.ItemIndex(), 4);
}

// The Quality list: High, Standard (the default), Small; open for the
// rows of constant quality alone, after its label and the formats in tab
// order; the request carries what it shows.
TEST_F(ConvertFormTest, TheQualityListIsOpenForTheConstantQualityRowsAlone) {
    auto form = MakeForm();
    EXPECT_EQ(form->QualityComboBox.Items.Count(), 3);
    EXPECT_EQ(form->QualityComboBox.Items.Get(0), L"High");
    EXPECT_EQ(form->QualityComboBox.Items.Get(1), L"Standard");
    EXPECT_EQ(form->QualityComboBox.Items.Get(2), L"Small");
    EXPECT_EQ(form->QualityComboBox.ItemIndex(), 1);
    // The order of sibling windows is also their tab order, and a label's access key moves on to
    // the control after it. The label therefore has to come directly before its list.
    EXPECT_EQ(::GetWindow(form->QualityLabel.Handle(), GW_HWNDNEXT), form->QualityComboBox.Handle());
    EXPECT_EQ(::GetWindow(form->FormatRadioGroup.Handle(), GW_HWNDNEXT), form->QualityLabel.Handle());
    for (int format = 0; format < kOutputFormatCount; ++format) {
        SCOPED_TRACE(format);
        ::SendMessageW(form->FormatRadioGroup.ItemHandle(format), BM_CLICK, 0, 0);
        Pump();
        const bool open = format == 9 || format == 10;  // MKV (H.264), MKV (H.265)
        // The system is asked for the state, since that is what decides whether the user can reach
        // the list.
        EXPECT_EQ(::IsWindowEnabled(form->QualityComboBox.Handle()) != FALSE, open);
        EXPECT_EQ(::IsWindowEnabled(form->QualityLabel.Handle()) != FALSE, open);
    }
    ::SendMessageW(form->FormatRadioGroup.ItemHandle(10), BM_CLICK, 0, 0);
    Pump();
    ::SetForegroundWindow(form->Handle());
    ::SetFocus(form->FormatRadioGroup.ItemHandle(10));
    ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    // The key is posted and not sent, because moving the focus is the work of the message loop.
    // The radio group is a single tab stop, so one Tab leaves it from any row.
    Pump();
    EXPECT_EQ(::GetFocus(), form->QualityComboBox.Handle());
    form->QualityComboBox.SetItemIndex(2);
    // A disc root and one list item give the request something to be made from without reading a
    // disc.
    form->FDisc.place.root = L"D:";
    form->FItems.push_back(ListItem());
    ConvertRequest request;
    ASSERT_TRUE(form->FreezeRequest(0, L"C:\\V\\", request));
    // Index 2 of the list, Small, and row 10 of the formats must both arrive in the request as
    // they were chosen on screen.
    EXPECT_EQ(request.quality, Quality::Small);
    EXPECT_EQ(request.formatIndex, 10);
}

TEST_F(ConvertFormTest, TabMovesThroughTheControlsInOrder) {
    auto form = MakeForm();
    ::SetForegroundWindow(form->Handle());
    ::SetFocus(form->CloseButton.Handle());
    // Starting from the Exit button makes the first Tab wrap round to the top. The Quality list is
    // missing from the order because the first format leaves it disabled.
    const HWND expected[] = {form->DVDComboBox.Handle(),   form->OpenButton.Handle(),
                             form->VideoComboBox.Handle(), form->PreviewButton.Handle(),
                             form->FormatRadioGroup.ItemHandle(0), form->ConvertButton.Handle(),
                             form->CloseButton.Handle()};
    for (HWND next : expected) {
        // The focus is read anew each time, as the key has to go to the control that the previous
        // Tab reached.
        HWND focus = ::GetFocus();
        ::PostMessageW(focus, WM_KEYDOWN, VK_TAB, 0);
        Pump();
        EXPECT_EQ(::GetFocus(), next);
    }
}

TEST_F(ConvertFormTest, BusyAndIdleLooks) {
    auto form = MakeForm();
    // These change with the busy state. The two links are left out because they stay usable during
    // a job.
    TControl* seven[] = {&form->OpenButton,    &form->PreviewButton, &form->ConvertButton, &form->FormatRadioGroup,
                         &form->DVDComboBox,   &form->VideoComboBox, &form->CloseButton};
    // A position other than 0 is set first, so that the reset by SetControlsEnabled can be seen.
    // The same is done with 70 before the way back.
    form->ProgressBar.SetPosition(40);
    form->SetControlsEnabled(false);
    for (TControl* c : seven) EXPECT_FALSE(c->Enabled());
    // Each radio button is a window of its own, so disabling the group alone would leave them open
    // to clicks.
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(::IsWindowEnabled(form->FormatRadioGroup.ItemHandle(i)));
    EXPECT_TRUE(form->AboutLabel.Enabled());
    EXPECT_TRUE(form->WWWLabel.Enabled());
    EXPECT_EQ(Screen.Cursor(), crHourGlass);
    EXPECT_EQ(form->DVDComboBox.Color(), clBtnFace);
    EXPECT_EQ(form->VideoComboBox.Color(), clBtnFace);
    EXPECT_EQ(form->ProgressBar.Position(), 0);
    EXPECT_EQ(form->ProgressGroupBox.Caption(), L"Progress");

    // The hourglass shows over every control, the links' hand included.
    for (HWND over : {form->AboutLabel.Handle(), form->OpenButton.Handle(), form->Handle()}) {
        ::SetCursor(nullptr);
        // Windows names the control under the pointer in the first parameter, so one handler on
        // the form decides for all of them. A nonzero result means that the cursor has been set
        // and stops further handling.
        EXPECT_TRUE(::SendMessageW(form->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(over),
                                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
        EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_WAIT));
    }

    form->ProgressBar.SetPosition(70);
    form->SetControlsEnabled(true);
    for (TControl* c : seven) EXPECT_TRUE(c->Enabled());
    EXPECT_EQ(Screen.Cursor(), crDefault);
    EXPECT_EQ(form->DVDComboBox.Color(), clWindow);
    EXPECT_EQ(form->VideoComboBox.Color(), clWindow);
    EXPECT_EQ(form->ProgressBar.Position(), 0);
    // The caption after a job differs from the "Progress" that the window starts with and shows
    // while busy.
    EXPECT_EQ(form->ProgressGroupBox.Caption(), L"Convert");
    // The chosen format survives the change to busy and back.
    EXPECT_EQ(form->FormatRadioGroup.ItemIndex(), 0);

    // Idle again: the links show their hand.
    ::SetCursor(nullptr);
    EXPECT_TRUE(::SendMessageW(form->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(form->WWWLabel.Handle()),
                               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));
}

TEST_F(ConvertFormTest, CloseWhileBusyAsksByEveryRouteAndNoKeepsTheWindow) {
    // Busy: a job whose converter never ends.
    TempFolder app;
    ASSERT_TRUE(InstallStandIn(app.Path()));
    ASSERT_TRUE(WriteStandInScript(app.Path(), "[probe]\nhang\n"));
    ASSERT_TRUE(WriteBytes(app.Path() + L"clip.VOB", std::string(600000, 'v')));
    SystemSeams.AppFolder = app.Path();
    auto form = MakeForm();
    HWND hwnd = form->Handle();
    form->StartClipJob(app.Path() + L"clip.VOB", app.Path() + L"clip.avi");
    ASSERT_TRUE(form->Job().Busy());

    // The handler is called directly, past the disabled button, so it has to refuse by itself. The
    // real click further down tests the button's own state.
    form->CloseButtonClick(nullptr);
    Pump();
    EXPECT_TRUE(::IsWindow(hwnd)) << "Exit";
    EXPECT_TRUE(recorder.boxes.empty()) << "the disabled Exit does nothing";
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_TRUE(::IsWindow(hwnd)) << "close box";
    ::PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
    EXPECT_TRUE(::IsWindow(hwnd)) << "system menu";
    ::PostMessageW(hwnd, WM_SYSKEYDOWN, VK_F4, 1 << 29);
    // Bit 29 in the message posted above says that Alt is held down. Without it the key would not
    // count as Alt+F4.
    Pump();
    EXPECT_TRUE(::IsWindow(hwnd)) << "Alt+F4";
    ::SendMessageW(form->CloseButton.Handle(), BM_CLICK, 0, 0);
    Pump();
    EXPECT_TRUE(::IsWindow(hwnd)) << "click on the disabled Exit";
    // The close box, the system menu and Alt+F4 asked whether to stop; the
    // answer (not Yes) kept the job and the window.
    ASSERT_EQ(recorder.boxes.size(), 3u);
    // Five attempts were made but only three ask, since both routes through the Exit button stay
    // silent. Each question names the clip being converted.
    for (const ShownBox& box : recorder.boxes) {
        EXPECT_EQ(box.text, L"Stop converting \"" + app.Path() + L"clip.VOB\"? The unfinished file will be deleted.");
        EXPECT_EQ(box.flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    }
    EXPECT_TRUE(form->Job().Busy());

    // Idle: Alt+F4 closes, and the window's lists go with it.
    form->Job().Cancel();
    // Cancelling does not end the job on the spot: ticks have to notice that the converter has
    // gone. They are called by hand here, and the count keeps a job that never ends from blocking
    // the test.
    for (int tick = 0; tick < 500 && form->Job().Busy(); ++tick) {
        Application.HandleEvents(10);
        form->TimerTimer(nullptr);
    }
    ASSERT_FALSE(form->Job().Busy());
    form->SetControlsEnabled(true);
    ::PostMessageW(hwnd, WM_SYSKEYDOWN, VK_F4, 1 << 29);
    Pump();
    EXPECT_FALSE(::IsWindow(hwnd));
    // The form object outlives its window, so its lists can still be looked at after the close.
    EXPECT_TRUE(form->FItems.empty() && form->FDrives.empty());
}

TEST_F(ConvertFormTest, ExitClosesTheIdleWindow) {
    auto form = MakeForm();
    HWND hwnd = form->Handle();
    ::SendMessageW(form->CloseButton.Handle(), BM_CLICK, 0, 0);
    Pump();
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(ConvertFormTest, AboutBoxHasSevenLines) {
    auto form = MakeForm();
    ::SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(0, STN_CLICKED),
                   reinterpret_cast<LPARAM>(form->AboutLabel.Handle()));
    // The click message is sent and not posted, so the box has been recorded by the time the call
    // returns and no pumping is needed.
    ASSERT_EQ(recorder.boxes.size(), 1u);
    const ShownBox& box = recorder.boxes[0];
    EXPECT_EQ(box.owner, form->Handle());
    EXPECT_EQ(box.caption, L"About");
    EXPECT_EQ(box.flags, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    EXPECT_EQ(box.text,
              L"Korvane " KORVANE_PROGRAM_VERSION L"\r\nwww.korvane.org\r\nCopyright (C) The Korvane authors\r\n\r\nFFmpeg " KORVANE_FFMPEG_VERSION
              L"\r\nffmpeg.org\r\nGNU General Public License, version 3 (GPLv3)");
    // The version named is that of the converter delivered beside the program.
    const RunResult version = RunCaptured(L"\"" + BinDir() + L"ffmpeg.exe\" -version");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    // What follows the version number in the converter's own output does not matter.
    EXPECT_EQ(version.output.rfind("ffmpeg version " + ToUtf8(KORVANE_FFMPEG_VERSION), 0), 0u) << version.output;
    EXPECT_EQ(form->WWWLabel.Caption(), L"www.korvane.org");
}

TEST_F(ConvertFormTest, HomePageLinkOpensTheAddressWithHttp) {
    std::vector<std::pair<HWND, std::wstring>> opened;
    // The hook notes the owner and the address for the checks below. It refers to a local list,
    // which is declared before the form and so outlives it.
    SetShellOpenHook([&](HWND owner, const std::wstring& file) { opened.emplace_back(owner, file); });
    auto form = MakeForm();
    // Also while busy: the link is no part of either look.
    form->SetControlsEnabled(false);
    ::SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(0, STN_CLICKED),
                   reinterpret_cast<LPARAM>(form->WWWLabel.Handle()));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, form->Handle());
    // The label shows the address without a scheme, and the click has to put one in front, so that
    // the shell takes it for a web address and not a file name.
    EXPECT_EQ(opened[0].second, L"http://www.korvane.org");
    form->SetControlsEnabled(true);
}

// ---------------------------------------------------------------------------
// The drive list.

TEST_F(ConvertFormTest, ListsTheVirtualCdDrivesWithTheirLabels) {
    // The test prefix: D: the demo disc, E: an empty CD drive, F: a hard
    // disk, G: the test disc. The last item opens a folder or an image.
    auto form = MakeForm();
    ASSERT_EQ(form->DVDComboBox.Items.Count(), 4);
    EXPECT_EQ(form->DVDComboBox.Items[0], L"(D:)KORVANE_DEMO");
    // A drive without a disc stays in the list with its letter alone, while the hard disk F: is
    // left out.
    EXPECT_EQ(form->DVDComboBox.Items[1], L"(E:)");
    EXPECT_EQ(form->DVDComboBox.Items[2], L"(G:)TESTDISC");
    EXPECT_EQ(form->DVDComboBox.Items[3], L"Folder or disc image...");
    // The two lists run in parallel: the index of a line in the box is the index of its entry in
    // FDrives, the extra last item included.
    ASSERT_EQ(form->FDrives.size(), 4u);
    EXPECT_EQ(form->FDrives[0].root, L"D:");
    EXPECT_EQ(form->FDrives[1].root, L"E:");
    EXPECT_EQ(form->FDrives[2].root, L"G:");
    EXPECT_EQ(form->FDrives[3].kind, DriveKind::OpenOther);
    EXPECT_EQ(form->DVDComboBox.ItemIndex(), 0);
}

// Drives as a table: letter to type and label (no label: no disc).
std::map<wchar_t, std::pair<UINT, const wchar_t*>> g_drives;
// Filled by FakeDriveType and cleared before each case, so it shows just the questions asked by
// one form.
std::vector<std::wstring> g_queried;

// Plain functions with the system's calling convention, because the seams hold ordinary function
// pointers. Their data has to be global for the same reason. A letter missing from the table gets
// the answer Windows gives for a drive that does not exist.
UINT WINAPI FakeDriveType(LPCWSTR root) {
    g_queried.push_back(root);
    auto it = g_drives.find(root[0]);
    return it == g_drives.end() ? DRIVE_NO_ROOT_DIR : it->second.first;
}

// A null label stands for an empty drive, for which the real call fails too. The name and the
// serial number are written only when the caller asks for them.
BOOL WINAPI FakeVolumeInformation(LPCWSTR root, LPWSTR name, DWORD nameSize, LPDWORD serial, LPDWORD, LPDWORD,
                                  LPWSTR, DWORD) {
    auto it = g_drives.find(root[0]);
    if (it == g_drives.end() || !it->second.second) return FALSE;
    // The copy is cut to the buffer's size and still ends with a zero.
    if (name) ::lstrcpynW(name, it->second.second, static_cast<int>(nameSize));
    if (serial) *serial = 0x1234;
    return TRUE;
}

TEST_F(ConvertFormTest, DriveListTakesOnlyCdDrivesInLetterOrder) {
    SystemSeams.GetDriveType = FakeDriveType;
    SystemSeams.GetVolumeInformation = FakeVolumeInformation;
    struct Case {
        const char* name;
        std::map<wchar_t, std::pair<UINT, const wchar_t*>> drives;
        // Items and roots must have equal length, as they are compared index by index. The item
        // for a folder or an image is not written here, because the test adds it itself.
        std::vector<std::wstring> items;
        std::vector<std::wstring> roots;
    };
    // The second case holds every other drive type that has a root, to show that the type decides
    // and not the presence of a label. The last one covers both ends of the alphabet.
    const Case cases[] = {
        {"no drives at all", {}, {}, {}},
        {"no CD drive",
         {{L'C', {DRIVE_FIXED, L"SYSTEM"}}, {L'R', {DRIVE_REMOVABLE, L"STICK"}}, {L'N', {DRIVE_REMOTE, L"NET"}},
          {L'M', {DRIVE_RAMDISK, L"RAM"}}, {L'U', {DRIVE_UNKNOWN, L"?"}}},
         {},
         {}},
        {"E and G",
         {{L'G', {DRIVE_CDROM, L"My Movie"}}, {L'C', {DRIVE_FIXED, L"SYSTEM"}}, {L'E', {DRIVE_CDROM, L"mymovie"}}},
         {L"(E:)mymovie", L"(G:)My Movie"},
         {L"E:", L"G:"}},
        {"an empty drive and drives at A and Z",
         {{L'A', {DRIVE_CDROM, nullptr}}, {L'Z', {DRIVE_CDROM, L"LAST"}}},
         {L"(A:)", L"(Z:)LAST"},
         {L"A:", L"Z:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is filled before the form is made, since the form asks for its drives while it
        // is being set up.
        g_drives = c.drives;
        g_queried.clear();
        auto form = MakeForm();
        // The drives, then always the item for a folder or an image, which
        // is the first item too when there is no drive.
        ASSERT_EQ(form->DVDComboBox.Items.Count(), static_cast<int>(c.items.size()) + 1);
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(form->DVDComboBox.Items[static_cast<int>(i)], c.items[i]);
            EXPECT_EQ(form->FDrives[i].root, c.roots[i]);
        }
        EXPECT_EQ(form->DVDComboBox.Items[static_cast<int>(c.items.size())], L"Folder or disc image...");
        EXPECT_EQ(form->FDrives.size(), c.roots.size() + 1);
        // Even with no drive at all something is selected, namely the item for a folder or an
        // image.
        EXPECT_EQ(form->DVDComboBox.ItemIndex(), 0);
        // Every letter asked for once, by letter and colon alone.
        ASSERT_EQ(g_queried.size(), 26u);
        // With 26 questions in all, starting at A: and ending at Z:, the letters are asked for in
        // order. That order, and not any sorting, puts E: before G: in the list.
        EXPECT_EQ(g_queried.front(), L"A:");
        EXPECT_EQ(g_queried.back(), L"Z:");
    }
}

}  // namespace
