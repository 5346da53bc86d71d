// A list of rows in columns under a header: the common controls' list view
// in its report view, one row chosen at a time and marked across, the
// chosen row kept marked while the focus is elsewhere. Keyboard and screen
// readers reach its rows and their columns as the system's own lists.
#pragma once

#include <string>

#include "Form.h"

class TListView : public TControl {
public:
    struct Column {
        const wchar_t* caption;
        int width;  // at the design density
    };
    // name: what screen readers call the list.
    void Create(TControl& parent, int left, int top, int width, int height, const Column* columns, int count,
                const std::wstring& name);

    int Count() const;
    // Makes the list hold count rows, the rows after them gone; then sets a
    // row's texts, one per column. Only what differs changes, so the chosen
    // row and the scrolling stay.
    void SetCount(int count);
    void SetRow(int row, const std::wstring* texts, int count);
    std::wstring Text(int row, int column) const;
    int ColumnCount() const { return static_cast<int>(columns_); }
    std::wstring ColumnCaption(int column) const;

    // The chosen row; -1 for none.
    int ItemIndex() const;
    void SetItemIndex(int index);

    // The chosen row changed, by the user or by SetItemIndex.
    TNotifyEvent OnChange;
    bool NotifyHeader(const NMHDR& header, LRESULT& result) override;

private:
    size_t columns_ = 0;
};
