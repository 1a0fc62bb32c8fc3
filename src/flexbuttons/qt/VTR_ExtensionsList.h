#pragma once
// TVTRExtensionViewer: an extension chooser: a grid of the extensions (number
// and name) sorted by number, with a find box filtering it. The keys view has
// two: the extension whose keys are shown, and the source of a copy.
#include <QObject>
#include <QString>
#include <string>

#include "views/list_of_stringlist.h"

class QLineEdit;
class QSortFilterProxyModel;
class QAbstractTableModel;
class QTableView;

namespace pbx {

struct TTableRegistry;

class TVTRExtensionViewer : public QObject {
    Q_OBJECT
public:
    // Fills the grid (not owned) once from the extension table.
    TVTRExtensionViewer(QTableView* tree, TTableRegistry& tables, QObject* parent);

    // The extension number of the current row, empty when none.
    std::string GetSelected() const;
    // Makes the row of the number current; false when it is not shown.
    bool Select(const std::string& number);
    // Filters the rows by number or name.
    void SetFind(const QString& text);
    // The first row made current (and selected).
    void SelectFirst();

    QTableView* Tree;
    const TDoubleStringList& Rows() const { return List; }

private:
    TDoubleStringList List;
    QAbstractTableModel* Model;
    QSortFilterProxyModel* Proxy;
};

}  // namespace pbx
