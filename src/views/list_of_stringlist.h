#pragma once
// TDoubleStringList: the rows of cell texts that the editing views edit and the
// workbook exchange writes and reads. Texts are UTF-8.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pbx {

// One row: its cell texts, column 0 first.
using TStringList = std::vector<std::string>;

class TDoubleStringList {
public:
    TDoubleStringList() = default;
    virtual ~TDoubleStringList() = default;
    TDoubleStringList(const TDoubleStringList&) = default;
    TDoubleStringList& operator=(const TDoubleStringList&) = default;
    TDoubleStringList(TDoubleStringList&&) = default;
    TDoubleStringList& operator=(TDoubleStringList&&) = default;

    // Number of rows.
    size_t Count() const { return rows_.size(); }
    // Row i (0 <= i < Count()); std::out_of_range otherwise.
    TStringList& Row(size_t i) { return rows_.at(i); }
    const TStringList& Row(size_t i) const { return rows_.at(i); }
    // Appends a row (taken over) and returns it.
    TStringList& Add(TStringList row = {});
    void Clear() { rows_.clear(); }
    // Clears dest, then appends cell `column` of every row in row order (an
    // empty text for a row without that cell).
    void CopyColumn(TStringList& dest, size_t column) const;

private:
    std::vector<TStringList> rows_;
};

// The integer value of text a minus that of b; a text that is no whole decimal
// integer counts as 0. The result is clamped to the int range.
int CompareAsNumbers(std::string_view a, std::string_view b);

// Empty texts after all others: both empty -> 0; a empty -> +1; else b empty -> -1; else the
// byte-wise comparison (a prefix first) as -1, 0 or +1. A caller sorting in
// descending order negates the result when one of the texts is empty, so
// empty cells stay at the bottom in both directions.
int CompareTextEmptyLast(std::string_view a, std::string_view b);

}  // namespace pbx
