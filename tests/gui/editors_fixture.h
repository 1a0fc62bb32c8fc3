#pragma once
// A one-row grid for the cell editor tests: column 0 "#" (not editable), column
// 1 edited by the link under test, column 2 a second editable cell to click
// into, and a line edit beside the grid to move the focus to. It counts the new
// texts the link reports and the writes the model receives.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "editors/qt/edit_link.h"

namespace pbx::test {

class TEditGrid {
public:
    // A grid of one row with the link on column 1.
    TEditGrid(TCustomEditLink* link, const QString& cellText) : TEditGrid(link, QStringList{cellText}) {
        QObject::connect(link, &TCustomEditLink::NewText,
                         [this](const QModelIndex&, const QString& text) { NewTexts.push_back(text); });
    }
    // A grid of one row per cell text with the delegate on column 1; the
    // caller counts its new texts.
    TEditGrid(QAbstractItemDelegate* delegate, const QStringList& cellTexts)
        : Link(qobject_cast<TCustomEditLink*>(delegate)), Model(static_cast<int>(cellTexts.size()), 3) {
        for (int row = 0; row < cellTexts.size(); ++row) {
            Model.setItem(row, 0, new QStandardItem(QString::number(row + 1)));
            Model.item(row, 0)->setEditable(false);
            Model.setItem(row, 1, new QStandardItem(cellTexts[row]));
            Model.setItem(row, 2, new QStandardItem("other"));
        }
        View = new QTableView(&Window);
        Other = new QLineEdit(&Window);
        auto* layout = new QVBoxLayout(&Window);
        layout->addWidget(View);
        layout->addWidget(Other);
        View->setModel(&Model);
        View->setItemDelegateForColumn(1, delegate);
        View->setEditTriggers(QAbstractItemView::NoEditTriggers);
        delegate->setParent(View);
        QObject::connect(&Model, &QStandardItemModel::dataChanged, [this] { ++ModelWrites; });
        Window.resize(480, 320);
        Window.show();
        QApplication::setActiveWindow(&Window);
        QApplication::processEvents();
    }

    QModelIndex Cell(int row = 0) const { return Model.index(row, 1); }
    QString CellText(int row = 0) const { return Model.item(row, 1)->text(); }

    // Starts the edit of the cell, as a double-click would, and lets the
    // editor finish beginning (the combo drops its list, the calendar opens).
    QWidget* Begin(int row = 0) {
        EditedRow = row;
        View->setFocus();
        View->setCurrentIndex(Cell(row));
        View->edit(Cell(row));
        QApplication::processEvents();
        QApplication::processEvents();
        return Editor();
    }
    // The open editor, null when the edit has ended.
    QWidget* Editor() const { return View->indexWidget(Cell(EditedRow)); }

    // Where typed keys go: the widget with the keyboard focus inside the editor
    // (a dropped list, the calendar) or the editor itself.
    QWidget* KeyTarget() const {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup != nullptr) return popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr ? focus : Editor();
    }
    void Type(const QString& text) { QTest::keyClicks(KeyTarget(), text); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(KeyTarget(), key, modifiers);
        QApplication::processEvents();
    }
    void Paste(const QString& text) {
        QApplication::clipboard()->setText(text);
        Key(Qt::Key_V, Qt::ControlModifier);
    }
    void FocusElsewhere() {
        Other->setFocus();
        QApplication::processEvents();
    }
    void ClickOtherCell() {
        const QRect r = View->visualRect(Model.index(0, 2));
        QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    }

    TCustomEditLink* Link;  // null when the delegate is no single link
    int EditedRow = 0;
    QWidget Window;
    QStandardItemModel Model;
    QTableView* View = nullptr;
    QLineEdit* Other = nullptr;
    std::vector<QString> NewTexts;
    int ModelWrites = 0;
};

// One row of an editor's key table: what the user does in the open editor, and
// what the cell holds afterwards.
struct TKeyCase {
    const char* Name;
    QString CellText;                              // the cell before the edit
    std::function<void(TEditGrid&)> Do;            // the user's keys
    QString Expected;                              // the cell afterwards
    bool NewTextRaised;                            // whether a new-text event came
    bool StillEditing = false;                     // the editor is still open
};

}  // namespace pbx::test
