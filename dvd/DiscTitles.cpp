#include "DiscTitles.h"

#include <windows.h>

#include <cmath>
#include <cwchar>

#include "DvdReaderHandles.h"
#include "Files.h"
#include "Text.h"

uint64_t DiscTitle::Bytes() const {
    uint64_t sectors = 0;
    for (const TitleCell& cell : cells) sectors += cell.PlayedSectors(angle);
    return sectors * kDvdSectorBytes;
}

namespace {

// A playback time of an IFO: hours, minutes and seconds in BCD; the frame
// count in BCD in the low six bits of the last byte, whose top two bits
// give the frame rate (01: 25 per second, 11: 30000/1001 per second).
int FromBcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }

double PlaybackSeconds(const dvd_time_t& time) {
    const int frames = FromBcd(time.frame_u & 0x3F);
    double rate = 0;
    switch (time.frame_u >> 6) {
    case 1: rate = 25.0; break;
    case 3: rate = 30000.0 / 1001.0; break;
    default: break;
    }
    double seconds = FromBcd(time.hour) * 3600.0 + FromBcd(time.minute) * 60.0 + FromBcd(time.second);
    if (rate > 0) seconds += frames / rate;
    return seconds;
}

// A language code of an IFO: two lower-case letters, or empty when the
// stream names none or the bytes are not letters.
LanguageCode LanguageOf(unsigned langType, uint16_t code) {
    if (langType != 1) return {};
    const char first = static_cast<char>(code >> 8), second = static_cast<char>(code & 0xFF);
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(first) || !isLetter(second)) return {};
    LanguageCode language;
    language.text[0] = static_cast<char>(first | 0x20);
    language.text[1] = static_cast<char>(second | 0x20);
    return language;
}

AudioCoding AudioCodingOf(unsigned audioFormat) {
    switch (audioFormat) {
    case 0: return AudioCoding::Ac3;
    case 2: return AudioCoding::Mpeg1;
    case 3: return AudioCoding::Mpeg2;
    case 4: return AudioCoding::Lpcm;
    case 6: return AudioCoding::Dts;
    default: return AudioCoding::Unknown;
    }
}

// The audio streams that a program chain plays: the title set's attributes
// in IFO order, each with the stream number the chain's audio control word
// gives it (bit 15 set: present, bits 8-14: number).
std::vector<AudioStream> AudioStreamsOf(const vtsi_mat_t& mat, const pgc_t& pgc) {
    std::vector<AudioStream> streams;
    const int count = mat.nr_of_vts_audio_streams < 8 ? mat.nr_of_vts_audio_streams : 8;
    for (int i = 0; i < count; ++i) {
        const uint16_t control = pgc.audio_control[i];
        if (!(control & 0x8000)) continue;
        const audio_attr_t& attr = mat.vts_audio_attr[i];
        const AudioCoding coding = AudioCodingOf(attr.audio_format);
        if (coding == AudioCoding::Unknown) continue;
        AudioStream stream;
        stream.coding = coding;
        stream.streamId = AudioStreamId(coding, (control >> 8) & 0x07);
        stream.channels = attr.channels + 1;
        stream.language = LanguageOf(attr.lang_type, attr.lang_code);
        // The code extension of a language's stream: 3 and 4 for comments.
        stream.commentary = attr.lang_type == 1 && (attr.code_extension == 3 || attr.code_extension == 4);
        streams.push_back(stream);
    }
    return streams;
}

// The subpicture streams a program chain shows. Bit 31 of a stream's
// control word says it is there; the word numbers it four times, for the
// ways a player may show the title: bits 24-28 for a 4:3 picture on any
// screen, and for a 16:9 picture bits 16-20 on a wide screen, 8-12
// letterboxed and 0-4 panned and scanned on a 4:3 one. Authoring tools
// fill the fields a title's shape does not use as they like. A 16:9 title
// is converted whole, so its streams are the wide screen's.
std::vector<SubpictureStream> SubpictureStreamsOf(const vtsi_mat_t& mat, const pgc_t& pgc) {
    std::vector<SubpictureStream> streams;
    const bool wide = mat.vts_video_attr.display_aspect_ratio == 3;
    const int field = wide ? 16 : 24;
    const int count = mat.nr_of_vts_subp_streams < 32 ? mat.nr_of_vts_subp_streams : 32;
    for (int i = 0; i < count; ++i) {
        const uint32_t control = pgc.subp_control[i];
        if (!(control & 0x80000000u)) continue;
        const subp_attr_t& attr = mat.vts_subp_attr[i];
        SubpictureStream stream;
        stream.streamId = kSubpictureStreamBase + static_cast<int>((control >> field) & 0x1F);
        stream.language = LanguageOf(attr.type, attr.lang_code);
        // The code extension of a language's stream: 9 for forced captions.
        stream.forcedCaptions = attr.type == 1 && attr.code_extension == 9;
        streams.push_back(stream);
    }
    return streams;
}

