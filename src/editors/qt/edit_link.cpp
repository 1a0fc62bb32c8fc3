// The key, focus and commit rules every cell editor shares.
#include "editors/qt/edit_link.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QTimer>

namespace pbx {

namespace {

// Per-editor state kept on the control itself (one link serves many edits).
constexpr char kStartText[] = "pbxEditStartText";
constexpr char kStopping[] = "pbxEditStopping";
constexpr char kBegun[] = "pbxEditBegun";
constexpr char kCell[] = "pbxEditCell";
constexpr char kRefused[] = "pbxEditRefused";
constexpr char kListOf[] = "pbxEditListOf";  // on a combo's list: the combo

QAbstractItemView* ViewOf(QWidget* editor) {
    QWidget* viewport = editor->parentWidget();
    return viewport != nullptr ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
}

// Whether the view still edits the cell with this editor: a view being torn
// down, or one that already closed the editor itself, gets no late commit.
bool ViewHolds(QWidget* editor) {
    QAbstractItemView* view = ViewOf(editor);
    const auto cell = editor->property(kCell).value<QPersistentModelIndex>();
    return view != nullptr && cell.isValid() && view->indexWidget(cell) == editor;
}

// The rows and the columns of a grid as the user sees them: hidden ones left
// out, columns in the order of the header (columns can be moved).
struct TShownCells {
    std::vector<int> Rows, Columns;
    explicit TShownCells(QAbstractItemView* view) {
        const QAbstractItemModel* model = view->model();
        auto* table = qobject_cast<QTableView*>(view);
        for (int r = 0; r < model->rowCount(); ++r)
            if (table == nullptr || !table->isRowHidden(r)) Rows.push_back(r);
        for (int v = 0; v < model->columnCount(); ++v) {
            const int c = table != nullptr ? table->horizontalHeader()->logicalIndex(v) : v;
            if (c >= 0 && (table == nullptr || !table->isColumnHidden(c))) Columns.push_back(c);
        }
    }
    static int Find(const std::vector<int>& in, int value) {
        for (std::size_t i = 0; i < in.size(); ++i)
            if (in[i] == value) return static_cast<int>(i);
        return -1;
    }
};

// The cell the grid goes to from `from`: the next or previous editable cell
// in reading order (row by row), or the cell below; invalid when there is none.
QModelIndex CellAfter(QAbstractItemView* view, const QModelIndex& from, bool down, int step) {
    const TShownCells shown(view);
    const int row = TShownCells::Find(shown.Rows, from.row()), col = TShownCells::Find(shown.Columns, from.column());
    if (row < 0 || col < 0) return {};
    QAbstractItemModel* model = view->model();
    if (down) {
        const int below = row + 1;
        return below < static_cast<int>(shown.Rows.size()) ? model->index(shown.Rows[below], from.column()) : QModelIndex();
    }
    const long long width = static_cast<long long>(shown.Columns.size());
    const long long cells = width * static_cast<long long>(shown.Rows.size());
    for (long long at = row * width + col + step; at >= 0 && at < cells; at += step) {
        const QModelIndex cell = model->index(shown.Rows[at / width], shown.Columns[at % width]);
        if (cell.flags() & Qt::ItemIsEditable) return cell;
    }
    return {};
}

bool IsTab(const QKeyEvent* key) { return key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab; }
bool IsBackTab(const QKeyEvent* key) {
    return key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
}

// Tab on a dropped-down list takes the highlighted item, as a click would.
void TakeHighlighted(QWidget* editor) {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (combo == nullptr || combo->view() == nullptr) return;
    const QModelIndex highlighted = combo->view()->currentIndex();
    if (highlighted.isValid()) combo->setCurrentIndex(highlighted.row());
    combo->hidePopup();
}

bool IsEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

bool HasEnterModifier(const QKeyEvent* key) {
    return (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
}

bool IsEditKey(const QKeyEvent* key) {
    return IsEnter(key) || key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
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

QWidget* TCustomEditLink::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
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
    if (NewTextHandler)
        NewTextHandler(index, text);
    else if (!model->setData(index, text, Qt::EditRole))
        editor->setProperty(kRefused, true);  // the grid stays on the cell
    // A commit of the same editor (focus lost after Enter) must not store twice.
    editor->setProperty(kStartText, text);
    emit const_cast<TCustomEditLink*>(this)->NewText(index, text);
}

void TCustomEditLink::EndEdit(QWidget* editor, TMove move) {
    if (editor->property(kStopping).toBool() || !ViewHolds(editor)) return;
    editor->setProperty(kStopping, true);
    const QPointer<QAbstractItemView> view = ViewOf(editor);
    const auto cell = editor->property(kCell).value<QPersistentModelIndex>();
    emit commitData(editor);
    const bool refused = editor->property(kRefused).toBool();
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (move == TMove::Stay || refused || view.isNull() || !cell.isValid()) return;
    // Found after the commit: a committed key function changes which of
    // its cells can be edited.
    const QModelIndex next = CellAfter(view, cell, move == TMove::Down, move == TMove::Previous ? -1 : 1);
    if (!next.isValid()) return;
    view->setCurrentIndex(next);
    view->scrollTo(next);
    if (move != TMove::Down) view->edit(next);
}

void TCustomEditLink::CancelEdit(QWidget* editor) {
    if (editor->property(kStopping).toBool() || !ViewHolds(editor)) return;
    editor->setProperty(kStopping, true);
    emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

bool TCustomEditLink::eventFilter(QObject* watched, QEvent* event) {
    // A control made of parts (the simple combo) names the editor on the part
    // that gets the keys.
    // Of a dropped-down list only Tab is the edit's: the list keeps its other
    // keys and its focus changes.
    if (auto* combo = qobject_cast<QWidget*>(watched->property(kListOf).value<QObject*>())) {
        if (event->type() != QEvent::KeyPress || !IsTab(static_cast<QKeyEvent*>(event))) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0) return false;
        TakeHighlighted(combo);
        EndEdit(combo, IsBackTab(key) ? TMove::Previous : TMove::Next);
        return true;
    }
    QObject* root = watched->property("pbxLinkEditor").value<QObject*>();
    auto* editor = qobject_cast<QWidget*>(root != nullptr ? root : watched);
    if (editor == nullptr) return false;
    switch (event->type()) {
        case QEvent::Show:
            if (!editor->property(kBegun).toBool()) {
                editor->setProperty(kBegun, true);
                // After the view has placed, filled and focused the control.
                QTimer::singleShot(0, editor, [this, editor] {
                    if (!editor->isVisible() || editor->property(kStopping).toBool()) return;
                    AfterBegin(editor);
                    // Tab on a dropped-down list reaches the list, not the combo.
                    if (auto* combo = qobject_cast<QComboBox*>(editor); combo != nullptr && combo->view() != nullptr &&
                                                                        !combo->view()->property(kListOf).isValid()) {
                        combo->view()->setProperty(kListOf, QVariant::fromValue<QObject*>(combo));
                        combo->view()->installEventFilter(const_cast<TCustomEditLink*>(this));
                    }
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
            if (IsTab(key) && (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
                EndEdit(editor, IsBackTab(key) ? TMove::Previous : TMove::Next);
                return true;
            }
            if (ControlTakesEnterEscape(editor)) return false;
            if (KeyDown(editor, key)) return true;
            if (IsEnter(key)) {
                if (!HasEnterModifier(key)) EndEdit(editor, TMove::Down);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                CancelEdit(editor);
                return true;
            }
            return IsTab(key);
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
