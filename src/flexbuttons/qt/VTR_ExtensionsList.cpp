/*
 * Shows the extensions as a sorted, filterable pick list in a table view it does not own. The list
 * is filled from the tables once, sorted, and then read through a chain: row list, read-only
 * model, filter proxy, view. Selecting and reading back work on proxy rows, so they see just the
 * rows the current filter lets through, in the order the view shows them.
 */
#include "flexbuttons/qt/VTR_ExtensionsList.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QAbstractTableModel>
#include <QTableView>

#include "tables/extension_list.h"
#include "tables/table_registry.h"

namespace pbx {

namespace {

// The chooser's rows as a read-only model, straight over the row list.
class TExtensionRowsModel : public QAbstractTableModel {
public:
    // Keeps a reference, not a copy. No change signals are sent from here, so the list must be
    // complete before a view reads it and must not change its rows afterwards.
    TExtensionRowsModel(const TDoubleStringList& rows, QObject* parent) : QAbstractTableModel(parent), Rows(rows) {}
    int rowCount(const QModelIndex& parent) const override {
        // A flat table: a valid parent is a cell, and cells have no children.
        return parent.isValid() ? 0 : static_cast<int>(Rows.Count());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
        const TStringList& row = Rows.Row(static_cast<size_t>(index.row()));
        const size_t col = static_cast<size_t>(index.column());
        // A row with fewer than two cells shows an empty text instead of being read past its end.
        return col < row.size() ? QString::fromStdString(row[col]) : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
        return section == 0 ? QStringLiteral("Extension") : QStringLiteral("Name");
    }

private:
    const TDoubleStringList& Rows;
};

}  // namespace

// The list is filled and sorted before the model is made, because the model never announces a
// change. Setting the proxy on the view gives the view a new selection model, so whoever connects
// to that must do so after this constructor.
TVTRExtensionViewer::TVTRExtensionViewer(QTableView* tree, TTableRegistry& tables, QObject* parent)
    : QObject(parent), Tree(tree) {
    FillExtensionList(*tables.ExtParameters, *tables.FlexNumber, List);
    SortRowsByColumn(List, 0);
    Model = new TExtensionRowsModel(List, this);
    Proxy = new QSortFilterProxyModel(this);
    Proxy->setSourceModel(Model);
    // Key column -1 makes the filter look in both columns, so a find text may match the number or
    // the name.
    Proxy->setFilterKeyColumn(-1);
    Proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    Tree->setModel(Proxy);
    Tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree->verticalHeader()->hide();
    Tree->verticalHeader()->setDefaultSectionSize(20);
    Tree->horizontalHeader()->setFixedHeight(17 + 4);
    Tree->horizontalHeader()->setSectionsMovable(true);
    Tree->horizontalHeader()->setStretchLastSection(true);
    Tree->setColumnWidth(0, 70);
    Tree->setColumnWidth(1, 200);
    Tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// A current row alone is not enough: it must also be selected, otherwise the answer is empty. The
// number comes from column 0 of the proxy row, wherever the clicked cell was.
std::string TVTRExtensionViewer::GetSelected() const {
    const QModelIndex current = Tree->selectionModel()->currentIndex();
    if (!current.isValid() || !Tree->selectionModel()->isRowSelected(current.row(), QModelIndex())) return {};
    return Proxy->index(current.row(), 0).data().toString().toStdString();
}

// Looks for the exact text among the rows the filter shows. A number that is filtered out gives
// false and leaves the selection as it was.
bool TVTRExtensionViewer::Select(const std::string& number) {
    const QString text = QString::fromStdString(number);
    for (int r = 0; r < Proxy->rowCount(); ++r) {
        if (Proxy->index(r, 0).data().toString() != text) continue;
        Tree->selectionModel()->setCurrentIndex(Proxy->index(r, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Tree->scrollTo(Proxy->index(r, 0));
        return true;
    }
    return false;
}

// The text is taken literally, so pattern characters have no special meaning; an empty text brings
// all rows back.
void TVTRExtensionViewer::SetFind(const QString& text) { Proxy->setFilterFixedString(text); }

void TVTRExtensionViewer::SelectFirst() {
    if (Proxy->rowCount() == 0) return;
    Tree->selectionModel()->setCurrentIndex(Proxy->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace pbx
