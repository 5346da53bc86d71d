#include "NavigationReader.h"

#include <algorithm>

#include "DvdReaderHandles.h"

namespace {

// Events in a row without a sector after which playback counts as stuck
// (a disc whose commands go round without playing anything).
constexpr int kMostEventsWithoutSector = 100000;

// What the title set's IFO says of a title: its chapter table (empty when
// it cannot be read) and where the cells of the chains it plays lie.
struct TitlePlan {
    std::vector<ChapterStart> chapters;
    std::vector<CellPlace> cells;
};

TitlePlan ReadTitlePlan(const std::wstring& discRoot, const DiscTitle& title) {
    TitlePlan plan;
    const DvdReader disc = OpenDvd(discRoot);
    if (!disc || title.titleSet < 1) return plan;
    const IfoHandle set(ifoOpen(disc.get(), title.titleSet));
    if (!set || !set->vts_ptt_srpt || !set->vts_ptt_srpt->title) return plan;
    const vts_ptt_srpt_t& table = *set->vts_ptt_srpt;
    if (title.titleInSet < 1 || title.titleInSet > table.nr_of_srpts) return plan;
    const ttu_t& unit = table.title[title.titleInSet - 1];
    if (!unit.ptt) return plan;
    for (int i = 0; i < unit.nr_of_ptts; ++i) plan.chapters.push_back({unit.ptt[i].pgcn, unit.ptt[i].pgn});
    const pgcit_t* chains = set->vts_pgcit;
    for (const ChapterStart& start : plan.chapters) {
        if (!chains || !chains->pgci_srp || start.chain < 1 || start.chain > chains->nr_of_pgci_srp) continue;
        const bool known = std::any_of(plan.cells.begin(), plan.cells.end(),
                                       [&](const CellPlace& place) { return place.chain == start.chain; });
        const pgc_t* chain = chains->pgci_srp[start.chain - 1].pgc;
        if (known || !chain || !chain->cell_playback) continue;
        for (int c = 0; c < chain->nr_of_cells; ++c) {
            const cell_playback_t& cell = chain->cell_playback[c];
            plan.cells.push_back(
                {start.chain, c + 1, cell.first_sector, cell.last_vobu_start_sector, cell.last_sector});
        }
        // An angle block's cells are played under its first cell whatever
        // the angle: each ends with the last unit of any of its angles.
        for (int c = 0; c < chain->nr_of_cells; ++c) {
            if (chain->cell_playback[c].block_type != BLOCK_TYPE_ANGLE_BLOCK) continue;
            int first = c, last = c;
            while (first > 0 && chain->cell_playback[first].block_mode != BLOCK_MODE_FIRST_CELL &&
                   chain->cell_playback[first - 1].block_type == BLOCK_TYPE_ANGLE_BLOCK) {
                --first;
            }
            while (last + 1 < chain->nr_of_cells && chain->cell_playback[last].block_mode != BLOCK_MODE_LAST_CELL &&
                   chain->cell_playback[last + 1].block_type == BLOCK_TYPE_ANGLE_BLOCK) {
                ++last;
            }
            CellPlace& place = plan.cells[plan.cells.size() - chain->nr_of_cells + c];
            place.firstSector = chain->cell_playback[first].first_sector;
            for (int b = first; b <= last; ++b) {
                place.lastUnit = std::min(place.lastUnit, chain->cell_playback[b].last_vobu_start_sector);
                place.lastSector = std::max(place.lastSector, chain->cell_playback[b].last_sector);
            }
        }
    }
    return plan;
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
    : titleSet_(title.titleSet) {
    TitlePlan plan = ReadTitlePlan(discRoot, title);
    chapters_ = std::move(plan.chapters);
    cellPlaces_ = std::move(plan.cells);
    const int count = static_cast<int>(chapters_.size());
    if (angle < 1 || firstChapter < 1 || firstChapter > count) return;
    lastChapter_ = lastChapter <= 0 || lastChapter > count ? count : lastChapter;
    if (firstChapter > lastChapter_) return;
    bool first = true;
    for (const TitleCell& cell : title.cells) {
        if (cell.chapter < firstChapter || cell.chapter > lastChapter_) continue;
        if (first) nextSector_ = cell.firstSector;
        first = false;
        mostSectors_ += cell.Sectors();
    }
    DvdNav navigator = OpenDvdNav(discRoot);
    // Each unit is read ahead in one read of the disc (our patch to the
    // cache) instead of one read per sector.
    if (navigator) dvdnav_set_readahead_flag(navigator.get(), 1);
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
    playingChain_ = chain;
    playingCell_ = cell;
    return true;
}

bool NavigationReader::UnitInCell(uint32_t unit) const {
    for (const CellPlace& place : cellPlaces_) {
        if (place.chain == playingChain_ && place.cell == playingCell_) {
            return unit >= place.firstSector && unit <= place.lastSector;
        }
    }
    return true;
}

bool NavigationReader::CellPlayedWhole() const {
    for (const CellPlace& place : cellPlaces_) {
        if (place.chain != playingChain_ || place.cell != playingCell_) continue;
        // A cell with a broken table entry tells nothing.
        if (place.lastUnit < place.firstSector || place.lastUnit > place.lastSector) return true;
        return unitSeen_ && lastUnit_ >= place.lastUnit;
    }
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
        // Where its unit lies in the title set's VOBs, for a failure's
        // place. Each unit of a cell lies after the one before it.
        const dsi_t* dsi = dvdnav_get_current_nav_dsi(navigator_.get());
        if (dsi) {
            const uint32_t unit = dsi->dsi_gi.nv_pck_lbn;
            if (unitSeen_ && unit <= lastUnit_) return Event::Failed;
            if (!UnitInCell(unit)) return Event::Failed;
            unitSeen_ = true;
            lastUnit_ = unit;
            nextSector_ = unit;
        }
        return Event::Sector;
    }
    case DVDNAV_VTS_CHANGE: {
        const auto* change = reinterpret_cast<const dvdnav_vts_change_event_t*>(into);
        setPlayed_ = change->new_vtsN;
        domain_ = change->new_domain;
        return Event::Other;
    }
    case DVDNAV_CELL_CHANGE: {
        // The cell handed out until now ends here: all of it, or the
        // navigation skipped the rest (a damaged unit ends its cell).
        if (inTitle_ && !CellPlayedWhole()) return Event::Failed;
        // The jump put playback at the title's first cell: every cell after
        // it is the title's, until one is not.
        inTitle_ = CellInTitle(reinterpret_cast<const dvdnav_cell_change_event_t*>(into)->cellN);
        unitSeen_ = false;
        return inTitle_ ? Event::Other : Event::Left;
    }
    case DVDNAV_STILL_FRAME:
        dvdnav_still_skip(navigator_.get());
        return Event::Other;
    case DVDNAV_WAIT:
        dvdnav_wait_skip(navigator_.get());
        return Event::Other;
    case DVDNAV_STOP: return inTitle_ && !CellPlayedWhole() ? Event::Failed : Event::Left;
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
            // Never more than the chosen chapters' cells hold, however the
            // navigation goes.
            if (++sectorsOut_ > mostSectors_) {
                failed_ = true;
                break;
            }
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
    // call tells. A title of which nothing played was not read.
    if (sectors > 0) return Step::Data;
    if (ended_ && sectorsOut_ > 0) return Step::End;
    failed_ = true;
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
