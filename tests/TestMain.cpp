// Test entry: the class-library layer is set up once, as the program does.
#include <gtest/gtest.h>

#include "Forms.h"
#include "TestSupport.h"

int wmain(int argc, wchar_t** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Each test process keeps what the window remembers to itself.
    TempFolder appData;
    ::SetEnvironmentVariableW(L"APPDATA", appData.Path().c_str());
    Application.Initialize();
    Application.Title = L"Korvane";
    return RUN_ALL_TESTS();
}
