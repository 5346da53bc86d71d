// Test entry: the class-library layer is set up once, as the program does.
#include <gtest/gtest.h>

#include "ConvertUnit.h"
#include "Forms.h"
#include "TestSupport.h"

int wmain(int argc, wchar_t** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Each test process keeps what the window remembers to itself.
    TempFolder appData;
    ::SetEnvironmentVariableW(L"APPDATA", appData.Path().c_str());
    Application.Initialize();
    Application.Title = L"Korvane";
    // Every window of the tests keeps its queue in a file of this test
    // program's, never in the prefix's application data folder; a test of
    // the queue gives its own.
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring folder =
        std::wstring(temp, length) + L"korvane-test-queue-" + std::to_wstring(::GetCurrentProcessId());
    SystemSeams.QueueFile = folder + L"\\queue.txt";
    const int result = RUN_ALL_TESTS();
    ::DeleteFileW(SystemSeams.QueueFile.c_str());
    ::RemoveDirectoryW(folder.c_str());
    return result;
}
