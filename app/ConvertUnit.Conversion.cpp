// Conversion: the Convert request, the converter runner and its monitor.
#include "ConvertRoutines.h"
#include "ConvertUnit.h"

std::wstring TConvertForm::MakeOutputFileName() { return {}; }
void TConvertForm::StartEncoder() {}
std::wstring TConvertForm::ReadPipeText(HANDLE) { return {}; }
void TConvertForm::ConvertButtonClick(TObject*) {}
void TConvertForm::TimerTimer(TObject*) {}
bool BrowseForFolder(const std::wstring&, std::wstring&) { return false; }
int CALLBACK BrowseCallback(HWND, UINT, LPARAM, LPARAM) { return 0; }
