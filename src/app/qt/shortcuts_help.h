#pragma once
// "Keyboard shortcuts": every menu command with its keys, and the keys the
// grids and editors know, in one list the user can read while working.
#include <QDialog>
#include <QStringList>

class QTableWidget;

namespace pbx {

class TShortcutsDialog : public QDialog {
    Q_OBJECT
public:
    // `menuLines`: "Menu > Command\tKeys", as the menus give them.
    TShortcutsDialog(const QStringList& menuLines, QWidget* parent);
    // Every line shown, "what\tkeys".
    QStringList Lines() const;

private:
    QTableWidget* Table;
};

}  // namespace pbx
