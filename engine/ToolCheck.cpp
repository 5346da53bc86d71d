#include "ToolCheck.h"

#include <windows.h>

#include "FileHash.h"
#include "Files.h"
#include "Handle.h"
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

bool CheckTools(const std::wstring& appFolder) {
    const std::wstring converter = appFolder + L"ffmpeg.exe";
    const std::wstring player = appFolder + L"ffplay.exe";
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

bool CheckToolFingerprint(const std::wstring& fileName, const uint8_t (&expected)[4]) {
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

bool ToolsThere(const std::wstring& appFolder) {
    return FileExists(appFolder + L"ffmpeg.exe") && FileExists(appFolder + L"ffplay.exe");
}
