// A group box caption that is wider than its box: the job's caption keeps
// its end (how far the job has come) in view and gives up the middle of the
// path instead.
#include <gtest/gtest.h>

#include <string>

#include "GroupBoxes.h"

namespace {

// One unit of width per character.
int Characters(const std::wstring& text) { return static_cast<int>(text.size()); }

}  // namespace

TEST(GroupBoxCaption, FitsByShorteningThePathFirst) {
    const std::wstring job = L"Convert to \"C:\\Videos\\KORVANE_DEMO Title 02(divx).avi\" ... 27%, about 10 s left";
    struct Case {
        const wchar_t* caption;
        int width;
        const wchar_t* shown;
    };
    const Case cases[] = {
        // Wide enough: unchanged.
        {job.c_str(), 200, job.c_str()},
        {job.c_str(), static_cast<int>(job.size()), job.c_str()},
        // The path's middle goes; its two ends and the whole tail stay.
        {job.c_str(), 70, L"Convert to \"C:\\Videos\\KORVAN\u2026le 02(divx).avi\" ... 27%, about 10 s left"},
        // Too narrow even for the tail: the end goes after all.
        {job.c_str(), 20, L"Convert to \"C:\\Vide\u2026"},
        // No quotes: the end goes.
        {L"DVD Video Clips", 8, L"DVD Vid\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const std::wstring shown = FitCaption(c.caption, c.width, Characters);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(Characters(shown), c.width);
    }
}
