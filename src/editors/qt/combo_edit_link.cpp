// The choice cell editor in its three styles, with completion and narrowing.
#include "editors/qt/combo_edit_link.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "editors/editor_values.h"

namespace pbx {

namespace {

bool BeginsWith(const QString& item, const QString& text) { return item.startsWith(text, Qt::CaseInsensitive); }

// The Limit mode: only the items that begin with the text are listed (all of
// them while the text is empty).
void NarrowList(QListView* list, int count, const std::function<QString(int)>& itemText, const QString& text) {
    for (int row = 0; row < count; ++row) list->setRowHidden(row, !BeginsWith(itemText(row), text));
}

// The Complete mode: a typed text grows to the first item that begins with it
// (any case) in the item's own spelling, with the completed tail selected, so
// the next typed character replaces it. Erasing completes nothing.
void CompleteWhileTyping(QLineEdit* edit, std::function<QStringList()> items) {
    auto typed = std::make_shared<QString>();
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, items, typed](const QString& text) {
        const bool grew = text.size() > typed->size() && text.startsWith(*typed, Qt::CaseInsensitive);
        *typed = text;
        if (!grew || text.isEmpty() || edit->cursorPosition() != text.size()) return;
        for (const QString& item : items()) {
            if (!BeginsWith(item, text)) continue;
            edit->setText(item);
            edit->setSelection(item.size(), static_cast<int>(text.size()) - static_cast<int>(item.size()));
            return;
        }
    });
}

// While the list of an editable combo is down, the keys that edit text still
// go to its text line (the list keeps Up, Down, Page Up, Page Down, Enter and
// Escape), so the user can type at once after the edit begins.
class TTypeIntoEdit : public QObject {
public:
    TTypeIntoEdit(QLineEdit* edit, QObject* parent) : QObject(parent), Edit(edit) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                return false;
            case Qt::Key_Backspace:
            case Qt::Key_Delete:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Home:
            case Qt::Key_End:
                break;
            default:
                if (key->text().isEmpty() || !key->text().front().isPrint()) return false;
        }
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(Edit, &copy);
        return true;
    }

private:
    QLineEdit* Edit;
};

}  // namespace

// The simple style: a text line with the list always shown below it. Up and
// Down walk the list; clicking an item takes its text.
class TSimpleComboBox : public QWidget {
public:
    TSimpleComboBox(const QStringList& items, TAutoCompleteMode mode, QWidget* parent)
        : QWidget(parent), Edit(new QLineEdit(this)), List(new QListWidget(this)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(Edit);
        layout->addWidget(List, 1);
        List->addItems(items);
        List->setFocusPolicy(Qt::NoFocus);
        setFocusProxy(Edit);
        Edit->installEventFilter(this);
        connect(List, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Edit->setText(item->text()); });
        if (mode == TAutoCompleteMode::Complete) CompleteWhileTyping(Edit, [this] { return Items(); });
        if (mode == TAutoCompleteMode::Limit)
            connect(Edit, &QLineEdit::textEdited, this, [this](const QString& text) {
                NarrowList(
                    List, List->count(), [this](int row) { return List->item(row)->text(); }, text);
            });
    }

    QLineEdit* const Edit;
    QListWidget* const List;

    QStringList Items() const {
        QStringList items;
        for (int row = 0; row < List->count(); ++row) items << List->item(row)->text();
        return items;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != Edit || event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
        int row = List->currentRow();
        do row += key == Qt::Key_Up ? -1 : 1;
        while (row >= 0 && row < List->count() && List->isRowHidden(row));
        if (row >= 0 && row < List->count()) {
            List->setCurrentRow(row);
            Edit->setText(List->item(row)->text());
            Edit->selectAll();
        }
        return true;
    }
};

QStringList TComboEditLink::SplitCommaText(const QString& text) {
    QStringList items;
    for (const std::string& item : pbx::SplitCommaText(text.toStdString())) items << QString::fromStdString(item);
    return items;
}

TComboEditLink::TComboEditLink(const QStringList& items, bool sorted, TComboStyle style, QObject* parent)
    : TCustomEditLink(parent), PickList_(items), Sorted_(sorted), Style_(style) {}

