#pragma once
// TRowsModel: the table model of a view's rows (extensions, speed dials). It
// shows the cells of the core's row list and hands every edit to the core's
// row editor, which applies the view's rules; it never keeps rows of its own.
// TRowsProxy sorts (the core's order: numbers by value, texts with empty
// cells last) and filters by the find box.
#include <QAbstractTableModel>
#include <QMap>
#include <QSortFilterProxyModel>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "views/row_editor.h"
#include "views/sort_cycle.h"

namespace pbx {

class TRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The editor (and its rows) must outlive the model.
    TRowsModel(TRowsEditor& editor, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The rows were rebuilt as a whole (after a send).
    void Reset();
    // What a column holds, shown in its cells' tooltips.
    void SetColumnTip(int column, const QString& tip) { Tips[column] = tip; }
    TRowsEditor& Editor() { return Rows; }
    // While a PBX operation runs no cell can be edited.
    void SetReadOnly(bool readOnly) { ReadOnly = readOnly; }

signals:
    // An edit came while the cells were read-only.
    void EditRefusedWhileBusy();
    // A typed text the view refused; the reason is the message to show.
    void EditRefused(const QString& reason);
    // The rows' change flag may have changed.
    void RowsEdited();
    // A typed text was stored in a cell (list row, column) that held `old`.
    void CellStored(int row, int column, const QString& old);

private:
    TRowsEditor& Rows;
    bool ReadOnly = false;
    QMap<int, QString> Tips;
};

class TRowsProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using TKindOf = std::function<TSortKind(size_t column)>;
    TRowsProxy(TKindOf kindOf, std::vector<size_t> findColumns, QObject* parent);

    // Sorts by the column in the direction; column 0 ascending is the rows' own order.
    void SortBy(int column, bool ascending);
    void SetFind(const QString& text);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    TKindOf KindOf;
    std::vector<size_t> FindColumns;
    bool Ascending = true;
    std::string Find;
};

}  // namespace pbx