// A palette entry of a program chain, 0x00YYCrCb, as 0xRRGGBB (ITU-R
// BT.601, the studio range the discs use).
uint32_t RgbOfYCrCb(uint32_t entry) {
    const double y = 1.164 * (static_cast<int>((entry >> 16) & 0xFF) - 16);
    const double cr = static_cast<int>((entry >> 8) & 0xFF) - 128;
    const double cb = static_cast<int>(entry & 0xFF) - 128;
    auto channel = [](double value) {
        const long rounded = std::lround(value);
        return static_cast<uint32_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
    };
    return channel(y + 1.596 * cr) << 16 | channel(y - 0.392 * cb - 0.813 * cr) << 8 | channel(y + 2.017 * cb);
}

const pgc_t* ProgramChain(const ifo_handle_t& vts, int pgcNumber) {
    const pgcit_t* pgcit = vts.vts_pgcit;
    if (!pgcit || !pgcit->pgci_srp || pgcNumber < 1 || pgcNumber > pgcit->nr_of_pgci_srp) return nullptr;
    return pgcit->pgci_srp[pgcNumber - 1].pgc;
}

// The first cell (1-based) of a program of the chain; 0 when the chain has
// no such program.
int FirstCellOf(const pgc_t& pgc, int program) {
    if (!pgc.program_map || program < 1 || program > pgc.nr_of_programs) return 0;
    const int cell = pgc.program_map[program - 1];
    return cell >= 1 && cell <= pgc.nr_of_cells ? cell : 0;
}

// The sectors of the chain's cell (0-based) that are its own. The cell
// address table lists an interleaved cell's units as pieces of their own,
// by the cell's VOB and cell id; 0 when it lists none inside the cell.
uint64_t OwnSectorsOf(const ifo_handle_t& vts, const pgc_t& pgc, int index) {
    const cell_playback_t& cell = pgc.cell_playback[index];
    const c_adt_t* table = vts.vts_c_adt;
    if (!pgc.cell_position || !table || !table->cell_adr_table || table->last_byte + 1 < C_ADT_SIZE) return 0;
    const cell_position_t& position = pgc.cell_position[index];
    const size_t pieces = (table->last_byte + 1 - C_ADT_SIZE) / sizeof(cell_adr_t);
    uint64_t own = 0;
    for (size_t i = 0; i < pieces; ++i) {
        const cell_adr_t& piece = table->cell_adr_table[i];
        if (piece.vob_id != position.vob_id_nr || piece.cell_id != position.cell_nr) continue;
        if (piece.start_sector < cell.first_sector || piece.last_sector > cell.last_sector ||
            piece.last_sector < piece.start_sector) {
            continue;
        }
        own += piece.last_sector - piece.start_sector + 1;
    }
    return own;
}

