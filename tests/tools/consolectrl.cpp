// Sends a real console control event to a program, as a user's Ctrl+C in
// its console does:
//   consolectrl.exe WAITFILE COMMANDLINE
// Starts the command line in a console of this program's own, with this
// program's standard handles; once the file WAITFILE holds a byte (a
// minute at most), sends Ctrl+C to every program of the console (this one
// lets it pass), and waits for the program to end. Exit code: the
// program's, or 100 and more when something here failed. (Wine sends no
// other console control event.)
#include <windows.h>

#include <string>

namespace {

// This program hears the event too, and lets it pass.
BOOL WINAPI Ignore(DWORD) { return TRUE; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 100;
    const std::wstring waitFile = argv[1];
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    // A console of its own to share with the program; its standard handles
    // stay those it was given.
    ::FreeConsole();
    ::AllocConsole();
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    std::wstring line = argv[2];
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started))
        return 101;
    ::CloseHandle(started.hThread);
    // The event reaches this program too, which lets it pass (set after the
    // start, so that the program does not take it over).
    ::SetConsoleCtrlHandler(&Ignore, TRUE);
    const DWORD start = ::GetTickCount();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    while (!::GetFileAttributesExW(waitFile.c_str(), GetFileExInfoStandard, &data) ||
           (data.nFileSizeLow == 0 && data.nFileSizeHigh == 0)) {
        if (::GetTickCount() - start > 60000 || ::WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0) {
            ::TerminateProcess(started.hProcess, 1);
            return 102;
        }
        ::Sleep(50);
    }
    if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        ::TerminateProcess(started.hProcess, 1);
        return 103;
    }
    if (::WaitForSingleObject(started.hProcess, 60000) != WAIT_OBJECT_0) {
        ::TerminateProcess(started.hProcess, 1);
        return 104;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(started.hProcess, &code);
    return static_cast<int>(code);
}
