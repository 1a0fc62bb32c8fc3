/*
 * Keeps a grid's sort column and direction through header clicks, and decides which of two cells
 * goes first.
 */
#include "views/sort_cycle.h"

#include "views/list_of_stringlist.h"

namespace pbx {

bool TSortCycle::Click(int column) {
    if (column < 0 || (column == 0 && !FirstClickable)) return false;
    if (column != SortColumn) {
        SortColumn = column;
        Up = true;
    } else if (Up) {
        Up = false;
    } else {
        // Column 0 is reached here even when its header cannot be clicked; sorting by column 0
        // itself just turns ascending again.
        SortColumn = 0;
        Up = true;
    }
    return true;
}

bool CellBefore(std::string_view a, std::string_view b, TSortKind kind, bool ascending) {
    if (kind == TSortKind::Number) {
        const int c = CompareAsNumbers(a, b);
        return ascending ? c < 0 : c > 0;
    }
    // Empty texts stay at the bottom whichever the direction.
    if (a.empty() || b.empty()) return !a.empty() && b.empty();
    const int c = CompareTextEmptyLast(a, b);
    return ascending ? c < 0 : c > 0;
}

}  // namespace pbx
