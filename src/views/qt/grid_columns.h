#pragma once
// Column widths that follow what a column holds: wide enough for its longest
// text (a name column shows all 23 characters of a name), never narrower than
// its header with the sort mark, and remembered between runs.
#include <QString>
#include <vector>

class QTableView;

namespace pbx {

struct TWindowLayout;

// Width of each column: `chars` characters of the grid's font (0 for a
// column that keeps its width) plus room for the edited mark, at least the
// header's text with its sort mark.
void SizeColumns(QTableView* grid, const std::vector<int>& chars);
// The least width at which the header of a column shows whole, sort mark included.
int HeaderWidth(QTableView* grid, int column);

// The widths of the grid's columns kept under its object name, and back
// (sizes that do not fit the grid's columns are left alone).
void SaveColumnWidths(const QTableView* grid, TWindowLayout& layout);
void RestoreColumnWidths(QTableView* grid, const TWindowLayout& layout);

}  // namespace pbx
