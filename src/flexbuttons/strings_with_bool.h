#pragma once
// TStringBoolList: a fixed-length list of texts, each with a flag. A button row
// keeps its three parameter texts and its label here, each flag telling whether
// the text is valid.
#include <string>
#include <vector>

namespace pbx {

class TStringBoolList {
public:
    // Every flag true, every text empty.
    explicit TStringBoolList(int count);

    int Count() const { return static_cast<int>(Texts.size()); }
    // Every flag := flag, every text := empty.
    void Reset(bool flag);
    // Every flag is true (true for a list of no entries).
    bool AllTrue() const;

    // Plain access; i from 0 to Count - 1 (std::out_of_range otherwise).
    const std::string& GetText(int i) const;
    void SetText(int i, const std::string& text);
    bool GetFlag(int i) const;
    void SetFlag(int i, bool flag);

private:
    std::vector<std::string> Texts;
    std::vector<bool> Flags;
};

}  // namespace pbx
