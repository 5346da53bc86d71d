// The Windows packages, 32-bit and 64-bit: what each zip holds and what its
// programs are, read from the files alone (scripts/test-win32.sh runs the
// 32-bit programs where the machine can).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "FileHash.h"
#include "TestSupport.h"

namespace {

using Bytes = std::string;

uint32_t U32(const Bytes& b, size_t at) {
    if (at + 4 > b.size()) return 0;
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
uint16_t U16(const Bytes& b, size_t at) {
    if (at + 2 > b.size()) return 0;
    uint16_t v;
    std::memcpy(&v, &b[at], 2);
    return v;
}

// The entries of a zip archive's central directory, in their order.
struct ZipEntry {
    std::string name;
    uint16_t method, time, date, extraLength;
    uint32_t packed, size, local;
};
std::vector<ZipEntry> ZipEntries(const Bytes& zip) {
    std::vector<ZipEntry> entries;
    size_t end = zip.size() >= 22 ? zip.size() - 22 : 0;
    while (end > 0 && U32(zip, end) != 0x06054b50) --end;
    if (U32(zip, end) != 0x06054b50) return entries;
    const uint16_t count = U16(zip, end + 10);
    size_t at = U32(zip, end + 16);
    for (uint16_t i = 0; i < count && U32(zip, at) == 0x02014b50; ++i) {
        const uint16_t nameLength = U16(zip, at + 28), extra = U16(zip, at + 30), comment = U16(zip, at + 32);
        entries.push_back({zip.substr(at + 46, nameLength), U16(zip, at + 10), U16(zip, at + 12), U16(zip, at + 14),
                           extra, U32(zip, at + 20), U32(zip, at + 24), U32(zip, at + 42)});
        at += 46 + nameLength + extra + comment;
    }
    return entries;
}

// The files of a zip archive by name, inflated.
std::map<std::string, Bytes> ReadZip(const Bytes& zip) {
    std::map<std::string, Bytes> files;
    for (const ZipEntry& entry : ZipEntries(zip)) {
        const size_t data = entry.local + 30 + U16(zip, entry.local + 26) + U16(zip, entry.local + 28);
        Bytes content(entry.size, '\0');
        if (entry.method == 0) {
            content = zip.substr(data, entry.size);
        } else if (entry.method == 8) {
            z_stream z{};
            inflateInit2(&z, -MAX_WBITS);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(&zip[data]));
            z.avail_in = entry.packed;
            z.next_out = reinterpret_cast<Bytef*>(&content[0]);
            z.avail_out = entry.size;
            inflate(&z, Z_FINISH);
            inflateEnd(&z);
        }
        files[entry.name] = content;
    }
    return files;
}

// Just what the package check needs of a PE file.
struct PeFile {
    bool valid = false;
    uint16_t machine = 0;
    uint16_t magic = 0;
    uint16_t subsystem = 0;
    uint16_t dllCharacteristics = 0;
    std::set<std::string> imports;  // lower case
    std::map<uint32_t, std::vector<std::pair<std::wstring, Bytes>>> resources;  // type -> (name, data)
};

PeFile ReadPe(const Bytes& b) {
    PeFile pe;
    if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z') return pe;
    const size_t nt = U32(b, 0x3C);
    if (U32(b, nt) != 0x00004550) return pe;
    pe.machine = U16(b, nt + 4);
    const uint16_t sections = U16(b, nt + 6);
    const uint16_t optionalSize = U16(b, nt + 20);
    const size_t opt = nt + 24;
    pe.magic = U16(b, opt);
    pe.subsystem = U16(b, opt + 68);
    pe.dllCharacteristics = U16(b, opt + 70);
    const size_t directories = opt + (pe.magic == 0x20b ? 112 : 96);
    const size_t sectionTable = opt + optionalSize;
    auto offsetOf = [&](uint32_t rva) -> size_t {
        for (uint16_t i = 0; i < sections; ++i) {
            const size_t s = sectionTable + i * 40u;
            const uint32_t va = U32(b, s + 12), virtualSize = U32(b, s + 8), raw = U32(b, s + 20);
            const uint32_t rawSize = U32(b, s + 16);
            if (rva >= va && rva < va + std::max(virtualSize, rawSize)) return raw + (rva - va);
        }
        return 0;
    };
    auto cstring = [&](size_t at) {
        std::string s;
        while (at < b.size() && b[at]) s += static_cast<char>(std::tolower(static_cast<unsigned char>(b[at++])));
        return s;
    };

    // Imports: one descriptor of 20 bytes per DLL.
    if (const uint32_t importRva = U32(b, directories + 8)) {
        for (size_t d = offsetOf(importRva); d && U32(b, d + 12) != 0; d += 20) {
            pe.imports.insert(cstring(offsetOf(U32(b, d + 12))));
        }
    }

    // Resources: type, then name, then language.
    if (const uint32_t resourceRva = U32(b, directories + 16)) {
        const size_t root = offsetOf(resourceRva);
        auto entries = [&](size_t dir) {
            std::vector<std::pair<uint32_t, uint32_t>> list;
            const int count = U16(b, dir + 12) + U16(b, dir + 14);
            for (int i = 0; i < count; ++i) list.emplace_back(U32(b, dir + 16 + i * 8u), U32(b, dir + 20 + i * 8u));
            return list;
        };
        for (auto type : entries(root)) {
            if (type.first & 0x80000000) continue;  // a named type: none of ours
            for (auto name : entries(root + (type.second & 0x7FFFFFFF))) {
                std::wstring label;
                if (name.first & 0x80000000) {
                    const size_t s = root + (name.first & 0x7FFFFFFF);
                    for (uint16_t c = 0; c < U16(b, s); ++c) label += static_cast<wchar_t>(U16(b, s + 2 + c * 2u));
                } else {
                    label = L"#" + std::to_wstring(name.first);
                }
                for (auto language : entries(root + (name.second & 0x7FFFFFFF))) {
                    const size_t entry = root + language.second;
                    const size_t data = offsetOf(U32(b, entry));
                    pe.resources[type.first].emplace_back(label, b.substr(data, U32(b, entry + 4)));
                }
            }
        }
    }
    pe.valid = true;
    return pe;
}

// DLLs every Windows installation has.
const std::set<std::string> kWindowsDlls = {
    "advapi32.dll", "avicap32.dll", "avifil32.dll", "bcrypt.dll",   "comctl32.dll", "comdlg32.dll",
    "crypt32.dll",  "d3d11.dll",    "dxgi.dll",     "gdi32.dll",    "imm32.dll",    "kernel32.dll",
    "msacm32.dll",  "msvcrt.dll",   "ncrypt.dll",   "ole32.dll",    "oleaut32.dll", "psapi.dll",
    "secur32.dll",  "setupapi.dll", "shell32.dll",  "shlwapi.dll",  "user32.dll",   "uuid.dll",
    "uxtheme.dll",  "version.dll",  "winmm.dll",    "ws2_32.dll",   "wsock32.dll",  "winspool.drv",
    "mfplat.dll",   "mf.dll",       "mfuuid.dll",   "strmiids.dll", "vfw32.dll",    "opengl32.dll"};

// One of the two packages: its zip, read once for all the checks, and
// what its programs must be.
struct Package {
    const char* build;
    uint16_t machine;
    uint16_t magic;
    size_t zipLimit;
    size_t converterLimit;
};

std::wstring ZipPath(const Package& p) {
    return WinePath(std::string(KORVANE_SOURCE_DIR) + "/dist/korvane-" KORVANE_VERSION "-" + p.build + ".zip");
}

class PackageTest : public ::testing::TestWithParam<Package> {
protected:
    static const std::map<std::string, Bytes>& Files() {
        static std::map<std::string, std::map<std::string, Bytes>> zips;
        auto it = zips.find(GetParam().build);
        if (it == zips.end()) it = zips.emplace(GetParam().build, ReadZip(ReadBytes(ZipPath(GetParam())))).first;
        return it->second;
    }
    static const Bytes& File(const std::string& name) {
        static const Bytes none;
        auto it = Files().find("korvane-" KORVANE_VERSION "/" + name);
        return it == Files().end() ? none : it->second;
    }
};

// The pinned source packages (package, version) the converter is built from.
std::vector<std::pair<std::string, std::string>> PinnedSources() {
    std::vector<std::pair<std::string, std::string>> pins;
    std::istringstream lines(ReadBytes(WinePath(std::string(KORVANE_SOURCE_DIR) + "/converter/sources.txt")));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string package, version;
        if (fields >> package >> version) pins.emplace_back(package, version);
    }
    return pins;
}

