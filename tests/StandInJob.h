// Whole jobs under the window against the stand-in converter, with the
// task bar calls recorded: the fixture the stop and result tests share.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Files.h"
#include "JobSupport.h"
#include "OutputFiles.h"
#include "Taskbar.h"
#include "TestSupport.h"
#include "Text.h"

// The probe pass of an 8-second clip of 6000 kb/s. The check of the
// finished file runs the same section, so the file reads as whole.
inline const char kProbe[] =
    "[probe]\n"
    "eprint Input #0, mpeg, from 'clip.VOB':\\r\\n  Duration: 00:00:08.00, start: 0.280000, bitrate: 6000 kb/s\\r\\n"
    "exit 1\n";

// Records the task bar calls in order.
class RecordingButton : public taskbar::TaskbarButton {
public:
    explicit RecordingButton(std::shared_ptr<std::vector<std::wstring>> calls) : calls_(std::move(calls)) {}
    void SetState(HWND, TBPFLAG state) override { calls_->push_back(L"state " + std::to_wstring(state)); }
    void SetValue(HWND, ULONGLONG completed, ULONGLONG) override {
        calls_->push_back(L"value " + std::to_wstring(completed));
    }

private:
    std::shared_ptr<std::vector<std::wstring>> calls_;
};

class StandInJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen.PixelsPerInch = 120;
        ASSERT_TRUE(InstallStandIn(app.Path()));
        clip = data.Path() + L"VTS_01_1.VOB";
        ASSERT_TRUE(WriteBytes(clip, std::string(600000, 'v')));
        output = data.Path() + L"VTS_01_1(divx).avi";
        working = output::WorkingPath(output, 0);
        SystemSeams.AppFolder = app.Path();
        SystemSeams.MakeTaskbarButton = [this] { return std::make_unique<RecordingButton>(taskbarCalls); };
        NewForm();
    }

    void NewForm() {
        form = std::make_unique<TestConvertForm>();
        form->Show();
        hwnd = form->Handle();
    }

    void Script(const std::string& text) { ASSERT_TRUE(WriteStandInScript(app.Path(), text)); }

    void StartJob() {
        form->FormatRadioGroup.SetItemIndex(0);
        form->StartClipJob(clip, output);
        ASSERT_TRUE(form->Job().Busy());
    }

    // Lets the job run until it is in the given pass, with its working file
    // written when that is the encode pass.
    void RunUntil(JobPass pass) {
        const DWORD start = ::GetTickCount();
        while (form->Job().Pass() != pass || (pass == JobPass::kEncode && FileSizeOf(working) == 0)) {
            ASSERT_LT(::GetTickCount() - start, 30000u) << "the job never reached the pass";
            Pump();
            Application.HandleEvents(10);
        }
    }

    SeamsGuard seams;
    MessageBoxRecorder recorder;
    TempFolder app;
    TempFolder data;
    std::wstring clip, output, working;
    std::shared_ptr<std::vector<std::wstring>> taskbarCalls = std::make_shared<std::vector<std::wstring>>();
    std::unique_ptr<TestConvertForm> form;
    HWND hwnd = nullptr;
};

