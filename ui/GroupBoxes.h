// The group boxes Korvane paints itself (the system's cannot take the
// form's colour under every theme): the plain one and the radio group.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Form.h"

// A caption shortened to fit `maxWidth` as `measure` tells widths: the part
// between its first pair of double quotes (a path) loses its middle to an
// ellipsis first, so that what follows the path (how far a job has come)
// stays in view; failing that, the caption's end goes.
std::wstring FitCaption(const std::wstring& caption, int maxWidth,
                        const std::function<int(const std::wstring&)>& measure);

class TGroupBox : public TControl {
public:
    void Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption);
};

// A group box of radio buttons laid out in columns filled top to bottom.
class TRadioGroup : public TGroupBox {
public:
    // The first columnItems items (all when 0) fill the columns top to
    // bottom; the rest follow in rows below them, left to right.
    void Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption,
                const std::vector<std::wstring>& items, int columns, int columnItems = 0);
    int ItemIndex() const;
    void SetItemIndex(int index);
    int Count() const { return static_cast<int>(buttons_.size()); }
    HWND ItemHandle(int index) const { return buttons_.at(static_cast<size_t>(index)); }
    void SetEnabled(bool enabled) override;
    void Notify(HWND source, int code) override;

private:
    std::vector<HWND> buttons_;
    int itemIndex_ = -1;
};

