// The standard controls the main window uses.
#pragma once

#include <string>

#include "Form.h"
#include "StringList.h"

class TImage : public TControl {
public:
    // Shows a PNG picture stored as an RCDATA resource, drawn over the
    // form's colour at its natural size.
    void Create(TControl& parent, int left, int top, int width, int height);
    bool LoadPngResource(const wchar_t* resourceName);
    bool AutoSize = false;

private:
    BitmapHandle bitmap_;
};

class TLabel : public TControl {
public:
    // With AutoSize the width follows the text; a right-justified label
    // keeps its right edge.
    void Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption,
                TAlignment alignment, int fontHeight, bool underline, TCursor cursor);
    TCursor OwnCursor() const override { return cursor_; }
    void Notify(HWND source, int code) override;

private:
    TCursor cursor_ = crDefault;
};

// A plain text in the window's font that names the control after it: an
// ampersand marks its access key, which moves the focus to that control.
class TStaticText : public TControl {
public:
    // A text that starts disabled is made so, which costs less than
    // disabling it once made.
    void Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption,
                bool enabled = true);
};

class TButton : public TControl {
public:
    void Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption);
    void Notify(HWND source, int code) override;
};

// A check box with its caption on its right.
class TCheckBox : public TControl {
public:
    void Create(TControl& parent, int left, int top, int width, int height, const std::wstring& caption);
    bool Checked() const;
    // Raises no OnClick.
    void SetChecked(bool checked);
    // OnClick: the user checked or cleared it.
    void Notify(HWND source, int code) override;
};

// A pick-only drop-down list.
class TComboBox : public TControl {
public:
    // A list that starts disabled is made so, its drop-down part too: under
    // Wine that part is a top-level window of its own, and disabling the
    // list once made costs a round of messages to both.
    void Create(TControl& parent, int left, int top, int width, int height, int itemHeight, bool enabled = true);
    // The user chose another item (not raised by SetItemIndex).
    TNotifyEvent OnChange;
    void Notify(HWND source, int code) override;

    class ItemList : public TStrings {
    public:
        explicit ItemList(TComboBox& owner) : owner_(owner) {}
        int Count() const override;
        std::wstring Get(int index) const override;
        void Add(const std::wstring& text) override;
        void Clear() override;

    private:
        TComboBox& owner_;
    };
    ItemList Items{*this};

    int ItemIndex() const;
    void SetItemIndex(int index);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    HBRUSH ColorBrush(HDC dc) override;


private:
    TColor color_ = clWindow;
    BrushHandle brush_;
};

class TProgressBar : public TControl {
public:
    void Create(TControl& parent, int left, int top, int width, int height);
    int Min() const;
    int Max() const;
    void SetRange(int min, int max);
    int Position() const;
    void SetPosition(int position);
};

class TTimer : public TObject {
public:
    ~TTimer() override;
    void Create(TForm& form);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval = 1000;
    TNotifyEvent OnTimer;

private:
    TForm* form_ = nullptr;
    UINT_PTR id_ = 0;
    bool enabled_ = false;
};
