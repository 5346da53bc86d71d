/*
 * Plans the sound and subtitle tracks of a Matroska file for one disc title and spells that plan
 * out as ffmpeg arguments. PlanMkvTracks fixes the order of both lists; the functions that write
 * arguments take output stream numbers from positions in them, so a plan must keep its order
 * between calls. MkvStreamArguments serves the encode and passes over the flagged-only subtitles.
 * ForcedTracksCommand then builds a second command, to be run on the encoded file, that adds them.
 * The functions keep no state and hand their results back as values.
 */
#include "MkvTracks.h"

#include "Launcher.h"
#include "Text.h"
#include "TitleChoices.h"

namespace {

// ISO 639-1 codes with their ISO 639-2 bibliographic ones, five letters a
// language, in the order of the first; and the codes of ISO 639:1988 that
// older discs carry ("iw" for Hebrew).
const char kLanguageTable[] =
    "aaaar ababk aeave afafr akaka amamh anarg arara asasm avava ayaym azaze babak bebel bgbul bhbih bibis bmbam "
    "bnben botib brbre bsbos cacat ceche chcha cocos crcre cscze cuchu cvchv cywel dadan deger dvdiv dzdzo eeewe "
    "elgre eneng eoepo esspa etest eubaq faper ffful fifin fjfij fofao frfre fyfry gagle gdgla glglg gngrn guguj "
    "gvglv hahau heheb hihin hohmo hrhrv hthat huhun hyarm hzher iaina idind ieile igibo iiiii ikipk inind ioido "
    "isice itita iuiku iwheb jajpn jiyid jvjav jwjav kageo kgkon kikik kjkua kkkaz klkal kmkhm knkan kokor krkau "
    "kskas kukur kvkom kwcor kykir lalat lbltz lglug lilim lnlin lolao ltlit lulub lvlav mgmlg mhmah mimao mkmac "
    "mlmal mnmon mrmar msmay mtmlt mybur nanau nbnob ndnde nenep ngndo nldut nnnno nonor nrnbl nvnav nynya ococi "
    "ojoji omorm orori ososs papan pipli plpol pspus ptpor quque rmroh rnrun rorum rurus rwkin sasan scsrd sdsnd "
    "sesme sgsag sisin skslo slslv smsmo snsna sosom sqalb srsrp ssssw stsot susun svswe swswa tatam tetel tgtgk "
    "ththa titir tktuk tltgl tntsn toton trtur tstso tttat twtwi tytah uguig ukukr ururd uzuzb veven vivie vovol "
    "wawln wowol xhxho yiyid yoyor zazha zhchi zuzul";

bool Contains(const std::vector<int>& ids, int id) {
    for (int each : ids) {
        if (each == id) return true;
    }
    return false;
}

// " -metadata:s:a:0 "language=eng"": a tag of one output track.
std::wstring StreamTag(wchar_t kind, size_t index, const wchar_t* key, const std::wstring& value) {
    // The index counts output tracks of this kind from 0 and is not the disc's stream id. Key and
    // value are quoted together, so a name with blanks stays one argument.
    return std::wstring(L" -metadata:s:") + kind + L":" + std::to_wstring(index) + L" " + QuoteArgument(key + value);
}

// The flags of a track as the converter's -disposition takes them.
std::wstring Disposition(const MkvTrack& track) {
    if (track.isDefault && track.forced) return L"default+forced";
    if (track.isDefault) return L"default";
    // "0" clears the flags outright; without the option ffmpeg could carry over flags from the
    // input or pick its own.
    return track.forced ? L"forced" : L"0";
}

// " -disposition:a:0 default"
std::wstring DispositionOption(wchar_t kind, size_t index, const MkvTrack& track) {
    return std::wstring(L" -disposition:") + kind + L":" + std::to_wstring(index) + L" " + Disposition(track);
}

std::wstring TagArguments(wchar_t kind, size_t index, const MkvTrack& track) {
    return StreamTag(kind, index, L"language=", FromUtf8(track.language)) +
           StreamTag(kind, index, L"title=", track.name) + DispositionOption(kind, index, track);
}

// " -map 0:i:0x1C0": the stream of that id.
std::wstring MapArgument(const wchar_t* input, int streamId) {
    std::wstring hex;
    // Digits come out lowest first and are put in front: id 128 gives "0", then "80". The test for
    // an empty text lets id 0 still write one digit, and the unsigned type makes the shift reach 0
    // for any id.
    for (unsigned id = static_cast<unsigned>(streamId); hex.empty() || id != 0; id >>= 4)
        hex.insert(hex.begin(), L"0123456789ABCDEF"[id & 0x0F]);
    return std::wstring(L" -map ") + input + L":i:0x" + hex;
}

// The subtitle encoder with the title's palette and frame, for the output
// tracks the stream specifier (":s", ":s:3") names.
std::wstring SubtitleEncoderOptions(const DiscTitle& title, const std::wstring& specifier, const std::wstring& frame) {
    std::wstring options = L" -c" + specifier + L" dvdsub";
    const std::string palette = SubtitlePaletteText(title);
    if (!palette.empty()) options += L" -palette" + specifier + L" " + FromUtf8(palette);
    return options + L" -s" + specifier + L" " + frame;
}

}  // namespace

