// Korvane: turns the clips of a DVD-Video disc into ordinary video or audio
// files with the FFmpeg tools that lie beside it.
#include <windows.h>

#include "ConvertUnit.h"
#include "SystemLibrary.h"
#include "TitleFeeder.h"

// How long closing waits for a disc read a stopped job let go of.
constexpr DWORD kLetGoAtExitMs = 1000;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    RestrictDllSearch();
    Application.Initialize();
    Application.MainFormOnTaskBar = true;
    Application.Title = L"Korvane";
    {
        TConvertForm ConvertForm;
        Application.SetMainForm(ConvertForm);
        ConvertForm.Show();
        Application.Run();
    }
    TitleFeeder::WaitForLetGo(kLetGoAtExitMs);
    return 0;
}
