// The conversion job on its own, against the stand-in converter: the
// fixture its tests share.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "ConverterJob.h"
#include "TestSupport.h"

namespace jobtests {

class RecordingListener : public JobListener {
public:
    std::vector<int> progress;
    std::vector<JobPass> passesEnded;
    std::vector<JobVerdict> verdicts;

    void JobProgress(int percent, double) override { progress.push_back(percent); }
    void JobPassEnded(JobPass pass) override { passesEnded.push_back(pass); }
    void JobFinished(const JobVerdict& verdict) override { verdicts.push_back(verdict); }
};

inline const char kProbe[] =
    "[probe]\n"
    "eprint   Duration: 00:00:08.00, start: 0.280000, bitrate: 6000 kb/s\\r\\n\n";

class ConverterJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InstallStandIn(app.Path()));
        description.sourceFile = app.Path() + L"clip.VOB";
        ASSERT_TRUE(WriteBytes(description.sourceFile, std::string(600000, 'v')));
        description.outputFile = app.Path() + L"clip(divx).avi";
        description.appFolder = app.Path();
    }

    void Script(const std::string& text) { ASSERT_TRUE(WriteStandInScript(app.Path(), text)); }

    // Polls as the window's timer would, with the program's own loop in
    // between, until the job is over.
    bool RunToEnd(DWORD timeoutMs = 30000) {
        const DWORD start = ::GetTickCount();
        while (job.Busy()) {
            // The unsigned subtraction stays right when the tick count wraps. On a timeout the job
            // is left busy.
            if (::GetTickCount() - start > timeoutMs) return false;
            Application.HandleEvents(10);
            job.Poll();
        }
        return true;
    }

    size_t ConverterRuns() {
        std::istringstream log(ReadBytes(app.Path() + L"fakeconv.log"));
        size_t runs = 0;
        // A line of one character or none, such as a lone carriage return, is not counted.
        for (std::string line; std::getline(log, line);) runs += line.size() > 1;
        return runs;
    }

    TempFolder app;
    RecordingListener listener;
    // Declared after the listener its constructor takes, and so destroyed before it and before the
    // folder.
    ConverterJob job{listener};
    JobDescription description;
};

}  // namespace jobtests