// Setting bit 0x20 makes capital letters small, so "DE" finds the entry "deger" and gives its last
// three letters, "ger". A code that is not exactly two characters long skips the search.
std::string MatroskaLanguage(const LanguageCode& language) {
    const char first = static_cast<char>(language.text[0] | 0x20);
    const char second = static_cast<char>(language.text[1] | 0x20);
    if (language.text[0] && language.text[1] && !language.text[2]) {
        // Entries are six characters apart counting the blank, but the last has no blank after it;
        // stepping five there lands on the terminator and ends the loop instead of jumping past
        // it.
        for (const char* entry = kLanguageTable; *entry; entry += entry[5] ? 6 : 5) {
            if (entry[0] == first && entry[1] == second) return std::string(entry + 2, 3);
        }
    }
    return "und";
}

// Sound goes through addSound, which may drop a stream; subtitle streams are all kept.
// Flagged-only tracks are gathered aside and appended at the end, so the position of an ordinary
// subtitle track is also its number in the encoded file.
MkvTracks PlanMkvTracks(const DiscTitle& title, int audio, int subtitles, const std::vector<int>& flaggedStreams,
                        const std::vector<int>& soundFound) {
    MkvTracks tracks;
    const bool audioChosen = audio >= 0 && static_cast<size_t>(audio) < title.audio.size();
    auto addSound = [&](const AudioStream& stream, bool chosen) {
        if (stream.coding == AudioCoding::Unknown || stream.streamId < 0) return;
        // An empty soundFound means nothing is known about the samples, so it filters nothing.
        if (!soundFound.empty() && !Contains(soundFound, stream.streamId)) return;
        MkvTrack track;
        track.kind = MkvTrack::Kind::Sound;
        track.streamId = stream.streamId;
        track.intoFlac = stream.coding == AudioCoding::Lpcm;
        track.language = MatroskaLanguage(stream.language);
        track.name = AudioItemText(stream);
        // Only the part before " (" is replaced, which keeps the coding and channels: "English
        // (AC-3, 2.0)" becomes "Commentary (AC-3, 2.0)". In a name without a bracket, find gives
        // npos and the whole name is replaced.
        if (stream.commentary) track.name.replace(0, track.name.find(L" ("), L"Commentary");
        track.isDefault = chosen;
        tracks.sound.push_back(track);
    };
    if (audioChosen) addSound(title.audio[static_cast<size_t>(audio)], true);
    for (size_t i = 0; i < title.audio.size(); ++i) {
        // The chosen track went in first, so it is passed over here or it would appear twice.
        if (!audioChosen || i != static_cast<size_t>(audio)) addSound(title.audio[i], false);
    }
    // addSound may have dropped the chosen stream, and then the first one left takes its default
    // flag. With no valid choice, no sound track is marked default.
    if (audioChosen && !tracks.sound.empty()) tracks.sound[0].isDefault = true;

    // The stream of the chosen sound's forced captions, when those are
    // asked for.
    int forcedChoice = -1;
    // -2 is the choice of forced captions. They follow the language of the chosen sound, so
    // without a chosen track forcedChoice stays -1 and matches no index.
    if (subtitles == -2 && audioChosen)
        forcedChoice = LanguagesForcedCaptions(title, title.audio[static_cast<size_t>(audio)].language);
    std::vector<MkvTrack> flagged;
    for (size_t i = 0; i < title.subpictures.size(); ++i) {
        const SubpictureStream& stream = title.subpictures[i];
        const int index = static_cast<int>(i);
        MkvTrack track;
        track.kind = MkvTrack::Kind::Subtitles;
        track.streamId = stream.streamId;
        track.language = MatroskaLanguage(stream.language);
        track.name = LanguageName(stream.language);
        track.forced = stream.forcedCaptions;
        if (track.forced) track.name += L" (forced)";
        // The second test needs track.forced because forcedChoice may name a stream that mixes
        // forced and other captions; the default flag then belongs to its flagged-only copy below,
        // not to the full track.
        track.isDefault = subtitles == index || (forcedChoice == index && track.forced);
        tracks.subtitles.push_back(track);
        // A language's first stream that holds others than its forced
        // captions, where the disc marks none as forced captions.
        if (!stream.forcedCaptions && LanguagesForcedCaptions(title, stream.language) == index &&
            Contains(flaggedStreams, stream.streamId)) {
            // The track has already been stored, so these changes touch only the copy. It keeps
            // the stream id, by which ForcedTracksCommand later finds the full track it is drawn
            // from.
            track.flaggedOnly = true;
            track.forced = true;
            track.name += L" (forced)";
            // Set afresh, since the copy may hold a default flag from the user choosing the full
            // track.
            track.isDefault = forcedChoice == index;
            flagged.push_back(track);
        }
    }
    tracks.subtitles.insert(tracks.subtitles.end(), flagged.begin(), flagged.end());
    return tracks;
}

