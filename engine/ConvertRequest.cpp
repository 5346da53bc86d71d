/*
 * Turns a disc, a listed item or a whole request into text: names for messages, the path to read,
 * the output file and the player's command line. The functions keep no state and work from their
 * arguments. Items are told apart by asking for a title or a clip and testing the pointer, and
 * what is neither falls through to a general answer.
 */
#include "ConvertRequest.h"

#include <cwchar>

#include "Launcher.h"
#include "OutputFormats.h"
#include "OutputNames.h"

std::wstring TitleName(const DiscSource& disc, const DiscTitle& title) {
    return disc.place.root + L" Title " + std::to_wstring(title.number);
}

std::wstring ItemName(const DiscSource& disc, const ListItem& item) {
    if (const DiscTitle* title = TitleOf(item)) return TitleName(disc, *title);
    if (const ClipItem* clip = ClipOf(item)) return clip->path;
    return disc.place.root;
}

std::wstring TitleSourcePath(const DiscSource& disc, const DiscTitle& title) {
    // A title's own entry in the paths: where it starts; for an image the
    // image itself.
    if (disc.place.kind == DriveKind::Image) return disc.place.root;
    wchar_t firstVob[32];
    // The set number is padded to two digits: set 3 gives "\VTS_03_1.VOB". The buffer holds the
    // name for any int.
    std::swprintf(firstVob, 32, L"\\VTS_%02d_1.VOB", title.titleSet);
    return VideoFolderOf(disc.place) + firstVob;
}

std::wstring SourcePathOf(const DiscSource& disc, const ListItem& item) {
    if (const ClipItem* clip = ClipOf(item)) return clip->path;
    if (const DiscTitle* title = TitleOf(item)) return TitleSourcePath(disc, *title);
    // Neither a clip nor a title has one path to name, so callers must expect an empty string.
    return std::wstring();
}

std::wstring TitleNamingSource(const DiscSource& disc, const DiscTitle& title, const TitleChoice& choice) {
    return ChoiceOutputBaseName(disc.label, title, choice) + L".";
}

std::wstring OutputFileFor(const ConvertRequest& request) {
    // A given name wins before the format is looked up, and is not tested for being taken.
    if (!request.outputFile.empty()) return request.outputFile;
    const OutputFormat* row = FormatRow(request.formatIndex);
    if (!row) return std::wstring();
    const TitleItem* title = TitleItemOf(request.item);
    const std::wstring naming =
        title ? TitleNamingSource(request.disc, title->title, title->choice) : SourcePathOf(request.disc, request.item);
    return FirstFreeOutputPath(NormalizeOutputFolder(request.outputFolder), naming, row->suffix);
}

std::wstring PreviewCommand(const std::wstring& appFolder, const DiscSource& disc, const ListItem& item) {
    if (AllTitlesOf(item)) return std::wstring();
    // For a title this is provisional: the block below replaces it with the disc's root or image.
    std::wstring source = SourcePathOf(disc, item);
    // Each option brings its own leading space, so an empty string leaves the command well formed.
    std::wstring options;
    if (const TitleItem* listed = TitleItemOf(item)) {
        const DiscTitle& title = listed->title;
        const TitleChoice choice = ValidChoice(title, listed->choice);
        wchar_t option[48];
        std::swprintf(option, 48, L" -title %d", title.number);
        options += option;
        // A negative id leaves the option out, while 0 still counts as a stream; 128 gives " -ast
        // 0x80".
        if (const int audio = ChosenAudioStreamId(title, choice); audio >= 0) {
            std::swprintf(option, 48, L" -ast 0x%X", static_cast<unsigned>(audio));
            options += option;
        }
        if (const int captions = ChosenSubtitleStreamId(title, choice); captions >= 0) {
            std::swprintf(option, 48, L" -sst 0x%X", static_cast<unsigned>(captions));
            options += option;
            if (BurnsFlaggedCaptionsOnly(title, choice)) options += L" -forced";
        }
        if (choice.firstChapter > 1) options += L" -chapter " + std::to_wstring(choice.firstChapter);
        if (choice.angle > 1) options += L" -angle " + std::to_wstring(choice.angle);
        // A drive or a folder by its root with a backslash, an image by its path.
        source = disc.place.kind == DriveKind::Image ? disc.place.root : disc.place.root + L"\\";
    }
    return QuoteArgument(appFolder + L"ffplay.exe") + options + L" " + QuoteArgument(source);
}
