/*
 * Fills a read-only, two-column table with the menu lines handed to the constructor, followed by a
 * fixed list of grid and dialog keys, and shows it above a Close button. The table's cells hold
 * the only copy of the text: Lines reads them back row by row and joins each pair with a tab, the
 * form in which the menu lines came in.
 */
#include "app/qt/shortcuts_help.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pbx {

namespace {

// What the grids and their cell editors do with keys.
const char* const GridKeys[][2] = {
    {"Grid: move between cells", "Arrow keys, Page Up, Page Down, Home, End"},
    {"Grid: edit the cell", "F2, or start typing"},
    {"Cell editor: keep the text", "Enter"},
    {"Cell editor: drop the text", "Escape"},
    {"Choice list: open it", "Alt+Down"},
    {"Leave the grid for the next control", "Tab (Shift+Tab back)"},
    {"A button with the focus: press it", "Space"},
    {"Dialogs: the default button / Cancel", "Enter / Escape"},
};

}  // namespace

TShortcutsDialog::TShortcutsDialog(const QStringList& menuLines, QWidget* parent) : QDialog(parent) {
    setObjectName("ShortcutsDlg");
    setWindowTitle("Keyboard shortcuts");
    Table = new QTableWidget(this);
    Table->setObjectName("ShortcutsTable");
    Table->setColumnCount(2);
    Table->setHorizontalHeaderLabels({"Command", "Keys"});
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab moves the focus on to the Close button; with the table's own tab navigation it would
    // step from cell to cell instead.
    Table->setTabKeyNavigation(false);
    auto add = [this](const QString& what, const QString& keys) {
        const int row = Table->rowCount();
        Table->insertRow(row);
        Table->setItem(row, 0, new QTableWidgetItem(what));
        Table->setItem(row, 1, new QTableWidgetItem(keys));
    };
    // Only the first tab splits a line; whatever follows it goes into the Keys column, and a line
    // without a tab leaves that cell empty.
    for (const QString& line : menuLines) add(line.section('\t', 0, 0), line.section('\t', 1));
    for (const auto& k : GridKeys) add(k[0], k[1]);
    Table->resizeColumnsToContents();
    Table->horizontalHeader()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the button box reports it through rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Table, 1);
    layout->addWidget(buttons);
    resize(Table->horizontalHeader()->length() + 60, 480);
}

QStringList TShortcutsDialog::Lines() const {
    QStringList lines;
    for (int r = 0; r < Table->rowCount(); ++r) lines << Table->item(r, 0)->text() + '\t' + Table->item(r, 1)->text();
    return lines;
}

}  // namespace pbx
