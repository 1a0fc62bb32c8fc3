/*
 * Creates, fills and reads back the editor of one grid cell. Qt calls createEditor, where the
 * chooser picks the kind, then setEditorData, and setModelData on commit; the last two tell a list
 * from a text edit by the widget's type. The chooser is asked at each start of editing, so it must
 * hold a callable.
 */
#include "views/qt/cell_delegate.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

namespace pbx {

TCellDelegate::TCellDelegate(TChooser chooser, QObject* parent)
    : QStyledItemDelegate(parent), Chooser(std::move(chooser)) {}

QWidget* TCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const TCellEditorKind kind = Chooser(index);
    switch (kind.Kind) {
    // Without an editor Qt does not start editing, so the cell stays as it is.
    case TCellEditorKind::None: return nullptr;
    case TCellEditorKind::Choice: {
        auto* combo = new QComboBox(parent);
        combo->setObjectName("CellCombo");
        combo->setEditable(false);
        combo->addItems(kind.Items);
        // The list drops down as soon as editing begins.
        QTimer::singleShot(0, combo, [combo] {
            // Runs from the event loop, once Qt has filled and shown the editor; a combo deleted
            // before that drops the call.
            if (combo->isVisible()) combo->showPopup();
        });
        return combo;
    }
    default: break;
    }
    auto* edit = new QLineEdit(parent);
    edit->setObjectName("CellEdit");
    edit->setFrame(false);
    if (kind.MaxLength > 0) edit->setMaxLength(kind.MaxLength);
    if (kind.Kind == TCellEditorKind::Filtered && kind.Filter) {
        // Typing and pasting alike: what is not allowed is dropped at once.
        auto filter = kind.Filter;
        // The filter is captured by copy because kind ends with this method. The setText below
        // does not emit textEdited, so the handler does not call itself.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, filter](const QString& text) {
            const QString kept = QString::fromStdString(filter(text.toStdString()));
            if (kept == text) return;
            const int dropped = text.size() - kept.size();
            // Keeps the cursor behind the text just entered: with a digits filter, an "a" typed
            // into "123" after the 2 gives "12a3" with the cursor at 3; one character is dropped
            // and it returns to 2.
            const int cursor = std::max(0, edit->cursorPosition() - dropped);
            edit->setText(kept);
            edit->setCursorPosition(cursor);
        });
    }
    return edit;
}

void TCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // A text not in the list gives -1, an empty selection; setModelData then returns early and
        // the cell keeps its text.
        combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) edit->setText(text);
}

void TCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        if (combo->currentIndex() < 0) return;
        text = combo->currentText();
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        text = edit->text();
    }
    // An unchanged text raises no edit.
    if (text == index.data(Qt::EditRole).toString()) return;
    model->setData(index, text, Qt::EditRole);
}

}  // namespace pbx
