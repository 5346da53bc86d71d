#include "NavigationReader.h"

#include <algorithm>

#include "DvdReaderHandles.h"

namespace {

// Events in a row without a sector after which playback counts as stuck
// (a disc whose commands go round without playing anything).
constexpr int kMostEventsWithoutSector = 100000;

// The title's chapter table from its title set's IFO; empty when it cannot
// be read.
std::vector<ChapterStart> ReadChapterStarts(const std::wstring& discRoot, const DiscTitle& title) {
    std::vector<ChapterStart> chapters;
    const DvdReader disc = OpenDvd(discRoot);
    if (!disc || title.titleSet < 1) return chapters;
    const IfoHandle set(ifoOpen(disc.get(), title.titleSet));
    if (!set || !set->vts_ptt_srpt || !set->vts_ptt_srpt->title) return chapters;
    const vts_ptt_srpt_t& table = *set->vts_ptt_srpt;
    if (title.titleInSet < 1 || title.titleInSet > table.nr_of_srpts) return chapters;
    const ttu_t& unit = table.title[title.titleInSet - 1];
    if (!unit.ptt) return chapters;
    for (int i = 0; i < unit.nr_of_ptts; ++i) chapters.push_back({unit.ptt[i].pgcn, unit.ptt[i].pgn});
    return chapters;
}

}  // namespace

int ChapterAtProgram(const std::vector<ChapterStart>& chapters, int chain, int program) {
    int chapter = 0;
    for (size_t i = 0; i < chapters.size(); ++i) {
        if (chapters[i].chain == chain && chapters[i].program <= program) chapter = static_cast<int>(i) + 1;
    }
    return chapter;
}

NavigationReader::NavigationReader(const std::wstring& discRoot, const DiscTitle& title, int angle, int firstChapter,
                                   int lastChapter)
    : titleSet_(title.titleSet), chapters_(ReadChapterStarts(discRoot, title)) {
    const int count = static_cast<int>(chapters_.size());
    if (angle < 1 || firstChapter < 1 || firstChapter > count) return;
    lastChapter_ = lastChapter <= 0 || lastChapter > count ? count : lastChapter;
    if (firstChapter > lastChapter_) return;
    for (const TitleCell& cell : title.cells) {
        if (cell.chapter < firstChapter) continue;
        nextSector_ = cell.firstSector;
        break;
    }
    DvdNav navigator = OpenDvdNav(discRoot);
    if (!navigator || dvdnav_part_play(navigator.get(), title.number, firstChapter) != DVDNAV_STATUS_OK) return;
    // The angle register outlasts the jump: the disc's first-play commands
    // may have set it. The title is playing now, so the angle is its own.
    int32_t current = 0, angles = 0;
    if (dvdnav_get_angle_info(navigator.get(), &current, &angles) != DVDNAV_STATUS_OK) return;
    if (angle > 1 || angles > 1) {
        if (angle > angles || dvdnav_angle_change(navigator.get(), angle) != DVDNAV_STATUS_OK) return;
    }
    navigator_ = std::move(navigator);
}

bool NavigationReader::CellInTitle(int cell) {
    if (domain_ != DVD_DOMAIN_VTSTitle || setPlayed_ != titleSet_) return false;
    // In the title domain the chain and program are given even when the
    // navigator cannot tell which title they belong to (its own lookup
    // takes the first title of the set that plays them, so a title sharing
    // another's chain reads as that one): the title's chapter table tells.
    int32_t title = 0, chain = 0, program = 0;
    dvdnav_current_title_program(navigator_.get(), &title, &chain, &program);
    const int chapter = ChapterAtProgram(chapters_, chain, program);
    if (chapter == 0 || chapter > lastChapter_ || chapter < chapter_) return false;
    const std::pair<int, int> played{chain, cell};
    if (std::find(cellsPlayed_.begin(), cellsPlayed_.end(), played) != cellsPlayed_.end()) return false;
    cellsPlayed_.push_back(played);
    chapter_ = chapter;
    return true;
}

