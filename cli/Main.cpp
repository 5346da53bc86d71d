// korvane-cli: Korvane without its window, for scripts. It lists a disc and
// converts its titles or clips with the same engine, rules, defaults, names
// and messages as the window.
#include <windows.h>

#include <vector>

#include "Arguments.h"
#include "Console.h"
#include "Converting.h"
#include "DiscListing.h"
#include "Listing.h"
#include "SystemLibrary.h"
#include "TitleFeeder.h"
#include "Text.h"

namespace {

// How long the end waits for a disc read a stopped job let go of.
constexpr DWORD kLetGoAtExitMs = 1000;

int ListCommand(const CliArguments& arguments) {
    DiscListing listing;
    ListDisc(PlaceNamed(arguments.source, ::GetDriveTypeW), ::GetVolumeInformationW, UserDisplayLanguage(), listing);
    if (listing.outcome != DiscListing::Outcome::Listed) {
        WriteErr(ListingMessage(listing.outcome).text + L"\r\n");
        return kExitFailed;
    }
    WriteOut(arguments.json ? ListingJson(listing) : ListingText(listing));
    return kExitSaved;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    RestrictDllSearch();
    const std::vector<std::wstring> arguments(argv + 1, argv + argc);
    CliArguments parsed;
    std::wstring error;
    if (!ParseArguments(arguments, parsed, error)) {
        WriteErr(error + L"\r\n\r\n" + UsageText());
        return kExitBadArguments;
    }
    int exitCode = kExitSaved;
    switch (parsed.command) {
    case CliArguments::Command::Help:
        WriteOut(parsed.helpTopic == L"convert" ? ConvertUsageText() : UsageText());
        break;
    case CliArguments::Command::List: exitCode = ListCommand(parsed); break;
    case CliArguments::Command::Convert: exitCode = ConvertCommand(parsed); break;
    }
    TitleFeeder::WaitForLetGo(kLetGoAtExitMs);
    return exitCode;
}