// Appends the cells first to last (1-based) of the chain as the chapter's:
// of an angle block only the first angle's cell, with the own sectors of
// each angle's. Nonsense ranges are dropped.
void AppendChapterCells(const ifo_handle_t& vts, const pgc_t& pgc, int first, int last, int chapter,
                        std::vector<TitleCell>& cells) {
    for (int i = first - 1; i < last && i < pgc.nr_of_cells; ++i) {
        const cell_playback_t& cell = pgc.cell_playback[i];
        const bool angleBlock = cell.block_type == BLOCK_TYPE_ANGLE_BLOCK;
        if (angleBlock && cell.block_mode != BLOCK_MODE_FIRST_CELL) continue;
        if (cell.last_sector < cell.first_sector) continue;
        TitleCell added{cell.first_sector, cell.last_sector, PlaybackSeconds(cell.playback_time), chapter};
        // An angle block's cells follow its first, up to the one marked last.
        for (int a = i; a < pgc.nr_of_cells && (a == i || angleBlock); ++a) {
            const cell_playback_t& angle = pgc.cell_playback[a];
            if (a > i && (angle.block_type != BLOCK_TYPE_ANGLE_BLOCK || angle.block_mode == BLOCK_MODE_FIRST_CELL))
                break;
            const uint64_t span = static_cast<uint64_t>(angle.last_sector) - angle.first_sector + 1;
            const uint64_t own =
                angle.interleaved && angle.last_sector >= angle.first_sector ? OwnSectorsOf(vts, pgc, a) : 0;
            added.ownSectors.push_back(static_cast<uint32_t>(own > 0 && own < span ? own : span));
            if (angle.block_mode == BLOCK_MODE_LAST_CELL) break;
        }
        // A cell all of whose sectors are its own needs no list.
        if (added.ownSectors.size() == 1 && added.ownSectors[0] == added.Sectors()) added.ownSectors.clear();
        cells.push_back(std::move(added));
    }
}

// Fills in what the title set tells of a title. Its chapters point at
// programs of one chain or more: the title starts at its first chapter's
// program (not necessarily the chain's first: a chain may be shared with
// another title), each chapter runs to the next one's program, and the last
// one of a chain to the chain's end.
bool ReadTitleFromSet(const ifo_handle_t& vts, DiscTitle& title) {
    const vts_ptt_srpt_t* ptts = vts.vts_ptt_srpt;
    if (!vts.vtsi_mat || !ptts || !ptts->title || title.titleInSet < 1 || title.titleInSet > ptts->nr_of_srpts) {
        return false;
    }
    const ttu_t& unit = ptts->title[title.titleInSet - 1];
    if (!unit.ptt || unit.nr_of_ptts == 0) return false;
    double chainSeconds = 0;
    for (int i = 0; i < unit.nr_of_ptts; ++i) {
        const pgc_t* pgc = ProgramChain(vts, unit.ptt[i].pgcn);
        if (!pgc || !pgc->cell_playback) return false;
        const int first = FirstCellOf(*pgc, unit.ptt[i].pgn);
        if (first == 0) return false;
        int last = pgc->nr_of_cells;
        const bool startsChain = i == 0 || unit.ptt[i - 1].pgcn != unit.ptt[i].pgcn;
        if (i + 1 < unit.nr_of_ptts && unit.ptt[i + 1].pgcn == unit.ptt[i].pgcn) {
            const int next = FirstCellOf(*pgc, unit.ptt[i + 1].pgn);
            if (next > first) last = next - 1;
        }
        if (i == 0) {
            title.audio = AudioStreamsOf(*vts.vtsi_mat, *pgc);
            title.subpictures = SubpictureStreamsOf(*vts.vtsi_mat, *pgc);
            for (int c = 0; c < 16; ++c) title.palette[c] = RgbOfYCrCb(pgc->palette[c]);
            title.frameLines = vts.vtsi_mat->vts_video_attr.video_format == 0 ? 480 : 576;
        }
        if (startsChain) chainSeconds += PlaybackSeconds(pgc->playback_time);
        AppendChapterCells(vts, *pgc, first, last, i + 1, title.cells);
    }
    for (const TitleCell& cell : title.cells) title.seconds += cell.seconds;
    // Cells without times of their own: the chains' times stand for them.
    if (title.seconds <= 0) title.seconds = chainSeconds;
    return !title.cells.empty();
}

void DiscardLibraryMessage(void*, dvd_logger_level_t, const char*, va_list) {}


}  // namespace

// The library is imported on first use (see libdvdread.def): a call into it
// loads libdvdread-8.dll by name, and one that cannot would end the
// program. So a disc is opened only once the DLL is loaded, from the
// program's own folder and nowhere else; the first call then finds it
// loaded. It stays loaded to the program's end.
bool DvdLibraryLoaded() {
    const wchar_t name[] = L"libdvdread-8.dll";
    if (::GetModuleHandleW(name)) return true;
    return ::LoadLibraryW((ExecutableFolder() + name).c_str()) != nullptr;
}

