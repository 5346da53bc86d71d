// Test entry: the class-library layer is set up once, as the program does.
#include <gtest/gtest.h>

#include "Forms.h"

int wmain(int argc, wchar_t** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Application.Initialize();
    Application.Title = L"Korvane";
    return RUN_ALL_TESTS();
}