TEST_P(PackageTest, HoldsTheProgramsAndTheirPapers) {
    ASSERT_FALSE(Files().empty()) << "make the package first: scripts/package.sh";
    for (const char* name :
         {"korvane.exe", "korvane-cli.exe", "ffmpeg.exe", "ffplay.exe", "libdvdread-8.dll", "libdvdnav-4.dll", "README.txt", "LICENSE.txt",
          "FFMPEG.txt", "FFMPEG-LICENSE.txt", "X264-LICENSE.txt", "X265-LICENSE.txt", "LAME-LICENSE.txt",
          "LIBDVDREAD-LICENSE.txt", "LIBDVDNAV-LICENSE.txt"}) {
        EXPECT_FALSE(File(name).empty()) << name;
    }
    EXPECT_NE(File("README.txt").find("\r\n"), std::string::npos) << "Windows line ends";
    // The converter's licences: the build is GPL version 3; x264 and x265
    // are GPL 2 or later, LAME LGPL 2 or later.
    EXPECT_NE(File("FFMPEG-LICENSE.txt").find("GNU GENERAL PUBLIC LICENSE\r\n                       Version 3"),
              std::string::npos);
    for (const char* name : {"X264-LICENSE.txt", "X265-LICENSE.txt"}) {
        EXPECT_NE(File(name).find("GNU GENERAL PUBLIC LICENSE\r\n\t\t       Version 2"), std::string::npos) << name;
    }
    EXPECT_NE(File("LAME-LICENSE.txt").find("GNU LIBRARY GENERAL PUBLIC LICENSE"), std::string::npos);
    // Where the converter's exact sources come from, with the written offer.
    const Bytes& about = File("FFMPEG.txt");
    const auto pins = PinnedSources();
    ASSERT_EQ(pins.size(), 4u);
    for (const auto& pin : pins) {
        EXPECT_NE(about.find("apt-get source " + pin.first + "=" + pin.second), std::string::npos) << pin.first;
        EXPECT_NE(about.find("snapshot.debian.org/package/" + pin.first + "/"), std::string::npos) << pin.first;
    }
    EXPECT_NE(about.find("Written offer"), std::string::npos);
    EXPECT_NE(about.find("--enable-gpl --enable-version3"), std::string::npos);
    EXPECT_NE(about.find("Modified:"), std::string::npos);
    EXPECT_NE(about.find("patches\\ffmpeg"), std::string::npos);
    // The disc libraries' licence, GPL 2 or later, where their source is,
    // and that our build changes them, with the changes beside; FFmpeg's
    // changes beside it too.
    const struct {
        const char* licence;
        const char* source;
        const char* patches;
        const char* folder;  // of the build's patches in the source tree
    } libraries[] = {{"LIBDVDREAD-LICENSE.txt", "libdvdread 6.1.3-1", "libdvdread", "/cmake/patches/libdvdread"},
                     {"LIBDVDNAV-LICENSE.txt", "libdvdnav 6.1.1-1", "libdvdnav", "/cmake/patches/libdvdnav"},
                     {"", "", "ffmpeg", "/converter/patches/ffmpeg"}};
    for (const auto& library : libraries) {
        SCOPED_TRACE(library.patches);
        if (*library.licence) {
            const Bytes& licence = File(library.licence);
            EXPECT_NE(licence.find("GNU GENERAL PUBLIC LICENSE"), std::string::npos);
            EXPECT_NE(licence.find("Version 2, June 1991"), std::string::npos);
            EXPECT_NE(licence.find(library.source), std::string::npos) << "where the source is";
            EXPECT_NE(licence.find("Modified:"), std::string::npos);
            EXPECT_NE(licence.find(std::string("patches\\") + library.patches), std::string::npos);
        }
        // The package's patches are the build's, every one of them.
        const std::wstring folder = WinePath(std::string(KORVANE_SOURCE_DIR) + library.folder) + L"\\";
        WIN32_FIND_DATAW entry;
        FindHandle search(::FindFirstFileW((folder + L"*.patch").c_str(), &entry));
        ASSERT_TRUE(search);
        do {
            const std::string name = ToUtf8(entry.cFileName);
            EXPECT_EQ(File(std::string("patches/") + library.patches + "/" + name), ReadBytes(folder + entry.cFileName))
                << name;
        } while (::FindNextFileW(search.Get(), &entry));
    }
}