NavigationReader::Event NavigationReader::Next(unsigned char* into) {
    int32_t event = DVDNAV_NOP, length = 0;
    if (dvdnav_get_next_block(navigator_.get(), into, &event, &length) != DVDNAV_STATUS_OK) return Event::Failed;
    switch (event) {
    case DVDNAV_BLOCK_OK:
        return inTitle_ ? Event::Sector : Event::Other;
    case DVDNAV_NAV_PACKET: {
        if (!inTitle_) return Event::Other;
        // Where its unit lies in the title set's VOBs, for a failure's place.
        const dsi_t* dsi = dvdnav_get_current_nav_dsi(navigator_.get());
        if (dsi) nextSector_ = dsi->dsi_gi.nv_pck_lbn;
        return Event::Sector;
    }
    case DVDNAV_VTS_CHANGE: {
        const auto* change = reinterpret_cast<const dvdnav_vts_change_event_t*>(into);
        setPlayed_ = change->new_vtsN;
        domain_ = change->new_domain;
        return Event::Other;
    }
    case DVDNAV_CELL_CHANGE: {
        // The jump put playback at the title's first cell: every cell after
        // it is the title's, until one is not.
        inTitle_ = CellInTitle(reinterpret_cast<const dvdnav_cell_change_event_t*>(into)->cellN);
        return inTitle_ ? Event::Other : Event::Left;
    }
    case DVDNAV_STILL_FRAME:
        dvdnav_still_skip(navigator_.get());
        return Event::Other;
    case DVDNAV_WAIT:
        dvdnav_wait_skip(navigator_.get());
        return Event::Other;
    case DVDNAV_STOP:
        return Event::Left;
    default:
        return Event::Other;
    }
}

NavigationReader::Step NavigationReader::ReadNext(std::vector<unsigned char>& buffer) {
    buffer.clear();
    if (!navigator_ || failed_) {
        failedSector_ = nextSector_;
        return Step::Failed;
    }
    if (ended_) return Step::End;
    buffer.resize(static_cast<size_t>(kBlockSectors) * kDvdSectorBytes);
    size_t sectors = 0;
    int idle = 0;
    while (sectors < kBlockSectors) {
        const Event event = Next(buffer.data() + sectors * kDvdSectorBytes);
        if (event == Event::Sector) {
            ++sectors;
            ++nextSector_;
            idle = 0;
            continue;
        }
        if (event == Event::Left) {
            ended_ = true;
            break;
        }
        if (event == Event::Failed || ++idle >= kMostEventsWithoutSector) {
            failed_ = true;
            break;
        }
    }
    buffer.resize(sectors * kDvdSectorBytes);
    bytesRead_ += buffer.size();
    // What came before an end or a failure is handed over first; the next
    // call tells.
    if (sectors > 0) return Step::Data;
    if (ended_) return Step::End;
    failedSector_ = nextSector_;
    return Step::Failed;
}

DiscTitle TitleChapters(const DiscTitle& title, int firstChapter, int lastChapter) {
    if (firstChapter <= 1 && (lastChapter <= 0 || lastChapter >= title.chapters)) return title;
    DiscTitle cut = title;
    cut.cells.clear();
    cut.seconds = 0;
    for (const TitleCell& cell : title.cells) {
        if (cell.chapter < firstChapter || (lastChapter > 0 && cell.chapter > lastChapter)) continue;
        cut.cells.push_back(cell);
        cut.seconds += cell.seconds;
    }
    // Cells without times of their own: the title's time by their share of its bytes.
    if (cut.seconds <= 0 && title.Bytes() > 0) {
        cut.seconds = title.seconds * static_cast<double>(cut.Bytes()) / static_cast<double>(title.Bytes());
    }
    return cut;
}

std::unique_ptr<BlockSource> OpenTitleSource(const std::wstring& discRoot, const DiscTitle& title, int angle,
                                             int firstChapter, int lastChapter) {
    if (DvdNavLibraryLoaded()) {
        auto navigated = std::make_unique<NavigationReader>(discRoot, title, angle, firstChapter, lastChapter);
        if (navigated->IsOpen()) return navigated;
    }
    // The cells the IFO lists hold the first angle only (and, in an
    // interleaved block, the other angles' units amid its own).
    if (angle != 1 || firstChapter < 1 || firstChapter > title.chapters ||
        (lastChapter > 0 && lastChapter < firstChapter)) {
        return nullptr;
    }
    return std::make_unique<TitleReader>(discRoot, TitleChapters(title, firstChapter, lastChapter));
}
