/*
 * Drives the system's list view by window messages and keeps no copy of the rows: counts, texts
 * and the selection are read back from the window whenever they are needed. Create has to come
 * first, since it makes the window and sets the column count that bounds SetRow. A refresh calls
 * SetCount, then SetRow for each row. Selection changes come back through NotifyHeader, which
 * raises OnChange.
 */
#include "ListView.h"

#include <commctrl.h>

void TListView::Create(TControl& parent, int left, int top, int width, int height, const Column* columns, int count,
                       const std::wstring& name) {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
        return ::InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)registered;
    CreateControl(parent, WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP | WS_BORDER, 0,
                  left, top, width, height, name);
    ListView_SetExtendedListViewStyle(hwnd_, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    columns_ = static_cast<size_t>(count);
    for (int i = 0; i < count; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<wchar_t*>(columns[i].caption);
        column.cx = form_->Scale(columns[i].width);
        column.iSubItem = i;
        ::SendMessageW(hwnd_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
}

int TListView::Count() const { return static_cast<int>(::SendMessageW(Window(), LVM_GETITEMCOUNT, 0, 0)); }

void TListView::SetCount(int count) {
    // Rows are removed from the end and added at the end, so the rows that stay keep their indexes
    // and their selection. New rows start with empty text until SetRow fills them.
    HWND list = Window();
    while (Count() > count) ::SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(Count() - 1), 0);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.pszText = const_cast<wchar_t*>(L"");
    for (item.iItem = Count(); item.iItem < count; ++item.iItem)
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void TListView::SetRow(int row, const std::wstring* texts, int count) {
    for (int column = 0; column < count && column < static_cast<int>(columns_); ++column) {
        // Leaving equal texts alone spares the list a needless repaint when the same data is set
        // again.
        if (Text(row, column) == texts[column]) continue;
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = const_cast<wchar_t*>(texts[column].c_str());
        ::SendMessageW(Window(), LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
}

std::wstring TListView::Text(int row, int column) const {
    wchar_t text[1024] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    // The size counts the terminating null, so at most 1023 characters come back.
    item.cchTextMax = 1024;
    ::SendMessageW(Window(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

std::wstring TListView::ColumnCaption(int column) const {
    wchar_t text[256] = {};
    LVCOLUMNW header{};
    header.mask = LVCF_TEXT;
    header.pszText = text;
    header.cchTextMax = 256;
    ::SendMessageW(Window(), LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&header));
    return text;
}

int TListView::ItemIndex() const {
    return static_cast<int>(::SendMessageW(Window(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void TListView::SetItemIndex(int index) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Index -1 addresses all rows, so this clears the old selection first. An index out of range
    // then simply leaves nothing chosen.
    item.state = 0;
    ::SendMessageW(Window(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    if (index < 0 || index >= Count()) return;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    ::SendMessageW(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
}

bool TListView::NotifyHeader(const NMHDR& header, LRESULT& result) {
    if (header.code != LVN_ITEMCHANGED) return false;
    const NMLISTVIEW& change = reinterpret_cast<const NMLISTVIEW&>(header);
    // Only a change of the selected bit counts, not one of focus alone. Moving the selection can
    // send one notification for the row that loses it and one for the row that gains it, so
    // OnChange may run twice.
    if ((change.uChanged & LVIF_STATE) && ((change.uOldState ^ change.uNewState) & LVIS_SELECTED) && OnChange)
        OnChange(this);
    result = 0;
    return true;
}