TEST_P(PackageTest, ZipIsSmallAndItsDigestBesideIt) {
    const Bytes zip = ReadBytes(ZipPath(GetParam()));
    ASSERT_FALSE(zip.empty());
    EXPECT_LT(zip.size(), GetParam().zipLimit);
    // "<digest>  <zip name>" as sha256sum writes it.
    Sha256Digest digest{};
    uint64_t size = 0;
    ASSERT_TRUE(HashFile(ZipPath(GetParam()), digest, size));
    std::string hex;
    for (uint8_t byte : digest) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    const std::string name = std::string("korvane-" KORVANE_VERSION "-") + GetParam().build + ".zip";
    EXPECT_EQ(ReadBytes(ZipPath(GetParam()) + L".sha256"), hex + "  " + name + "\n");
}

// The same files make the same zip (scripts/package.sh): the files in name
// order, all of one time, without folder entries or extra fields (owners,
// Unix times), so that nothing of the machine or the moment of packing gets
// in. scripts/check-reproducible.sh makes the zips twice and compares.
TEST_P(PackageTest, ZipHoldsItsFilesInNameOrderAllOfOneTime) {
    const std::vector<ZipEntry> entries = ZipEntries(ReadBytes(ZipPath(GetParam())));
    ASSERT_FALSE(entries.empty());
    std::vector<std::string> names;
    std::set<std::pair<uint16_t, uint16_t>> times;
    for (const ZipEntry& entry : entries) {
        SCOPED_TRACE(entry.name);
        names.push_back(entry.name);
        times.insert({entry.date, entry.time});
        EXPECT_NE(entry.name.back(), '/') << "a folder entry";
        EXPECT_EQ(entry.extraLength, 0u);
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(times.size(), 1u);
}

TEST_P(PackageTest, ProgramsAreOfTheirBuildNeedOnlyWindowsAndKeepAslrAndDep) {
    struct Case {
        const char* name;
        uint16_t subsystem;
        bool ours;            // Korvane's programs: their resources are checked elsewhere
        const char* besides;  // the one DLL of the package it may import, if any
    };
    const Case cases[] = {{"korvane.exe", IMAGE_SUBSYSTEM_WINDOWS_GUI, true, "libdvdread-8.dll"},
                          {"korvane-cli.exe", IMAGE_SUBSYSTEM_WINDOWS_CUI, true, "libdvdread-8.dll"},
                          {"ffplay.exe", IMAGE_SUBSYSTEM_WINDOWS_GUI, true, "libdvdread-8.dll"},
                          {"ffmpeg.exe", IMAGE_SUBSYSTEM_WINDOWS_CUI, false, nullptr},
                          {"libdvdread-8.dll", IMAGE_SUBSYSTEM_WINDOWS_CUI, false, nullptr},
                          {"libdvdnav-4.dll", IMAGE_SUBSYSTEM_WINDOWS_CUI, false, "libdvdread-8.dll"}};
    const bool wide = GetParam().magic == 0x20b;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PeFile pe = ReadPe(File(c.name));
        ASSERT_TRUE(pe.valid);
        EXPECT_EQ(pe.machine, GetParam().machine);
        EXPECT_EQ(pe.magic, GetParam().magic);
        EXPECT_EQ(pe.subsystem, c.subsystem);
        EXPECT_FALSE(pe.imports.empty());
        // Besides Windows' own DLLs, only the disc reader delivered beside
        // them (the navigator imports it; our programs load both by path);
        // the converter is linked statically.
        for (const std::string& dll : pe.imports) {
            EXPECT_TRUE(kWindowsDlls.count(dll) || (c.besides && dll == c.besides)) << dll;
        }
        // ASLR and DEP for all we build, the converter and the disc
        // libraries included; high-entropy ASLR for our programs and the
        // converter on 64-bit.
        const bool library = std::string(c.name).find("libdvd") == 0;
        if (c.ours || library || std::string(c.name) == "ffmpeg.exe") {
            EXPECT_TRUE(pe.dllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE) << "ASLR";
            EXPECT_TRUE(pe.dllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT) << "DEP";
        }
        if (c.ours || std::string(c.name) == "ffmpeg.exe") {
            EXPECT_EQ((pe.dllCharacteristics & IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA) != 0, wide)
                << "high-entropy ASLR on 64-bit";
        }
        if (c.ours) {
            EXPECT_EQ(pe.resources.count(16), 0u) << "no version information";
        }
    }
}

