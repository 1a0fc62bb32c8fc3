#include "editors/qt/edit_link.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

namespace pbx {

namespace {

// Per-editor state kept on the control itself (one link serves many edits).
constexpr char kStartText[] = "pbxEditStartText";
constexpr char kStopping[] = "pbxEditStopping";
constexpr char kBegun[] = "pbxEditBegun";
constexpr char kCell[] = "pbxEditCell";

// Whether the view still edits the cell with this editor: a view being torn
// down, or one that already closed the editor itself, gets no late commit.
bool ViewHolds(QWidget* editor) {
    QWidget* viewport = editor->parentWidget();
    auto* view = viewport != nullptr ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
    const auto cell = editor->property(kCell).value<QPersistentModelIndex>();
    return view != nullptr && cell.isValid() && view->indexWidget(cell) == editor;
}

bool IsEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

bool HasEnterModifier(const QKeyEvent* key) {
    return (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
}

bool IsEditKey(const QKeyEvent* key) {
    return IsEnter(key) || key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab ||
           key->key() == Qt::Key_Backtab;
}

bool IsInside(const QWidget* w, const QWidget* editor) {
    for (; w != nullptr; w = w->parentWidget())
        if (w == editor) return true;
    return false;
}

}  // namespace

TCustomEditLink::TCustomEditLink(QObject* parent) : QStyledItemDelegate(parent) {}

QString TCustomEditLink::CellText(const QModelIndex& index) {
    const QVariant edit = index.data(Qt::EditRole);
    return edit.isValid() ? edit.toString() : index.data(Qt::DisplayRole).toString();
}

QWidget* TCustomEditLink::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                       const QModelIndex& index) const {
    QWidget* control = CreateControl(parent, index);
    if (control != nullptr) {
        control->setAutoFillBackground(true);
        control->setProperty(kCell, QVariant::fromValue(QPersistentModelIndex(index)));
    }
    return control;
}

void TCustomEditLink::setEditorData(QWidget* editor, const QModelIndex& index) const {
    SetText(editor, CellText(index));
    // What the control shows now is the text at edit start: a commit that leaves
    // it as it is stores nothing.
    editor->setProperty(kStartText, GetText(editor));
}

void TCustomEditLink::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    const QString text = GetText(editor);
    if (text == editor->property(kStartText).toString()) return;
    if (NewTextHandler) NewTextHandler(index, text);
    else model->setData(index, text, Qt::EditRole);
    // A commit of the same editor (focus lost after Enter) must not store twice.
    editor->setProperty(kStartText, text);
    emit const_cast<TCustomEditLink*>(this)->NewText(index, text);
}

void TCustomEditLink::EndEdit(QWidget* editor) {
    if (editor->property(kStopping).toBool() || !ViewHolds(editor)) return;
    editor->setProperty(kStopping, true);
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TCustomEditLink::CancelEdit(QWidget* editor) {
    if (editor->property(kStopping).toBool() || !ViewHolds(editor)) return;
    editor->setProperty(kStopping, true);
    emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

bool TCustomEditLink::eventFilter(QObject* watched, QEvent* event) {
    // A control made of parts (the simple combo) names the editor on the part
    // that gets the keys.
    QObject* root = watched->property("pbxLinkEditor").value<QObject*>();
    auto* editor = qobject_cast<QWidget*>(root != nullptr ? root : watched);
    if (editor == nullptr) return false;
    switch (event->type()) {
        case QEvent::Show:
            if (!editor->property(kBegun).toBool()) {
                editor->setProperty(kBegun, true);
                // After the view has placed, filled and focused the control.
                QTimer::singleShot(0, editor, [this, editor] {
                    if (editor->isVisible() && !editor->property(kStopping).toBool()) AfterBegin(editor);
                });
            }
            return false;
        case QEvent::ShortcutOverride: {
            // Enter, Escape and Tab are the editor's while it edits, not a
            // dialog's or a menu's shortcut.
            auto* key = static_cast<QKeyEvent*>(event);
            if (IsEditKey(key) && !ControlTakesEnterEscape(editor)) {
                event->accept();
                return true;
            }
            return false;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (ControlTakesEnterEscape(editor)) return false;
            if (KeyDown(editor, key)) return true;
            if (IsEnter(key)) {
                if (!HasEnterModifier(key)) EndEdit(editor);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                CancelEdit(editor);
                return true;
            }
            return key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        }
        case QEvent::FocusOut: {
            // A popup of the control (the combo's list, the calendar) or a
            // child taking the focus is still this edit.
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return false;
            if (IsInside(QApplication::focusWidget(), editor)) return false;
            EndEdit(editor);
            return false;
        }
        default:
            return false;
    }
}

}  // namespace pbx
