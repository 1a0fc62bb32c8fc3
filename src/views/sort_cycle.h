#pragma once
// The sort order of a row grid: which column sorts and in which direction, the
// three-click cycle of a header, and the comparison of two cells. The grid
// widgets only ask; the rules live here so they are tested without a window.
#include <string_view>

namespace pbx {

// How a column compares its cells.
enum class TSortKind {
    Number,         // as whole decimal numbers (a text that is none counts as 0)
    TextEmptyLast,  // byte-wise, empty texts after all others in both directions
};

class TSortCycle {
public:
    // firstClickable: whether a click on the "#" header (column 0) sorts.
    explicit TSortCycle(bool firstClickable = true) : FirstClickable(firstClickable) {}

    // A left click on a header: another column sorts ascending; the sorting
    // column turns from ascending to descending, and from descending back to
    // "#" ascending. Returns false when the click changes nothing.
    bool Click(int column);

    int Column() const { return SortColumn; }
    bool Ascending() const { return Up; }

private:
    bool FirstClickable;
    int SortColumn = 0;
    bool Up = true;
};

// True when a cell with text a goes before one with text b in the grid's
// order. A strict weak order for every kind and direction: two empty texts
// are equivalent, whichever way they are asked.
bool CellBefore(std::string_view a, std::string_view b, TSortKind kind, bool ascending);

}  // namespace pbx