bool HasFlaggedOnlyTracks(const MkvTracks& tracks) {
    for (const MkvTrack& track : tracks.subtitles) {
        if (track.flaggedOnly) return true;
    }
    return false;
}

// Both kept sizes must be above 0, otherwise the full frame is used: 480 frame lines give
// "720x480", and an unknown height counts as 576.
std::wstring SubtitleFrameText(const DiscTitle& title, int keptWidth, int keptHeight) {
    if (keptWidth > 0 && keptHeight > 0) return std::to_wstring(keptWidth) + L"x" + std::to_wstring(keptHeight);
    return L"720x" + std::to_wstring(title.frameLines > 0 ? title.frameLines : 576);
}

std::wstring MkvInputOptions(const DiscTitle& title, const MkvTracks& tracks) {
    const std::string palette = SubtitlePaletteText(title);
    return tracks.subtitles.empty() || palette.empty() ? std::wstring() : L" -palette " + FromUtf8(palette);
}

std::wstring MkvStreamArguments(const DiscTitle& title, const MkvTracks& tracks, const std::wstring& fileTitle,
                                const std::wstring& subtitleFrame) {
    std::wstring maps, codecs, tags;
    for (size_t i = 0; i < tracks.sound.size(); ++i) {
        const MkvTrack& track = tracks.sound[i];
        maps += MapArgument(L"0", track.streamId);
        if (track.intoFlac) codecs += L" -c:a:" + std::to_wstring(i) + L" flac";
        tags += TagArguments(L'a', i, track);
    }
    // The general copy has to stand before the numbered codecs, as ffmpeg lets the last matching
    // option win. AC-3 followed by LPCM gives " -c:a copy -c:a:1 flac"; the other order would copy
    // the LPCM too.
    if (!tracks.sound.empty()) codecs = L" -c:a copy" + codecs;
    size_t subtitleCount = 0;
    for (const MkvTrack& track : tracks.subtitles) {
        if (track.flaggedOnly) continue;
        maps += MapArgument(L"0", track.streamId);
        // The number rises only for tracks mapped here, so tags and maps stay in step.
        tags += TagArguments(L's', subtitleCount++, track);
    }
    if (subtitleCount > 0) codecs += SubtitleEncoderOptions(title, L":s", subtitleFrame);
    return maps + codecs + tags + L" -metadata " + QuoteArgument(L"title=" + fileTitle) + L" ";
}

std::wstring MkvFileTitle(const std::wstring& discLabel, int titleNumber) {
    const std::wstring digits = std::to_wstring(titleNumber);
    // Pads to two digits: 7 gives "07", while 12 and 100 stay as they are.
    const std::wstring number = L"Title " + (digits.size() < 2 ? L"0" + digits : digits);
    return discLabel.empty() ? number : discLabel + L" " + number;
}

std::wstring ForcedTracksCommand(const std::wstring& appFolder, const DiscTitle& title, const MkvTracks& tracks,
                                 const std::wstring& subtitleFrame, const std::wstring& encodedFile,
                                 const std::wstring& outputFile) {
    if (!HasFlaggedOnlyTracks(tracks)) return std::wstring();
    const std::wstring encoded = QuoteArgument(encodedFile);
    std::wstring maps = L" -map 0", codecs = L" -c copy", tags;
    // The encoded file's subtitle tracks, in the plan's order.
    std::vector<int> encodedIds;
    // A position in encodedIds is the subtitle number in the encoded file, which holds as long as
    // MkvStreamArguments mapped the same plan.
    for (const MkvTrack& track : tracks.subtitles) {
        if (!track.flaggedOnly) encodedIds.push_back(track.streamId);
    }
    for (size_t i = 0; i < tracks.subtitles.size(); ++i) {
        const MkvTrack& track = tracks.subtitles[i];
        if (track.flaggedOnly) {
            // For ids 0x20, 0x21 and a flagged-only 0x21, the search stops at 1 and the map is
            // "1:s:1", while the new track is output subtitle 2. That number is right because "
            // -map 0" brings in the ordinary tracks first.
            size_t source = 0;
            while (source < encodedIds.size() && encodedIds[source] != track.streamId) ++source;
            maps += L" -map 1:s:" + std::to_wstring(source);
            codecs += SubtitleEncoderOptions(title, L":s:" + std::to_wstring(i), subtitleFrame);
            tags += StreamTag(L's', i, L"language=", FromUtf8(track.language)) + StreamTag(L's', i, L"title=", track.name);
        }
        // Written for the copied tracks as well, whose language and title already came with the
        // first input.
        tags += DispositionOption(L's', i, track);
    }
    // -forced_subs_only stands before the second -i and so acts on that input alone; the first
    // still delivers complete tracks. outputFile must differ from encodedFile, as ffmpeg cannot
    // write over a file it is reading, and -y replaces an existing output without asking.
    return QuoteArgument(appFolder + L"ffmpeg.exe") + L" -i " + encoded + L" -forced_subs_only 1 -i " + encoded +
           maps + L" -map_metadata 0 -map_chapters 0" + codecs + tags + L" -y -f matroska " +
           QuoteArgument(outputFile);
}