std::string DiscPathForLibrary(const std::wstring& discRoot) {
    std::wstring root = discRoot;
    // The library drops the backslash of "D:\" before it looks at the
    // path, and "D:" alone names no folder; "D:\." is the drive's root.
    if (root.size() == 2 && root[1] == L':') root += L'\\';
    if (root.size() == 3 && root[1] == L':' && (root[2] == L'\\' || root[2] == L'/')) root += L'.';
    return ToUtf8(root);
}

DvdReader OpenDvd(const std::wstring& discRoot) {
    if (!DvdLibraryLoaded()) return {};
    const std::string path = DiscPathForLibrary(discRoot);
    if (path.empty()) return {};
    static const dvd_logger_cb silent{DiscardLibraryMessage};
    return DvdReader(DVDOpen2(nullptr, &silent, path.c_str()));
}

std::vector<DiscTitle> ReadDiscTitles(const std::wstring& discRoot) {
    std::vector<DiscTitle> titles;
    DvdReader disc = OpenDvd(discRoot);
    if (!disc) return titles;
    IfoHandle vmg(ifoOpen(disc.get(), 0));
    if (!vmg || !vmg->tt_srpt || !vmg->tt_srpt->title) return titles;
    const tt_srpt_t& table = *vmg->tt_srpt;
    IfoHandle sets[100];  // opened as titles need them; index = title set number
    bool tried[100] = {};
    for (int i = 0; i < table.nr_of_srpts && i < 99; ++i) {
        const title_info_t& info = table.title[i];
        DiscTitle title;
        title.number = i + 1;
        title.titleSet = info.title_set_nr;
        title.titleInSet = info.vts_ttn;
        title.chapters = info.nr_of_ptts;
        title.angles = info.nr_of_angles > 0 ? info.nr_of_angles : 1;
        if (title.titleSet < 1 || title.titleSet > 99) continue;
        if (!tried[title.titleSet]) {
            tried[title.titleSet] = true;
            sets[title.titleSet].reset(ifoOpen(disc.get(), title.titleSet));
        }
        const IfoHandle& vts = sets[title.titleSet];
        if (!vts || !ReadTitleFromSet(*vts, title)) continue;
        titles.push_back(std::move(title));
    }
    return titles;
}

