// A stand-in for korvane.exe as the helper that lists a disc's titles
// apart (ReadDiscTitlesApart): "titlehelper.exe --list-titles ROOT" lists
// them as korvane.exe does, except for these roots, which play a helper
// that goes wrong:
//   crash      writes through a null pointer halfway through the list
//   hang       writes part of the list and never ends
//   truncated  writes part of the list and ends as if all was well
#include <windows.h>

#include <string>

#include "DiscTitles.h"
#include "DiscTitlesApart.h"

namespace {

void Write(const std::string& text) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception) {
    ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

int wmain() {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::SetUnhandledExceptionFilter(EndOnCrash);
    const std::wstring line = ::GetCommandLineW();
    DiscTitle title;
    title.number = 1;
    title.cells = {{0, 99}};
    const std::string part = TitlesText({title, title}).substr(0, 40);
    if (line.find(L"\"crash\"") != std::wstring::npos) {
        Write(part);
        *static_cast<volatile int*>(nullptr) = 1;
    }
    if (line.find(L"\"hang\"") != std::wstring::npos) {
        Write(part);
        ::Sleep(INFINITE);
    }
    if (line.find(L"\"truncated\"") != std::wstring::npos) {
        Write(part);
        return 0;
    }
    return ListTitlesIfAsked(line.c_str());
}
