/*
 * Connects the core's row editor to Qt's item views. Cell texts are read from the editor's rows on
 * each request, and a typed text goes through setData to the editor, whose OnRowsChanged callback
 * comes back as dataChanged and RowsEdited. The proxy on top sorts and filters by reading the same
 * rows directly, so its source must be a TRowsModel.
 */
#include "views/qt/rows_model.h"

#include <QApplication>
#include <QPalette>

#include "views/qt/guarded_call.h"
#include "views/qt/cell_marks.h"
#include "views/row_find.h"

namespace pbx {

TRowsModel::TRowsModel(TRowsEditor& editor, QObject* parent) : QAbstractTableModel(parent), Rows(editor) {
    // The editor has one callback, so a second model over the same editor would take the notices
    // away from the first. Each row is announced over all its columns, and RowsEdited follows once
    // for the whole batch.
    Rows.OnRowsChanged = [this](const std::vector<size_t>& rows) {
        for (size_t r : rows)
            emit dataChanged(index(static_cast<int>(r), 0), index(static_cast<int>(r), columnCount() - 1));
        emit RowsEdited();
    };
}

int TRowsModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent counts no rows; the same holds for
    // columns.
    return parent.isValid() ? 0 : static_cast<int>(Rows.Rows().Count());
}

int TRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Rows.ColumnNames().size());
}

QVariant TRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const TStringList& row = Rows.Rows().Row(static_cast<size_t>(index.row()));
        const size_t col = static_cast<size_t>(index.column());
        // A row may hold fewer cells than there are column names; the cells it lacks read as
        // empty.
        return col < row.size() ? QString::fromStdString(row[col]) : QString();
    }
    const size_t row = static_cast<size_t>(index.row()), col = static_cast<size_t>(index.column());
    // The "#" column in the button-face colour; an edited cell tinted, with its mark.
    switch (role) {
    case Qt::BackgroundRole:
        if (col == 0) return QApplication::palette().button();
        // An edit the PBX cannot store is tinted as a warning, not as a plain edit.
        if (Rows.CellEdited(row, col)) return Rows.CellProblem(row, col).empty() ? EditedCellBrush() : WarningCellBrush();
        return {};
    case Qt::DecorationRole:
        if (col > 0 && Rows.CellEdited(row, col)) return EditedCellMark();
        return {};
    // The tip is built from the bottom up: the column's own tip last, above it the tip of the edit
    // with the held value, and on top the reason the PBX cannot store it. Without any of these an
    // invalid value is returned, so no tooltip appears.
    case Qt::ToolTipRole: {
        QString tip = Tips.value(index.column());
        if (col > 0 && Rows.CellEdited(row, col)) {
            tip = EditedCellTip(QString::fromStdString(Rows.HeldCell(row, col))) + (tip.isEmpty() ? "" : "\n" + tip);
            if (const std::string why = Rows.CellProblem(row, col); !why.empty())
                tip = QString::fromStdString("The PBX cannot store this: " + why + ".\n") + tip;
        }
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    default: return {};
    }
}

// Returns true only when the editor stored the text. A refusal is told through a signal instead of
// a box, because this runs while the cell's editor is still committing.
bool TRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    if (ReadOnly) {
        emit EditRefusedWhileBusy();
        return false;
    }
    // Read before SetCell, which replaces the text; CellStored hands it on as the cell's former
    // content.
    const QString old = data(index, Qt::EditRole).toString();
    TEditResult result = TEditResult::Refused;
    std::string reason;
    if (!Attempt(reason, [&] {
            result = Rows.SetCell(static_cast<size_t>(index.row()), static_cast<size_t>(index.column()),
                                  value.toString().toStdString());
        })) {
        emit EditRefused(GuardedErrorText("Changing row " + std::to_string(index.row() + 1), reason));
        return false;
    }
    // A refusal without an error text stays silent, and so does a result that is neither Refused
    // nor Stored: both return false, but no signal is sent from here.
    if (result == TEditResult::Refused) {
        if (!Rows.LastError().empty()) emit EditRefused(QString::fromStdString(Rows.LastError()));
        return false;
    }
    if (result != TEditResult::Stored) return false;
    emit CellStored(index.row(), index.column(), old);
    return true;
}

Qt::ItemFlags TRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!ReadOnly && Rows.Editable(static_cast<size_t>(index.column()))) f |= Qt::ItemIsEditable;
    return f;
}

QVariant TRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return {};
    const auto& names = Rows.ColumnNames();
    return section >= 0 && static_cast<size_t>(section) < names.size() ? QString::fromStdString(names[section])
                                                                        : QVariant();
}

// Nothing changes between the two calls, as the editor's rows are already rebuilt; the pair makes
// views and proxy drop their indexes and read everything again.
void TRowsModel::Reset() {
    beginResetModel();
    endResetModel();
    emit RowsEdited();
}

TRowsProxy::TRowsProxy(TKindOf kindOf, std::vector<size_t> findColumns, QObject* parent)
    : QSortFilterProxyModel(parent), KindOf(std::move(kindOf)), FindColumns(std::move(findColumns)) {
    // An edited row stays where it is, even if its new text would sort elsewhere or no longer
    // match the find text, until SortBy or SetFind is called.
    setDynamicSortFilter(false);
}

// Ascending must be set before the sort, since lessThan reads it during the comparisons.
void TRowsProxy::SortBy(int column, bool ascending) {
    Ascending = ascending;
    // The direction lives in lessThan, so the proxy always sorts "ascending";
    // invalidate first, as a sort by the same column would otherwise be skipped.
    invalidate();
    sort(column, Qt::AscendingOrder);
}

void TRowsProxy::SetFind(const QString& text) {
    Find = text.toStdString();
    invalidateRowsFilter();
}

bool TRowsProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const auto* model = static_cast<const TRowsModel*>(sourceModel());
    const TDoubleStringList& rows = const_cast<TRowsModel*>(model)->Editor().Rows();
    const size_t col = static_cast<size_t>(left.column());
    // Compares the stored strings without a QString conversion. The returned view points into the
    // row's cell, so this relies on Row giving a reference into the list and not a copy.
    auto cell = [&](int r) -> std::string_view {
        const TStringList& row = rows.Row(static_cast<size_t>(r));
        return col < row.size() ? std::string_view(row[col]) : std::string_view();
    };
    // The direction goes into the comparison instead of reversing its result, so that empty texts
    // can stay last in a descending sort too.
    return CellBefore(cell(left.row()), cell(right.row()), KindOf(col), Ascending);
}

bool TRowsProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (Find.empty()) return true;
    auto* model = static_cast<TRowsModel*>(sourceModel());
    const TStringList& row = model->Editor().Rows().Row(static_cast<size_t>(sourceRow));
    // Columns are tried one by one and the first match accepts the row. With a find text but no
    // find columns, no row is shown.
    for (size_t col : FindColumns)
        if (RowMatchesFind(row, Find, {col})) return true;
    return false;
}

}  // namespace pbx
