#include "flexbuttons/qt/VTR_ExtensionsList.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include "tables/extension_list.h"
#include "tables/table_registry.h"

namespace pbx {

TVTRExtensionViewer::TVTRExtensionViewer(QTableView* tree, TTableRegistry& tables, QObject* parent)
    : QObject(parent), Tree(tree) {
    FillExtensionList(*tables.ExtParameters, *tables.FlexNumber, List);
    SortRowsByColumn(List, 0);
    Model = new QStandardItemModel(static_cast<int>(List.Count()), 2, this);
    Model->setHorizontalHeaderLabels({"Extension", "Name"});
    for (size_t i = 0; i < List.Count(); ++i) {
        const TStringList& row = List.Row(i);
        for (int c = 0; c < 2; ++c) {
            auto* item = new QStandardItem(QString::fromStdString(c < static_cast<int>(row.size()) ? row[c] : ""));
            item->setEditable(false);
            Model->setItem(static_cast<int>(i), c, item);
        }
    }
    Proxy = new QSortFilterProxyModel(this);
    Proxy->setSourceModel(Model);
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
    Tree->setColumnWidth(0, 70);
    Tree->setColumnWidth(1, 200);
    Tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

std::string TVTRExtensionViewer::GetSelected() const {
    const QModelIndex current = Tree->selectionModel()->currentIndex();
    if (!current.isValid() || !Tree->selectionModel()->isRowSelected(current.row(), QModelIndex())) return {};
    return Proxy->index(current.row(), 0).data().toString().toStdString();
}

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

void TVTRExtensionViewer::SetFind(const QString& text) { Proxy->setFilterFixedString(text); }

void TVTRExtensionViewer::SelectFirst() {
    if (Proxy->rowCount() == 0) return;
    Tree->selectionModel()->setCurrentIndex(Proxy->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace pbx
