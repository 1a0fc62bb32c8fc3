/*
 * Sizes the columns of a grid and carries their widths through the window layout, keyed by the
 * grid's object name. SizeColumns and RestoreColumnWidths both pass their width through
 * HeaderWidth as a lower bound, so neither can leave a header cut off.
 */
#include "views/qt/grid_columns.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <algorithm>

#include "settings/window_layout.h"

namespace pbx {

namespace {
// Room beside a cell's text: its margins and the edited mark.
constexpr int CellPadding = 12 + 14;
}  // namespace

// Adds the parts up in pixels: with a header margin of 4 and a sort mark of 8, mark is 16 and the
// result is the bold text's width plus 16 + 16 + 4. A grid without a model counts as having an
// empty header text.
int HeaderWidth(QTableView* grid, int column) {
    QHeaderView* header = grid->horizontalHeader();
    const QString text = grid->model() ? grid->model()->headerData(column, Qt::Horizontal).toString() : QString();
    const QStyle* style = header->style();
    const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // The sort mark takes its size and a margin beside the text in every style.
    const int mark = style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + 2 * margin;
    QFont bold = header->font();
    bold.setBold(true);  // a style may draw the sorted header in bold
    return QFontMetrics(bold).horizontalAdvance(text) + 4 * margin + mark + 4;
}

// Columns beyond the end of chars are not touched. An entry of 23 asks for the width of 23 letters
// N plus 26 pixels; an entry of 0 starts from the present width, which the header may still widen.
void SizeColumns(QTableView* grid, const std::vector<int>& chars) {
    const QFontMetrics metrics(grid->font());
    for (int c = 0; c < static_cast<int>(chars.size()); ++c) {
        int width = grid->columnWidth(c);
        if (chars[static_cast<size_t>(c)] > 0)
            width = metrics.horizontalAdvance(QString(chars[static_cast<size_t>(c)], QChar('N'))) + CellPadding;
        grid->setColumnWidth(c, std::max(width, HeaderWidth(grid, c)));
    }
}

void SaveColumnWidths(const QTableView* grid, TWindowLayout& layout) {
    std::vector<int> widths;
    for (int c = 0; c < grid->horizontalHeader()->count(); ++c) widths.push_back(grid->columnWidth(c));
    layout.Sizes[grid->objectName().toStdString()] = widths;
}

// A saved list is used whole or not at all: 10 widths for a grid that now has 11 columns would
// land on the wrong columns, so the grid keeps the widths it has.
void RestoreColumnWidths(QTableView* grid, const TWindowLayout& layout) {
    const auto found = layout.Sizes.find(grid->objectName().toStdString());
    if (found == layout.Sizes.end() || static_cast<int>(found->second.size()) != grid->horizontalHeader()->count())
        return;
    for (int c = 0; c < static_cast<int>(found->second.size()); ++c)
        grid->setColumnWidth(c, std::max(found->second[static_cast<size_t>(c)], HeaderWidth(grid, c)));
}

}  // namespace pbx
