// String lists: an abstract list of texts, and the plain in-memory one.
#pragma once

#include <string>
#include <vector>

// Lets the same code fill or read a list in memory or the items of a TComboBox.
class TStrings {
public:
    virtual ~TStrings() = default;
    virtual int Count() const = 0;
    virtual std::wstring Get(int index) const = 0;
    virtual void Add(const std::wstring& text) = 0;
    virtual void Clear() = 0;

    // Returns a copy, so changing the result leaves the list as it was.
    std::wstring operator[](int index) const { return Get(index); }

    // Every item followed by CR LF.
    std::wstring Text() const {
        // The items "a" and "b" give a CR LF b CR LF; an empty list gives an empty text.
        std::wstring all;
        for (int i = 0; i < Count(); ++i) {
            all += Get(i);
            all += L"\r\n";
        }
        return all;
    }
};

class TStringList : public TStrings {
public:
    int Count() const override { return static_cast<int>(items_.size()); }
    // at() throws for an index out of range, a negative one included, as it turns into a huge
    // size_t.
    std::wstring Get(int index) const override { return items_.at(static_cast<size_t>(index)); }
    void Add(const std::wstring& text) override { items_.push_back(text); }
    void Clear() override { items_.clear(); }

private:
    std::vector<std::wstring> items_;
};