namespace {

bool SameCells(const DiscTitle& a, const DiscTitle& b) {
    if (a.titleSet != b.titleSet || a.cells.size() != b.cells.size()) return false;
    for (size_t i = 0; i < a.cells.size(); ++i) {
        if (a.cells[i].firstSector != b.cells[i].firstSector || a.cells[i].lastSector != b.cells[i].lastSector) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<DiscTitle> ListableTitles(std::vector<DiscTitle> titles) {
    std::vector<DiscTitle> listed;
    for (DiscTitle& title : titles) {
        if (title.seconds < kMinimumTitleSeconds) continue;
        bool copy = false;
        for (const DiscTitle& earlier : listed) copy = copy || SameCells(earlier, title);
        if (!copy) listed.push_back(std::move(title));
    }
    return listed;
}

namespace {

bool SameCell(const TitleCell& a, const TitleCell& b) {
    return a.firstSector == b.firstSector && a.lastSector == b.lastSector;
}

// Whether the title's cells, from the first, are the whole cells of other
// listed titles of its title set in a row: each place of its cell list that
// such runs reach is marked, and the title is a chain when they reach its
// end. A title the same as one other is a copy, never listed beside it.
bool ChainsOtherTitles(const DiscTitle& title, const std::vector<DiscTitle>& listed) {
    const size_t count = title.cells.size();
    std::vector<bool> reached(count + 1, false);
    reached[0] = true;
    for (size_t at = 0; at < count; ++at) {
        if (!reached[at]) continue;
        for (const DiscTitle& other : listed) {
            if (&other == &title || other.titleSet != title.titleSet || other.cells.empty()) continue;
            const size_t length = other.cells.size();
            if (length > count - at) continue;
            bool same = true;
            for (size_t i = 0; i < length && same; ++i) same = SameCell(title.cells[at + i], other.cells[i]);
            if (same) reached[at + length] = true;
        }
    }
    return count > 0 && reached[count];
}

}  // namespace

std::vector<size_t> TitlesOfRun(const std::vector<DiscTitle>& listed) {
    std::vector<size_t> run;
    for (size_t i = 0; i < listed.size(); ++i) {
        if (!ChainsOtherTitles(listed[i], listed)) run.push_back(i);
    }
    return run;
}

int MainFilmIndex(const std::vector<DiscTitle>& listed) {
    int longest = -1;
    for (size_t i = 0; i < listed.size(); ++i) {
        if (longest < 0 || listed[i].seconds > listed[static_cast<size_t>(longest)].seconds) {
            longest = static_cast<int>(i);
        }
    }
    return longest;
}

std::wstring TitleItemText(const DiscTitle& title, bool mainFilm) {
    return Fill("Title %1 (%2, %3 chapter%4)%5",
                {std::to_wstring(title.number), ClockText(title.seconds, true), std::to_wstring(title.chapters),
                 title.chapters == 1 ? L"" : L"s", mainFilm ? L" - main film" : L""});
}

std::string UserDisplayLanguage() {
    const LCID locale = MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT);
    wchar_t name[16] = {};
    if (::GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, name, 16) <= 0) return {};
    std::string language;
    for (const wchar_t* c = name; *c; ++c) {
        if (*c > 0x7F) return {};
        language += static_cast<char>(*c >= L'A' && *c <= L'Z' ? *c + 32 : *c);
    }
    return language;
}

int ChooseAudioStream(const std::vector<AudioStream>& streams, const std::string& userLanguage) {
    if (streams.empty()) return -1;
    // Compared without regard to case; a stream's code has three letters
    // at most, so a longer wanted code matches none.
    auto same = [&userLanguage](const LanguageCode& language) {
        for (size_t i = 0; i <= userLanguage.size(); ++i) {
            const char a = i < userLanguage.size() ? userLanguage[i] : '\0';
            const char b = i < sizeof language.text ? language.text[i] : '\0';
            if ((a | 0x20) != (b | 0x20) || (a == '\0') != (b == '\0')) return false;
        }
        return true;
    };
    if (!userLanguage.empty()) {
        for (size_t i = 0; i < streams.size(); ++i) {
            if (same(streams[i].language)) return static_cast<int>(i);
        }
    }
    return 0;
}

std::wstring TitleMapArguments(int audioStreamId, bool withVideo) {
    std::wstring arguments = withVideo ? L" -map 0:v:0 " : L" ";
    if (audioStreamId >= 0) {
        wchar_t audio[32];
        std::swprintf(audio, 32, KORVANE_STREAM_MAP_FORMAT L" ", static_cast<unsigned>(audioStreamId));
        arguments += audio;
    }
    return arguments;
}

std::wstring TitleOutputBaseName(const std::wstring& discLabel, int titleNumber) {
    std::wstring name;
    for (wchar_t c : discLabel) {
        const bool forbidden = c < 32 || wcschr(L"<>:\"/\\|?*", c) != nullptr;
        name += forbidden ? L'_' : c;
    }
    // Windows drops blanks and dots at the end of a name; keep them off the label's end.
    while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.pop_back();
    while (!name.empty() && name.front() == L' ') name.erase(0, 1);
    wchar_t number[32];
    std::swprintf(number, 32, L"Title %02d", titleNumber);
    return name.empty() ? std::wstring(number) : name + L" " + number;
}

std::wstring TitleSourceBitrate(const DiscTitle& title) {
    if (title.seconds <= 0) return {};
    const double kbps = static_cast<double>(title.Bytes()) * 8.0 / title.seconds / 1000.0;
    return std::to_wstring(kbps < 4e9 ? static_cast<unsigned>(kbps) : 0u);
}

double TitleSecondsAt(const DiscTitle& title, uint64_t bytesRead) {
    const uint64_t total = title.Bytes();
    if (total == 0) return 0;
    return title.seconds * static_cast<double>(bytesRead) / static_cast<double>(total);
}

std::string SubtitlePaletteText(const DiscTitle& title) {
    bool any = false;
    for (uint32_t colour : title.palette) any = any || colour != 0;
    if (!any) return {};
    // Six hexadecimal digits each, by hand: no narrow printf in the programs.
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint32_t colour : title.palette) {
        if (!text.empty()) text += ',';
        for (int shift = 20; shift >= 0; shift -= 4) text += digits[(colour >> shift) & 0xF];
    }
    return text;
}
