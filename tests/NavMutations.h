// Damaged navigation of a disc, made the same way from a seed and a case
// number wherever it is made: by the fuzz tool under Wine and by the
// native sanitizer driver. Plain C++, no Windows.
//
// A case changes a few places of an undamaged disc: the navigation packs
// of its title VOBs (the PCI and DSI lengths and substream bytes, the
// unit's own sector, its end, the next and previous units, the
// interleaved units' and angles' pointers, random bytes and bit flips),
// its program commands (First Play's and each title chain's: links and
// jumps to chains, programs, cells, parts and titles that may not be
// there, calls and jumps out of the title, random commands) and the
// chains' links and command counts; or both. The IFO's changes go to its
// BUP alike, as a bad copy has them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IfoMutations.h"

namespace nav_mutations {

using ifo_mutations::DiscFile;
using ifo_mutations::PutBigEndian;
using ifo_mutations::Random;

// Bytes written at an offset of one of the disc's files.
struct Change {
    std::string file;  // "VTS_01_1.VOB", "VIDEO_TS.IFO" (its BUP too)
    size_t offset = 0;
    std::string bytes;
};

// A navigation pack of the title VOBs: its file, the byte offset of its
// sector there, and its sector in the title set's VOBs.
struct NavPack {
    std::string file;
    size_t offset = 0;
    uint32_t sector = 0;
};

// A program command of a chain (8 bytes) in an IFO.
struct CommandSite {
    std::string file;
    size_t offset = 0;
};

// A place of a chain's header worth changing: a field and its width.
struct FieldSite {
    std::string file;
    size_t offset = 0;
    int width = 1;
};

// What a disc offers to damage.
struct DiscPlan {
    std::vector<NavPack> packs;
    std::vector<CommandSite> commands;
    std::vector<FieldSite> fields;
};

inline uint32_t BigEndian(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | (at + i < bytes.size() ? static_cast<unsigned char>(bytes[at + i]) : 0);
    }
    return value;
}

// The navigation packs of title VOB bytes (one file of the set, whose first
// sector is firstSector of the set's VOBs): each sector that begins with a
// pack header and a system header, then the PCI packet.
inline void AddNavPacks(const std::string& name, const std::string& bytes, uint32_t firstSector,
                        std::vector<NavPack>& packs) {
    for (size_t at = 0; at + 2048 <= bytes.size(); at += 2048) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
        if (p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xBA && p[14] == 0 && p[15] == 0 && p[16] == 1 &&
            p[17] == 0xBB && p[38] == 0 && p[39] == 0 && p[40] == 1 && p[41] == 0xBF) {
            packs.push_back({name, at, firstSector + static_cast<uint32_t>(at / 2048)});
        }
    }
}

// The command tables and chain links of an IFO's program chains at the
// given byte offsets.
inline void AddChain(const DiscFile& ifo, size_t chain, DiscPlan& plan) {
    const std::string& b = ifo.bytes;
    if (chain + 0xEC > b.size()) return;
    for (size_t field : {size_t{0x9C}, size_t{0x9E}, size_t{0xA0}}) plan.fields.push_back({ifo.name, chain + field, 2});
    plan.fields.push_back({ifo.name, chain + 0xA2, 1});  // still time
    plan.fields.push_back({ifo.name, chain + 0xA3, 1});  // playback mode
    const uint32_t table = BigEndian(b, chain + 0xE4, 2);
    if (table != 0 && chain + table + 8 <= b.size()) {
        const size_t at = chain + table;
        for (size_t count = 0; count < 6; count += 2) plan.fields.push_back({ifo.name, at + count, 2});
        const uint32_t commands = BigEndian(b, at, 2) + BigEndian(b, at + 2, 2) + BigEndian(b, at + 4, 2);
        for (uint32_t i = 0; i < commands && i < 128 && at + 8 + 8 * (i + 1) <= b.size(); ++i) {
            plan.commands.push_back({ifo.name, at + 8 + 8 * i});
        }
    }
    // Each cell's command number and block bits.
    const uint32_t cells = static_cast<unsigned char>(b[chain + 3]);
    const uint32_t playback = BigEndian(b, chain + 0xE8, 2);
    for (uint32_t i = 0; playback != 0 && i < cells && chain + playback + 24 * (i + 1) <= b.size(); ++i) {
        plan.fields.push_back({ifo.name, chain + playback + 24 * i, 1});
        plan.fields.push_back({ifo.name, chain + playback + 24 * i + 3, 1});
    }
}