// Korvane's own programs stay small (the release is built for size, with
// unused code dropped and no symbols), and so does the converter, built
// with only the parts Korvane uses; the window, which holds the conversion
// engine, the queue and the files that keep a title whole, and the command
// line stay under half a megabyte. The player links FFmpeg's libraries
// with only the decoders and demuxers it plays with (about 3.3 MB); the
// converter's encoders, x264 among them, would take it past its limit.
TEST_P(PackageTest, ProgramsStayWithinTheirSizeLimits) {
    const struct {
        const char* name;
        size_t limit;
    } cases[] = {{"korvane.exe", 500000},
                 {"korvane-cli.exe", 500000},
                 {"ffplay.exe", 4000000},
                 {"ffmpeg.exe", GetParam().converterLimit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t size = File(c.name).size();
        ASSERT_GT(size, 0u);
        EXPECT_LT(size, c.limit);
    }
}

TEST_P(PackageTest, OurProgramsCarryTheManifestAndIcon) {
    for (const char* name : {"korvane.exe", "korvane-cli.exe", "ffplay.exe"}) {
        SCOPED_TRACE(name);
        const PeFile pe = ReadPe(File(name));
        ASSERT_TRUE(pe.valid);
        ASSERT_EQ(pe.resources.count(24), 1u);
        const Bytes& manifest = pe.resources.at(24).front().second;
        EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
        EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
        EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
        EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos);
        // System DPI awareness, which the layout and the player assume.
        EXPECT_NE(manifest.find("WindowsSettings\">true</dpiAware>"), std::string::npos);

        // The icon group MAINICON: a 32x32 and a 16x16 image of 32 bits.
        ASSERT_EQ(pe.resources.count(14), 1u);
        const auto& group = pe.resources.at(14).front();
        EXPECT_EQ(group.first, L"MAINICON");
        const Bytes& g = group.second;
        ASSERT_EQ(U16(g, 4), 2u);
        std::set<std::pair<int, int>> images;
        for (int i = 0; i < 2; ++i) {
            const size_t e = 6 + i * 14u;
            images.insert({static_cast<unsigned char>(g[e]), U16(g, e + 6)});
        }
        EXPECT_EQ(images, (std::set<std::pair<int, int>>{{32, 32}, {16, 32}}));
    }
}

TEST_P(PackageTest, FingerprintsInKorvaneMatchTheToolsBesideIt) {
    for (const char* name : {"korvane.exe", "korvane-cli.exe"}) {
        SCOPED_TRACE(name);
        const Bytes& program = File(name);
        const size_t marker = program.find("KVTOOLFP");
        ASSERT_NE(marker, std::string::npos);
        const Bytes expected = program.substr(marker + 8, 8);
        const size_t places[] = {1124, 1134, 1144, 1154};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(expected[i], File("ffmpeg.exe").at(places[i])) << "converter place " << i;
            EXPECT_EQ(expected[4 + i], File("ffplay.exe").at(places[i])) << "player place " << i;
        }
    }
}

// Each zip under 12 MB, each converter under 12 MB (a build of FFmpeg with
// all its parts and libraries is four times that).
INSTANTIATE_TEST_SUITE_P(Zips, PackageTest,
                         ::testing::Values(Package{"win32", IMAGE_FILE_MACHINE_I386, 0x10b, 12000000, 12000000},
                                           Package{"win64", IMAGE_FILE_MACHINE_AMD64, 0x20b, 12000000, 12000000}),
                         [](const ::testing::TestParamInfo<Package>& info) { return std::string(info.param.build); });

}  // namespace
