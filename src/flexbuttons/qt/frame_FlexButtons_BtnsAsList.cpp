/*
 * Presents the core's key rows to a Qt table view and carries cell edits back to them. It keeps no
 * copy of the cells: texts, colours, tooltips and editability are asked of the rows on each call,
 * so what is painted follows the core at once. An edit goes through setData to the core, which may
 * refuse it or raise an error; the outcome comes back as signals, and the row is repainted because
 * one edit can alter its other cells. Code that replaces the rows themselves must call Reset
 * afterwards.
 */
#include "flexbuttons/qt/frame_FlexButtons_BtnsAsList.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>

#include "views/qt/guarded_call.h"
#include "views/qt/cell_marks.h"

namespace pbx {

TFlexBtnListModel::TFlexBtnListModel(TKeysRows& rows, QObject* parent) : QAbstractTableModel(parent), Rows(rows) {}

// A valid parent is a cell, and cells have no children, so both counts are 0 for it, as Qt expects
// of a flat table.
int TFlexBtnListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Rows.RowCount(); }

int TFlexBtnListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TKeysRows::ColumnCount;
}

QVariant TFlexBtnListModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the present count because the rows are replaced before Reset
    // tells the views, so an index can outlive its row.
    if (!index.isValid() || index.row() >= Rows.RowCount()) return {};
    const int row = index.row(), col = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return QString::fromStdString(Rows.Text(row, col));
    case Qt::BackgroundRole:
        // Grey where nothing can be typed: the "#", a locked key, a field the PBX does not keep.
        if (Rows.Locked(row) || col == TKeysRows::colNumber || !Rows.FieldHeld(row, col))
            return QApplication::palette().button();
        // The first match wins: an invalid text hides a warning, and a warning hides the edited
        // tint. The edited mark and the tooltip still tell of the edit.
        if (!Rows.CellValid(row, col)) return QBrush(InvalidCellColour);
        if (!Rows.CellWarning(row, col).empty()) return WarningCellBrush();
        if (Rows.CellEdited(row, col)) return EditedCellBrush();
        return {};
    case Qt::DecorationRole:
        if (col != TKeysRows::colNumber && Rows.CellEdited(row, col)) return EditedCellMark();
        return {};
    case Qt::ForegroundRole:
        if (Rows.Locked(row) || !Rows.FieldHeld(row, col))
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::ToolTipRole: {
        // A reason for the lock or for the missing field replaces the other tips. For a cell that
        // can be edited, the problem, the warning, the held text and the typing hint are gathered,
        // one to a line.
        if (!Rows.LockReason(row).empty()) return QString::fromStdString(Rows.LockReason(row));
        if (Rows.Locked(row)) return QStringLiteral("This key cannot be edited here (locked)");
        if (!Rows.FieldHeld(row, col)) return QString::fromStdString(Rows.ReadOnlyReason(row, col));
        QStringList tips;
        if (!Rows.CellValid(row, col)) tips << QString::fromStdString(Rows.CellProblem(row, col));
        if (const std::string warning = Rows.CellWarning(row, col); !warning.empty())
            tips << QString::fromStdString(warning);
        if (col != TKeysRows::colNumber && Rows.CellEdited(row, col))
            tips << EditedCellTip(QString::fromStdString(Rows.HeldText(row, col)));
        if (Rows.Editable(row, col) && Rows.EditKind(row, col) == 1 && Tips.contains(col == TKeysRows::colLabel))
            tips << Tips.value(col == TKeysRows::colLabel);
        return tips.isEmpty() ? QVariant() : QVariant(tips.join('\n'));
    }
    default: return {};
    }
}

bool TFlexBtnListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    // flags stops the view from opening an editor while read-only, but setData can be called
    // without asking flags, so it refuses here as well.
    if (ReadOnly) {
        emit EditRefusedWhileBusy();
        return false;
    }
    if (const std::string why = Rows.ReadOnlyReason(index.row(), index.column()); !why.empty()) {
        // A paste or a script reaches a locked key or a field the PBX does not keep too: it says why.
        emit EditFailed(QString::fromStdString(why));
        return false;
    }
    const std::string text = value.toString().toStdString();
    // A key the table cannot take (a number it cannot encode, no free dial
    // string) is reported, and the row shows what the table holds.
    bool stored = false;
    std::string reason;
    // When the core raises an error, stored stays false and reason is filled for the error box.
    if (!Attempt(reason, [&] { stored = Rows.SetText(index.row(), index.column(), text); })) {
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), TKeysRows::ColumnCount - 1));
        emit RowsEdited();
        emit EditFailed(GuardedErrorText("Changing key " + std::to_string(index.row() + 1), reason));
        return false;
    }
    // The core declined the text without an error: no signal goes out, and the view keeps showing
    // the present text.
    if (!stored) return false;
    // A new function rebuilds the whole row.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), TKeysRows::ColumnCount - 1));
    emit RowsEdited();
    return true;
}

Qt::ItemFlags TFlexBtnListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!ReadOnly && Rows.Editable(index.row(), index.column())) f |= Qt::ItemIsEditable;
    return f;
}

QVariant TFlexBtnListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const names[] = {"#", "Type", "Param 1", "Param 2", "Param 3", "Label"};
    // A PBX that keeps no label for any key shown: the header says so too.
    const bool noLabels = section == TKeysRows::colLabel && orientation == Qt::Horizontal && Rows.RowCount() > 0 &&
                          !Rows.FieldHeld(0, TKeysRows::colLabel);
    // Row 0 stands for the whole column here; with no rows shown the header keeps its plain name.
    if (noLabels && role == Qt::ToolTipRole) return QString::fromStdString(Rows.ReadOnlyReason(0, section));
    if (noLabels && role == Qt::DisplayRole) return QStringLiteral("Label (none)");
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= TKeysRows::ColumnCount)
        return {};
    return QString(names[section]);
}

// The rows have already changed when this is called. A model reset makes attached views drop their
// selection and current cell, so a caller that wants a row current must set it afterwards.
void TFlexBtnListModel::Reset() {
    beginResetModel();
    endResetModel();
    emit RowsEdited();
}

}  // namespace pbx