TComboEditLink::TComboEditLink(const QString& commaItems, bool sorted, TComboStyle style, QObject* parent)
    : TComboEditLink(SplitCommaText(commaItems), sorted, style, parent) {}

QWidget* TComboEditLink::CreateControl(QWidget* parent, const QModelIndex& index) const {
    QStringList items = Provider ? Provider(index) : PickList_;
    if (Sorted_) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(items.begin(), items.end(),
                         [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    }
    if (Style_ == TComboStyle::Simple) {
        auto* simple = new TSimpleComboBox(items, AutoComplete_, parent);
        // Its keys reach the text line, not the box: the edit rules watch both.
        simple->Edit->installEventFilter(const_cast<TComboEditLink*>(this));
        simple->Edit->setProperty("pbxLinkEditor", QVariant::fromValue<QObject*>(simple));
        return simple;
    }
    auto* combo = new QComboBox(parent);
    combo->addItems(items);
    combo->setMaxVisibleItems(16);
    // Styles that open the list around the current item ignore the limit and
    // cover the screen with a long list (46 key functions, 64 classes of
    // service): a plain drop-down list that scrolls keeps it.
    combo->setStyleSheet("QComboBox { combobox-popup: 0; }");
    // The list is as wide as its longest item, even where the cell is narrower.
    int widest = 0;
    for (const QString& item : items) widest = std::max(widest, combo->fontMetrics().horizontalAdvance(item));
    combo->view()->setMinimumWidth(widest + combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16);
    if (Style_ == TComboStyle::DropDown) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        if (AutoComplete_ == TAutoCompleteMode::Complete)
            CompleteWhileTyping(combo->lineEdit(), [combo] {
                QStringList all;
                for (int row = 0; row < combo->count(); ++row) all << combo->itemText(row);
                return all;
            });
        if (AutoComplete_ == TAutoCompleteMode::Limit)
            connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [combo](const QString& text) {
                if (auto* list = qobject_cast<QListView*>(combo->view()))
                    NarrowList(
                        list, combo->count(), [combo](int row) { return combo->itemText(row); }, text);
            });
        // The list follows the text: the item it equals, or the first it begins.
        connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [combo] {
            const QString text = combo->lineEdit()->text();
            int row = combo->findText(text, Qt::MatchFixedString);
            if (row < 0 && !text.isEmpty()) row = combo->findText(text, Qt::MatchStartsWith);
            if (row >= 0) combo->view()->setCurrentIndex(combo->model()->index(row, 0));
        });
        combo->view()->installEventFilter(new TTypeIntoEdit(combo->lineEdit(), combo));
    }
    return combo;
}

QString TComboEditLink::GetText(QWidget* control) const {
    if (auto* simple = dynamic_cast<TSimpleComboBox*>(control)) return simple->Edit->text();
    auto* combo = static_cast<QComboBox*>(control);
    if (combo->isEditable()) return combo->currentText();
    return combo->currentIndex() < 0 ? QString() : combo->itemText(combo->currentIndex());
}

void TComboEditLink::SetText(QWidget* control, const QString& text) const {
    if (auto* simple = dynamic_cast<TSimpleComboBox*>(control)) {
        const auto found = simple->List->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        simple->List->setCurrentRow(found.isEmpty() ? -1 : simple->List->row(found.front()));
        simple->Edit->setText(text);
        return;
    }
    auto* combo = static_cast<QComboBox*>(control);
    // The item equal to the text (exactly), none when there is no such item.
    combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (combo->isEditable()) combo->setEditText(text);
}

void TComboEditLink::AfterBegin(QWidget* control) const {
    if (auto* combo = qobject_cast<QComboBox*>(control)) combo->showPopup();
}

bool TComboEditLink::ControlTakesEnterEscape(QWidget* control) const {
    auto* combo = qobject_cast<QComboBox*>(control);
    return combo != nullptr && combo->view() != nullptr && combo->view()->isVisible();
}

void TComboEditLink::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    TCustomEditLink::updateEditorGeometry(editor, option, index);
    if (Style_ == TComboStyle::Simple) editor->resize(editor->width(), editor->height() + kSimpleListHeight);
}

}  // namespace pbx
