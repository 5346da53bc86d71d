/*
 * Decides before a conversion whether its source and its output can be used, and words each
 * failure for the user. CheckSource works out whether the request is for one item or a run of all
 * titles, has CheckDiscItem test each and ItemCheckMessage turn the finding into a message. For
 * one item a failure refuses the request; in a run it only drops that title, unless the disc has
 * changed or no title is left. CheckOutput stands apart and looks only at the folder and the
 * tools.
 */
#include "SourceChecks.h"

#include "Files.h"
#include "Scrambling.h"
#include "Text.h"
#include "TitleChoices.h"
#include "ToolCheck.h"

ItemCheck CheckDiscItem(const DiscSource& disc, const std::wstring& clipPath, const DiscTitle* title,
                        VolumeQuery query) {
    // Nothing to compare with when the Read found nothing that tells discs
    // apart (a folder without an IFO file).
    if (disc.identity.Known()) {
        const DiscIdentity now = IdentityOf(disc.place, query);
        // When the identity cannot be told now, as with an empty drive, this is no change of disc;
        // the read checks below then decide.
        if (now.Known() && now != disc.identity) return ItemCheck::DiscChanged;
    }
    if (title) {
        switch (ScramblingOf(disc.place.root, title->titleSet, title->cells)) {
        case TitleScrambling::Unreadable: return ItemCheck::Unreadable;
        case TitleScrambling::Scrambled: return ItemCheck::Scrambled;
        case TitleScrambling::Refused: return ItemCheck::Refused;
        case TitleScrambling::Clear: return ItemCheck::Ready;
        }
    }
    return FileExists(clipPath) ? ItemCheck::Ready : ItemCheck::Unreadable;
}

Message ItemCheckMessage(ItemCheck check, const DiscSource& disc, const std::wstring& itemName) {
    switch (check) {
    case ItemCheck::Ready: break;
    case ItemCheck::DiscChanged:
        return InformationMessage(Fill("The disc in %1 has changed. Press Read to list its clips.", {disc.place.root}));
    case ItemCheck::Unreadable: return ErrorMessage(L"Cannot read this video clip.", L"Error");
    case ItemCheck::Scrambled:
        return ErrorMessage(
            Fill("\"%1\" is copy-protected (encrypted). Korvane cannot read encrypted discs.", {itemName}), L"Error");
    case ItemCheck::Refused:
        return ErrorMessage(Fill("\"%1\" is copy-protected (encrypted) or cannot be read. Korvane cannot read "
                                 "encrypted discs.",
                                 {itemName}),
                            L"Error");
    }
    // Reached for Ready: the empty message is what CheckSource hands on as "not refused".
    return Message();
}

SourceCheck CheckSource(const ConvertRequest& request, VolumeQuery query) {
    SourceCheck result;
    const DiscSource& disc = request.disc;
    const AllTitlesItem* all = AllTitlesOf(request.item);
    if (!all) {
        const ClipItem* clip = ClipOf(request.item);
        // A title is checked within the chapters and angle chosen of it: the
        // sectors the job reads (a drive seeks no further than those).
        const TitleItem* listed = TitleItemOf(request.item);
        // Kept in a variable because CheckDiscItem gets its address. It stays empty and unused
        // when the item is no listed title.
        const DiscTitle part = listed ? ChosenPart(listed->title, listed->choice) : DiscTitle();
        const ItemCheck check =
            CheckDiscItem(disc, clip ? clip->path : std::wstring(), listed ? &part : TitleOf(request.item), query);
        result.refusal = ItemCheckMessage(check, disc, ItemName(disc, request.item));
        return result;
    }
    Message first;
    for (size_t i = 0; i < all->titles.size(); ++i) {
        const DiscTitle& title = all->titles[i];
        const ItemCheck check = CheckDiscItem(disc, std::wstring(), &title, query);
        if (check == ItemCheck::Ready) continue;
        const Message message = ItemCheckMessage(check, disc, TitleName(disc, title));
        // Another disc concerns every title, so what was gathered about single titles is dropped
        // and the run ends here.
        if (check == ItemCheck::DiscChanged) {
            result.refusal = message;
            result.refused.clear();
            return result;
        }
        if (first.Empty()) first = message;
        result.refused.emplace_back(i, message.text);
    }
    // With three titles and three refused, the run is refused with the first one's message; with
    // two refused, it goes on with the third and the list stays.
    if (!all->titles.empty() && result.refused.size() == all->titles.size()) {
        result.refusal = first;
        result.refused.clear();
    }
    return result;
}

Message CheckOutput(const ConvertRequest& request) {
    if (!DirectoryExists(request.outputFolder))
        return ErrorMessage(Fill("Directory \"%1\" don't exists.", {request.outputFolder}));
    if (!CheckTools(request.appFolder)) return ErrorMessage(L"The codec error.");
    return Message();
}
