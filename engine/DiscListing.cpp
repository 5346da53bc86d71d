#include "DiscListing.h"

#include <cstring>

#include "Files.h"
#include "Handle.h"
#include "Text.h"

namespace {

// The VOB files of the folder larger than 524,287 bytes, in the order the
// search returns them. Every attribute matches: hidden and system clips are
// listed, and a folder named like a clip is skipped.
void FindClips(const std::wstring& videoFolder, std::vector<ListItem>& items) {
    WIN32_FIND_DATAW entry;
    FindHandle search(::FindFirstFileW((videoFolder + L"\\*.VOB").c_str(), &entry));
    if (!search) return;
    do {
        const uint64_t size = (uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || size <= 0x7FFFF) continue;
        items.push_back(ClipItem{videoFolder + L"\\" + entry.cFileName, size});
    } while (::FindNextFileW(search.Get(), &entry));
}

// The volume name an image's ISO 9660 descriptor gives (DVD images carry
// one beside their UDF file system): 32 characters at byte 0x8028, padded
// with blanks. Empty when there is none.
std::wstring ImageVolumeName(const std::wstring& path) {
    OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    // The primary volume descriptor: type 1, "CD001", ... the name at 40.
    unsigned char descriptor[72] = {};
    DWORD got = 0;
    if (!file || ::SetFilePointer(file.Get(), 0x8000, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !::ReadFile(file.Get(), descriptor, sizeof descriptor, &got, nullptr) || got < sizeof descriptor ||
        descriptor[0] != 1 || std::memcmp(descriptor + 1, "CD001", 5) != 0) {
        return {};
    }
    size_t end = 72;
    while (end > 40 && descriptor[end - 1] == ' ') --end;
    std::wstring name;
    for (size_t i = 40; i < end; ++i) name += static_cast<wchar_t>(descriptor[i]);
    return name;
}

}  // namespace

std::wstring ItemText(const ListItem& item) {
    if (const ClipItem* clip = ClipOf(item)) return FileNameOf(clip->path) + L" (" + FileSizeText(clip->bytes) + L")";
    if (const TitleItem* title = TitleItemOf(item)) return TitleItemText(title->title, title->mainFilm);
    return L"All titles (" + std::to_wstring(AllTitlesOf(item)->titles.size()) + L")";
}

void ListDisc(const DriveItem& drive, VolumeQuery query, const std::string& userLanguage, DiscListing& listing) {
    listing.disc.place = drive;
    const std::wstring videoTs = drive.root + L"\\VIDEO_TS";
    bool found = true;
    if (drive.kind == DriveKind::OpticalDrive) {
        listing.disc.identity.serial = VolumeSerial(drive.root, query, &listing.disc.label);
        if (listing.disc.identity.serial == 0) return;
        found = DirectoryExists(videoTs);
    } else {
        listing.disc.identity = IdentityOf(drive, query);
        // An image's own volume name, else its file name without the
        // extension; a folder's name.
        const std::wstring name = FileNameOf(drive.root);
        if (drive.kind == DriveKind::Image) {
            listing.disc.label = ImageVolumeName(drive.root);
            if (listing.disc.label.empty()) listing.disc.label = name.substr(0, name.rfind(L'.'));
        } else {
            listing.disc.label = name;
            found = DirectoryExists(videoTs) || FileExists(drive.root + L"\\VIDEO_TS.IFO");
        }
    }
    listing.outcome = DiscListing::Outcome::NoVideo;
    if (!found) return;
    const std::wstring videoFolder = VideoFolderOf(drive);
    if (!videoFolder.empty()) FindClips(videoFolder, listing.items);
    listing.chosen = listing.items.empty() ? -1 : 0;
    // A disc whose IFO files cannot be read gives no titles; an image is
    // read through its titles alone.
    std::vector<DiscTitle> titles = ListableTitles(ReadDiscTitles(drive.root));
    const int mainFilm = MainFilmIndex(titles);
    const std::vector<size_t> run = TitlesOfRun(titles);
    AllTitlesItem all;
    for (size_t index : run) all.titles.push_back(titles[index]);
    for (size_t i = 0; i < titles.size(); ++i) {
        const bool main = static_cast<int>(i) == mainFilm;
        if (main) listing.chosen = static_cast<int>(listing.items.size());
        const TitleChoice choice = DefaultChoice(titles[i], userLanguage);
        listing.items.push_back(TitleItem{std::move(titles[i]), choice, main});
    }
    // The last item converts every title worth it, one after another.
    if (all.titles.size() >= 2) listing.items.push_back(std::move(all));
    if (drive.kind != DriveKind::Image || !titles.empty()) listing.outcome = DiscListing::Outcome::Listed;
}

Message ListingMessage(DiscListing::Outcome outcome) {
    switch (outcome) {
    case DiscListing::Outcome::NoDisc: return InformationMessage(L"Please insert your DVD disc.");
    case DiscListing::Outcome::NoVideo: return ErrorMessage(L"Cannot find video data.", L"Error");
    case DiscListing::Outcome::Listed: break;
    }
    return Message();
}