// What to damage on a disc of these IFOs and title VOBs (VTS_nn_m.VOB,
// m >= 1, given in order for each title set).
inline DiscPlan PlanOf(const std::vector<DiscFile>& ifos, const std::vector<DiscFile>& vobs) {
    DiscPlan plan;
    uint32_t sector = 0;
    std::string set;
    for (const DiscFile& vob : vobs) {
        if (vob.name.substr(0, 6) != set) sector = 0;
        set = vob.name.substr(0, 6);
        AddNavPacks(vob.name, vob.bytes, sector, plan.packs);
        sector += static_cast<uint32_t>(vob.bytes.size() / 2048);
    }
    for (const DiscFile& ifo : ifos) {
        if (ifo.name == "VIDEO_TS.IFO") {
            AddChain(ifo, BigEndian(ifo.bytes, 0x84, 4), plan);  // First Play
            continue;
        }
        const size_t table = size_t{BigEndian(ifo.bytes, 0xCC, 4)} * 2048;
        const uint32_t chains = BigEndian(ifo.bytes, table, 2);
        for (uint32_t i = 0; i < chains && i < 64; ++i) {
            AddChain(ifo, table + BigEndian(ifo.bytes, table + 8 + 8 * i + 4, 4), plan);
        }
    }
    return plan;
}

inline std::string Bytes(uint64_t value, int width) {
    std::string bytes(static_cast<size_t>(width), '\0');
    PutBigEndian(bytes, 0, value, width);
    return bytes;
}

// A 32-bit value for a pointer or sector field of a navigation pack.
inline uint32_t PackValue(Random& random, uint32_t sector) {
    static const uint32_t values[] = {0,          1,          2,          0x3FFFFFFF, 0x7FFFFFFF, 0x80000000,
                                      0x80000001, 0xBFFFFFFF, 0xFFFFFFFF, 0x00010000, 0x00FFFFFF};
    switch (random.Below(4)) {
    case 0: return sector;                          // the pack's own sector
    case 1: return 0x80000000u | random.Below(64);  // back a little
    case 2: return random.Below(4096);              // a small offset
    default: return values[random.Below(sizeof values / sizeof values[0])];
    }
}

// One damage to a navigation pack.
inline Change DamagePack(const NavPack& pack, Random& random, std::string& description) {
    // Pack offsets: PCI packet length, PCI substream, PCI's sector, the
    // unit's times, the non-seamless angles' pointers; DSI packet length
    // and substream, its sector, the unit's end, the interleaved unit's
    // category, end, next unit and size, the seamless angles' pointers, the
    // next and previous units.
    struct Field {
        size_t offset;
        int width;
        const char* name;
    };
    static const Field fields[] = {
        {0x2A, 2, "pci-length"},  {0x2C, 1, "pci-sub"},         {0x2D, 4, "pci-sector"},     {0x39, 4, "start-time"},
        {0x3D, 4, "end-time"},    {0x69, 4, "nsml-angle"},      {0x404, 2, "dsi-length"},    {0x406, 1, "dsi-sub"},
        {0x40B, 4, "dsi-sector"}, {0x40F, 4, "unit-end"},       {0x427, 2, "ilvu-category"}, {0x429, 4, "ilvu-end"},
        {0x42D, 4, "next-ilvu"},  {0x431, 2, "next-ilvu-size"}, {0x4BB, 4, "angle-1"},       {0x4C1, 4, "angle-2"},
        {0x541, 4, "next-unit"},  {0x545, 4, "prev-unit"},
    };
    Change change;
    change.file = pack.file;
    switch (random.Below(5)) {
    case 0: {  // random bytes within the pack
        const size_t at = random.Below(2048);
        const size_t length = 1 + random.Below(16);
        for (size_t i = at; i < at + length && i < 2048; ++i) change.bytes += static_cast<char>(random.Below(256));
        change.offset = pack.offset + at;
        description += " pack@" + std::to_string(pack.sector) + "+" + std::to_string(at) + "=random";
        return change;
    }
    default: {
        const Field& field = fields[random.Below(sizeof fields / sizeof fields[0])];
        uint32_t value;
        if (field.width == 4) {
            value = PackValue(random, pack.sector);
        } else if (field.width == 2) {
            static const uint32_t shorts[] = {0, 1, 0x3D3, 0x3D4, 0x3FA, 0x7FF, 0x800, 0xFF03, 0xFFFF};
            value = random.Below(3) ? shorts[random.Below(sizeof shorts / sizeof shorts[0])] : random.Below(0x10000);
        } else {
            static const uint32_t bytes[] = {0x00, 0x01, 0x02, 0xBF, 0xFF};
            value = bytes[random.Below(sizeof bytes / sizeof bytes[0])];
        }
        change.offset = pack.offset + field.offset;
        change.bytes = Bytes(value, field.width);
        description += " pack@" + std::to_string(pack.sector) + " " + field.name + "=" + std::to_string(value);
        return change;
    }
    }
}

