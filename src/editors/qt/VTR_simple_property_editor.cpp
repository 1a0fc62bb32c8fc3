/*
 * Sets up a tree grid as a property list and gives each row its own editor. AddRow builds a link
 * with CreatePropertyLink, hands it to Chooser and stores it in the row's column 0, where the
 * function given to Chooser finds it when an edit starts. Committed texts come back through
 * itemChanged and leave as ValueChanged, while changes made by code are kept quiet with signal
 * blockers.
 */
#include "editors/qt/VTR_simple_property_editor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>

#include "editors/qt/check_edit_link.h"
#include "editors/qt/combo_edit_link.h"
#include "editors/qt/date_edit_link.h"
#include "editors/qt/edit_link_chooser.h"
#include "editors/qt/spin_edit_link.h"
#include "editors/qt/text_edit_links.h"

namespace pbx {
namespace {

constexpr int RowHeight = 24;
constexpr int KindRole = Qt::UserRole + 1;
constexpr int LinkRole = Qt::UserRole + 2;

}  // namespace

// The link is created without a parent, so the caller has to take it over, as AddRow does through
// Adopt.
TCustomEditLink* CreatePropertyLink(int kind, const QString& params) {
    const QStringList items = TComboEditLink::SplitCommaText(params);
    switch (kind) {
        case pkText: return new TEditEditLink;
        case pkNumber: return new TNumEditLink({}, params == "float");
        case pkMask: {
            // Only the first character of the second item counts; an underscore stands in when
            // that item is missing or empty.
            const QChar blank = items.size() > 1 && !items[1].isEmpty() ? items[1][0] : QChar(u'_');
            return new TMaskEditLink(items.value(0), blank);
        }
        // "1,0,99" gives increment 1, minimum 0 and maximum 99. A missing or non-numeric item
        // becomes 0.
        case pkSpin: return new TSpinEditLink(true, items.value(0).toInt(), items.value(1).toInt(), items.value(2).toInt());
        case pkCombo: return new TComboEditLink(items, false, TComboStyle::DropDownList);
        case pkDate: return new TDateEditLink;
        case pkCheck: return new TCheckEditLink;
        case pkIpAddress: return new TIpAddrEditLink;
        default: return nullptr;
    }
}

TVTRsimplePropEdit::TVTRsimplePropEdit(QTreeWidget* grid) : QObject(grid), Tree(grid) {
    if (Tree->columnCount() < 2) {
        Tree->setColumnCount(2);
        Tree->setColumnWidth(0, 80);
        Tree->setColumnWidth(1, 80);
    }
    Tree->setHeaderHidden(true);
    Tree->setRootIsDecorated(false);
    Tree->setIndentation(0);
    // Holds because AddRow gives each row the same height hint; rows of differing heights would be
    // laid out wrongly.
    Tree->setUniformRowHeights(true);
    Tree->setAllColumnsShowFocus(true);
    Tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    Tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::EditKeyPressed);
    Tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One link per row, chosen by the row; only the value column is edited.
    Chooser = new TEditLinkChooser(
        [this](const QModelIndex& index) -> TCustomEditLink* {
            // The editable flag covers the whole row, so this test is what tells the name column
            // apart.
            if (index.column() != 1) return nullptr;
            return qobject_cast<TCustomEditLink*>(index.siblingAtColumn(0).data(LinkRole).value<QObject*>());
        },
        this);
    Tree->setItemDelegate(Chooser);
    // Changes to column 0 are not reported, as only column 1 holds values.
    connect(Tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 1) emit ValueChanged(Tree->indexOfTopLevelItem(item), item->text(1));
    });
}

void TVTRsimplePropEdit::AddRow(int kind, const QString& name, const QString& value, const QString& params) {
    auto* item = new QTreeWidgetItem(QStringList{name, value});
    item->setData(0, KindRole, kind);
    TCustomEditLink* link = CreatePropertyLink(kind, params);
    if (link != nullptr) Chooser->Adopt(link);
    // Stored as QObject*, and must be read back as that same type. A null link is stored too, and
    // the lookup then yields null.
    item->setData(0, LinkRole, QVariant::fromValue<QObject*>(link));
    QFont bold = Tree->font();
    bold.setBold(true);
    item->setFont(0, bold);
    item->setBackground(0, Tree->palette().button());
    for (int column = 0; column < 2; ++column) item->setSizeHint(column, QSize(0, RowHeight));
    // A row without a link can still be selected, but not edited.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | (link == nullptr ? Qt::NoItemFlags : Qt::ItemIsEditable));
    // The item was filled before joining the tree, so only the insertion itself needs silencing.
    const QSignalBlocker quiet(Tree);
    Tree->addTopLevelItem(item);
}

void TVTRsimplePropEdit::Clear() { Tree->clear(); }

int TVTRsimplePropEdit::RowCount() const { return Tree->topLevelItemCount(); }

// A row out of range gives an empty text, the same as an empty value.
QString TVTRsimplePropEdit::Value(int row) const {
    const QTreeWidgetItem* item = Tree->topLevelItem(row);
    return item ? item->text(1) : QString();
}

void TVTRsimplePropEdit::SetValue(int row, const QString& value) {
    if (QTreeWidgetItem* item = Tree->topLevelItem(row)) {
        // Blocks only the grid's own signals, so ValueChanged stays quiet while the model still
        // tells the view to repaint.
        const QSignalBlocker quiet(Tree);
        item->setText(1, value);
    }
}

int TVTRsimplePropEdit::Kind(int row) const {
    const QTreeWidgetItem* item = Tree->topLevelItem(row);
    // An unknown row cannot be told from a row added as pkNone.
    return item ? item->data(0, KindRole).toInt() : pkNone;
}

QStringList TVTRsimplePropEdit::GetValues() const {
    QStringList values;
    for (int i = 0; i < RowCount(); ++i) values << Value(i);
    return values;
}

void TVTRsimplePropEdit::CommitEdit() {
    // An open editor is a visible child of the grid's viewport: commit what it shows.
    for (QWidget* editor : Tree->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisibleTo(Tree->viewport())) continue;
        // The commit must come before the close, which gives up the editor and the text in it.
        emit Chooser->commitData(editor);
        emit Chooser->closeEditor(editor, QAbstractItemDelegate::NoHint);
        return;
    }
}

}  // namespace pbx
