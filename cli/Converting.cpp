#include "Converting.h"

#include <windows.h>

#include <memory>

#include "Choosing.h"
#include "Console.h"
#include "Conversion.h"
#include "Files.h"
#include "OutputFiles.h"
#include "Session.h"
#include "SourceChecks.h"
#include "Text.h"

namespace {

class ConsoleHost : public ConversionHost {
public:
    void ConversionNamed(const ConversionProgress& progress) override {
        line_.End();
        WriteErr(progress.caption + L"\r\n");
    }
    bool DeleteLeftover(const std::wstring& path) override {
        line_.End();
        return KeepLeftover(path);
    }
    void ConversionStarting(const ConversionProgress&) override {}
    void ConversionProgressed(const ConversionProgress& progress) override {
        if (progress.captionReady && !progress.line.empty()) line_.Show(progress.line);
    }
    void ConversionFinished(const ConversionResult& result) override {
        line_.End();
        result_ = std::make_unique<ConversionResult>(result);
    }

    const ConversionResult* Result() const { return result_.get(); }

private:
    ProgressLine line_;
    std::unique_ptr<ConversionResult> result_;
};

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH * 4] = {};
    const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
    return length > 0 && length < MAX_PATH * 4 ? std::wstring(full, length) : path;
}

std::wstring CurrentFolder() {
    wchar_t folder[MAX_PATH * 4] = {};
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH * 4, folder);
    return length > 0 && length < MAX_PATH * 4 ? std::wstring(folder, length) : std::wstring(L".");
}

int ExitCodeOf(ConversionResult::Ending ending) {
    switch (ending) {
    case ConversionResult::Ending::Saved: return kExitSaved;
    case ConversionResult::Ending::Questioned: return kExitQuestioned;
    case ConversionResult::Ending::Stopped: return kExitStopped;
    case ConversionResult::Ending::Failed:
    case ConversionResult::Ending::NotStarted: break;
    }
    return kExitFailed;
}

int Report(const ConversionResult& result) {
    for (const std::wstring& saved : result.saved) WriteOut(saved + L"\r\n");
    if (result.ending != ConversionResult::Ending::Stopped) {
        WriteErr(result.message.text + L"\r\n");
    } else {
        if (result.run) WriteErr(result.runText + L"\r\n");
        WriteErr((result.message.Empty() ? std::wstring(L"Stopped. The unfinished file was deleted.")
                                         : result.message.text) +
                 L"\r\n");
    }
    return ExitCodeOf(result.ending);
}

}  // namespace

bool KeepLeftover(const std::wstring& path) {
    // Nobody to ask: a file whose owner cannot be told is left alone.
    WriteErr(output::LeftoverQuestion(path) + L"\r\nLeft as it is.\r\n");
    return false;
}

bool MakeRequest(const CliArguments& arguments, ConvertRequest& request, SourceCheck& check, int& exitCode) {
    DiscListing listing;
    ListDisc(PlaceNamed(arguments.source, ::GetDriveTypeW), ::GetVolumeInformationW, UserDisplayLanguage(), listing);
    if (listing.outcome != DiscListing::Outcome::Listed) {
        WriteErr(ListingMessage(listing.outcome).text + L"\r\n");
        exitCode = kExitFailed;
        return false;
    }
    std::wstring error;
    if (!ChooseFromOptions(arguments, listing, request, error)) {
        WriteErr(error + L"\r\n\r\n" + UsageText());
        exitCode = kExitBadArguments;
        return false;
    }
    request.outputFolder = FullPath(arguments.out.empty() ? CurrentFolder() : arguments.out);
    request.appFolder = ExecutableFolder();
    check = CheckSource(request, ::GetVolumeInformationW);
    const Message refusal = check.refusal.Empty() ? CheckOutput(request) : check.refusal;
    if (refusal.Empty()) return true;
    WriteErr(refusal.text + L"\r\n");
    exitCode = kExitFailed;
    return false;
}

int ConvertCommand(const CliArguments& arguments) {
    ConsoleSession session;
    ConvertRequest request;
    SourceCheck check;
    int exitCode = kExitFailed;
    if (!MakeRequest(arguments, request, check, exitCode)) return exitCode;

    ConsoleHost host;
    Conversion conversion(host);
    ConversionSetup setup;
    setup.holdWindow = session.HoldWindow();
    setup.refused = check.refused;
    session.Begin([&conversion] { return conversion.Busy(); }, [&conversion] { conversion.Stop(); });
    Message refusal;
    if (conversion.Start(request, setup, &refusal)) {
        while (conversion.Busy()) {
            if (session.Turn(100)) conversion.Stop();
            conversion.Poll();
        }
    }
    if (host.Result()) {
        exitCode = Report(*host.Result());
    } else if (!refusal.Empty()) {
        WriteErr(refusal.text + L"\r\n");
    } else {
        WriteErr(Fill("Every name for its file is taken in the folder \"%1\".", {request.outputFolder}) + L"\r\n");
    }
    return exitCode;
}