// A program command a damaged or crafted disc may hold.
inline std::string Command(Random& random, std::string& what) {
    auto small = [&random] { return random.Below(4) ? random.Below(6) : random.Below(0x10000); };
    std::string command(8, '\0');
    switch (random.Below(8)) {
    case 0: {  // link by sub-instruction: top/next/prev cell, program, chain, tail, resume
        const uint32_t op = random.Below(17);
        command[0] = 0x20, command[1] = 0x01, command[6] = static_cast<char>(random.Below(2) << 2);
        command[7] = static_cast<char>(op);
        what = "link-sub " + std::to_string(op);
        break;
    }
    case 1:  // LinkPGCN
        command[0] = 0x20, command[1] = 0x04;
        PutBigEndian(command, 6, small() & 0x7FFF, 2);
        what = "LinkPGCN";
        break;
    case 2:  // LinkPTTN, LinkPGN, LinkCN
        command[0] = 0x20, command[1] = static_cast<char>(5 + random.Below(3));
        PutBigEndian(command, 6, small() & 0x3FF, 2);
        what = "link " + std::to_string(static_cast<int>(command[1]));
        break;
    case 3: {  // Exit, JumpTT, JumpVTS_TT, JumpVTS_PTT
        static const char ops[] = {1, 2, 3, 5};
        command[0] = 0x30, command[1] = ops[random.Below(4)];
        command[5] = static_cast<char>(small());
        command[3] = static_cast<char>(small());
        what = "jump " + std::to_string(static_cast<int>(command[1]));
        break;
    }
    case 4:  // JumpSS and CallSS to First Play, a menu or a chain
        command[0] = 0x30, command[1] = static_cast<char>(random.Below(2) ? 6 : 8);
        command[5] = static_cast<char>(random.Below(256));
        command[4] = static_cast<char>(small());
        command[3] = static_cast<char>(small());
        what = "jump-ss " + std::to_string(static_cast<int>(command[1]));
        break;
    case 5:  // set and link, compare and link
        command[0] = static_cast<char>(0x60 + 0x20 * random.Below(4));
        for (size_t i = 1; i < 8; ++i) command[i] = static_cast<char>(random.Below(256));
        what = "set-link";
        break;
    case 6:  // goto another line
        command[0] = 0x00, command[1] = 0x01, command[7] = static_cast<char>(random.Below(4));
        what = "goto";
        break;
    default:
        for (char& byte : command) byte = static_cast<char>(random.Below(256));
        what = "random";
        break;
    }
    return command;
}

// The changes of a case of a seed other than 0.
inline std::vector<Change> MutatedCase(const DiscPlan& plan, uint64_t seed, uint32_t index, std::string& description) {
    Random random(seed * 0x100000001B3ull + index + 0x5EED);
    std::vector<Change> changes;
    const uint32_t kind = random.Below(3);  // 0 packs, 1 commands, 2 both
    if (kind != 1 && !plan.packs.empty()) {
        description += "packs:";
        const int count = 1 + static_cast<int>(random.Below(3));
        for (int n = 0; n < count; ++n) {
            changes.push_back(DamagePack(plan.packs[random.Below(plan.packs.size())], random, description));
        }
    }
    if (kind != 0 && (!plan.commands.empty() || !plan.fields.empty())) {
        description += " commands:";
        const int count = 1 + static_cast<int>(random.Below(2));
        for (int n = 0; n < count; ++n) {
            if (!plan.commands.empty() && (plan.fields.empty() || random.Below(4) != 0)) {
                const CommandSite& site = plan.commands[random.Below(plan.commands.size())];
                std::string what;
                changes.push_back({site.file, site.offset, Command(random, what)});
                description += " " + site.file + "@" + std::to_string(site.offset) + "=" + what;
            } else {
                const FieldSite& site = plan.fields[random.Below(plan.fields.size())];
                const uint32_t value = random.Below(2) ? random.Below(4) : random.Below(1u << (8 * site.width));
                changes.push_back({site.file, site.offset, Bytes(value, site.width)});
                description += " " + site.file + "@" + std::to_string(site.offset) + "=" + std::to_string(value);
            }
        }
    }
    return changes;
}

}  // namespace nav_mutations
