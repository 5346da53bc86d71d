// Running a conversion job under the window, for the tests.
#pragma once

#include <windows.h>

#include <algorithm>

#include "TestSupport.h"

// What a job showed on its way.
struct JobTrace {
    int lowestProgress = 1000;
    int highestProgress = -1;
    bool sawBusy = false;
    bool finished = false;
};

// Pumps the window's messages until the job has ended (timer off, window
// idle) or the time is up.
inline JobTrace RunJob(TConvertForm& form, DWORD timeoutMs = 60000) {
    JobTrace trace;
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < timeoutMs) {
        Pump();
        const int position = form.ProgressBar.Position();
        if (position > 0) {
            trace.lowestProgress = std::min(trace.lowestProgress, position);
            trace.highestProgress = std::max(trace.highestProgress, position);
        }
        if (!form.ConvertButton.Enabled()) trace.sawBusy = true;
        if (!form.Timer.Enabled() && form.ConvertButton.Enabled()) {
            trace.finished = true;
            break;
        }
        // The program's own loop: messages, and the converter's end.
        Application.HandleEvents(10);
    }
    return trace;
}
