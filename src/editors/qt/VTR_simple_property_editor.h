#pragma once
// TVTRsimplePropEdit: turns a two-column tree grid into a property list, one
// row per setting: the name in bold in column 0, the value in column 1, edited
// in place by the editor its kind names (Enter commits, Escape cancels, leaving
// the cell commits; an unchanged text stores nothing).
#include <QObject>
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace pbx {

class TCustomEditLink;
class TEditLinkChooser;

// Editor kinds of a property row.
enum TPropKind : int {
    pkNone = 0,
    pkText = 1,
    pkNumber = 2,   // digits; Params "float" allows one decimal separator
    pkMask = 3,     // Params: mask, blank character
    pkSpin = 4,     // Params: increment, minimum, maximum
    pkCombo = 5,    // Params: the items (a drop-down list to pick from)
    pkDate = 6,
    pkCheck = 8,
    pkIpAddress = 9,
};

class TVTRsimplePropEdit : public QObject {
    Q_OBJECT
public:
    // Sets the grid up as a property list (owned by the grid from then on).
    explicit TVTRsimplePropEdit(QTreeWidget* grid);

    // Appends a row; Params is a comma list for the editor.
    void AddRow(int kind, const QString& name, const QString& value, const QString& params = {});
    void Clear();
    int RowCount() const;
    QString Value(int row) const;
    void SetValue(int row, const QString& value);
    int Kind(int row) const;
    // Every row's value, in row order.
    QStringList GetValues() const;
    // Ends an edit in progress, keeping what was typed (the dialog's Connect).
    void CommitEdit();

    QTreeWidget* Grid() const { return Tree; }

signals:
    // A value changed by the user (never for a text committed unchanged).
    void ValueChanged(int row, const QString& value);

private:
    QTreeWidget* Tree;
    TEditLinkChooser* Chooser;
};

// The edit link of a property kind, with its parameters (a comma list)
// applied; null for a kind that cannot be edited.
TCustomEditLink* CreatePropertyLink(int kind, const QString& params);

}  // namespace pbx
