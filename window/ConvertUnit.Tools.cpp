// Companion tools: the check that the delivered FFmpeg tools lie beside the
// program, and the preview of a clip in the player.
#include "Commands.h"
#include "ConverterText.h"
#include "Files.h"
#include "OutputNames.h"
#include "Text.h"
#include "ConvertUnit.h"
#include "FileHash.h"
#include "Launcher.h"
#include "ToolFingerprints.h"

// The expected bytes, behind a marker so that the package check can find
// them in the program file and compare them with the tools beside it.
struct ToolFingerprintRecord {
    char marker[8];
    uint8_t converter[4];
    uint8_t player[4];
};
__attribute__((used)) extern const ToolFingerprintRecord kToolFingerprints = {
    {'K', 'V', 'T', 'O', 'O', 'L', 'F', 'P'}, {KORVANE_CONVERTER_FINGERPRINT}, {KORVANE_PLAYER_FINGERPRINT}};
const uint8_t (&kConverterFingerprint)[4] = kToolFingerprints.converter;
const uint8_t (&kPlayerFingerprint)[4] = kToolFingerprints.player;

bool TConvertForm::CheckTools() {
    const std::wstring converter = FAppFolder + L"ffmpeg.exe";
    const std::wstring player = FAppFolder + L"ffplay.exe";
    if (!FileExists(converter)) return false;
    if (!FileExists(player)) return false;
    if (!CheckToolFingerprint(converter, kConverterFingerprint)) return false;
    if (!CheckToolFingerprint(player, kPlayerFingerprint)) return false;
    // The player is ours, and the bytes at its four places may all be zero:
    // its size and digest from the build must match as well.
    const Sha256Digest expected = {KORVANE_PLAYER_SHA256};
    Sha256Digest digest{};
    uint64_t size = 0;
    return HashFile(player, digest, size) && size == KORVANE_PLAYER_SIZE && digest == expected;
}

bool TConvertForm::CheckToolFingerprint(const std::wstring& fileName, const uint8_t (&expected)[4]) {
    // The 1024 bytes from offset 1024 must all be there; four of them are
    // compared.
    uint8_t block[1024] = {};
    OwnedHandle file(::CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER offset;
    offset.QuadPart = 1024;
    if (!::SetFilePointerEx(file.Get(), offset, nullptr, FILE_BEGIN)) return false;
    DWORD read = 0;
    if (!::ReadFile(file.Get(), block, sizeof(block), &read, nullptr) || read < sizeof(block)) return false;
    return block[100] == expected[0] && block[110] == expected[1] && block[120] == expected[2] &&
           block[130] == expected[3];
}

void TConvertForm::PreviewButtonClick(TObject*) {
    if (FDiscBusy || !PreviewAllowed() || !CheckSelectedClip()) return;
    const int clip = VideoComboBox.ItemIndex();

    struct CursorScope {
        CursorScope() { Screen.SetCursor(crHourGlass); }
        ~CursorScope() { Screen.SetCursor(crDefault); }
    } hourglass;

    // The player runs on its own; its handles are of no further use.
    LaunchOptions options;
    options.startupFeedback = true;
    StartChild(PreviewCommand(clip), options);
}
