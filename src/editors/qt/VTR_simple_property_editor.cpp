#include "editors/qt/VTR_simple_property_editor.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

namespace pbx {
namespace {

constexpr int RowHeight = 24;
constexpr int KindRole = Qt::UserRole + 1;
constexpr int ParamsRole = Qt::UserRole + 2;

QStringList SplitParams(const QString& params) {
    QStringList items;
    for (QString item : params.split(',')) {
        item = item.trimmed();
        if (item.size() >= 2 && item.startsWith('"') && item.endsWith('"')) item = item.mid(1, item.size() - 2);
        items << item;
    }
    if (params.isEmpty()) items.clear();
    return items;
}

QString EditorText(QWidget* editor) {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) return combo->currentIndex() < 0 ? QString() : combo->currentText();
    if (auto* date = qobject_cast<QDateEdit*>(editor)) return date->text();
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) return spin->text();
    if (auto* check = qobject_cast<QCheckBox*>(editor)) return check->isChecked() ? "True" : "False";
    if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->text();
    return {};
}

void SetEditorText(QWidget* editor, const QString& text) {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
    } else if (auto* date = qobject_cast<QDateEdit*>(editor)) {
        QDate d = QDate::fromString(text, date->displayFormat());
        date->setDate(d.isValid() ? d : QDate::currentDate());
    } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        spin->setValue(text.toInt());
    } else if (auto* check = qobject_cast<QCheckBox*>(editor)) {
        check->setChecked(text == "True");
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(text);
    }
}

class TPropDelegate : public QStyledItemDelegate {
public:
    explicit TPropDelegate(TVTRsimplePropEdit* owner) : QStyledItemDelegate(owner) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        if (index.column() != 1) return nullptr;
        const QModelIndex name = index.siblingAtColumn(0);
        QWidget* editor = CreatePropertyEditor(name.data(KindRole).toInt(),
                                               SplitParams(name.data(ParamsRole).toString()), parent);
        // The list drops down as soon as the edit begins.
        if (auto* combo = qobject_cast<QComboBox*>(editor)) QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
        Open = editor;
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        SetEditorText(editor, index.data(Qt::DisplayRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const QString text = EditorText(editor);
        if (text != index.data(Qt::DisplayRole).toString()) model->setData(index, text, Qt::DisplayRole);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(RowHeight);
        return size;
    }
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font.setBold(index.column() == 0);
    }
    // Commits and closes the editor that is open, if any.
    void Finish() {
        if (Open.isNull()) return;
        QWidget* editor = Open.data();
        Open.clear();
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

private:
    mutable QPointer<QWidget> Open;
};

}  // namespace

QWidget* CreatePropertyEditor(int kind, const QStringList& params, QWidget* parent) {
    switch (kind) {
        case pkText: return new QLineEdit(parent);
        case pkNumber: {
            auto* edit = new QLineEdit(parent);
            const QString sep = QLocale().decimalPoint();
            const QString pattern = !params.isEmpty() && params[0] == "float"
                                        ? QString("(\\d+(%1\\d*)?)?").arg(QRegularExpression::escape(sep))
                                        : QString("\\d*");
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
            return edit;
        }
        case pkIpAddress: {
            auto* edit = new QLineEdit(parent);
            edit->setMaxLength(15);
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression("(\\d+(\\.\\d*){0,3})?"), edit));
            return edit;
        }
        case pkMask: {
            auto* edit = new QLineEdit(parent);
            const QString blank = params.size() > 1 && !params[1].isEmpty() ? params[1].left(1) : QString("_");
            if (!params.isEmpty()) edit->setInputMask(params[0] + ";" + blank);
            return edit;
        }
        case pkSpin: {
            auto* spin = new QSpinBox(parent);
            if (params.size() > 2) {
                spin->setSingleStep(params[0].toInt());
                spin->setRange(params[1].toInt(), params[2].toInt());
            }
            return spin;
        }
        case pkCombo: {
            auto* combo = new QComboBox(parent);
            combo->addItems(params);
            return combo;
        }
        case pkDate: {
            auto* date = new QDateEdit(parent);
            date->setCalendarPopup(true);
            date->setDisplayFormat("dd.MM.yyyy");
            return date;
        }
        case pkCheck: return new QCheckBox(parent);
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
    Tree->setUniformRowHeights(true);
    Tree->setAllColumnsShowFocus(true);
    Tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    Tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::EditKeyPressed);
    Tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Tree->setItemDelegate(new TPropDelegate(this));
    connect(Tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 1) emit ValueChanged(Tree->indexOfTopLevelItem(item), item->text(1));
    });
}

void TVTRsimplePropEdit::AddRow(int kind, const QString& name, const QString& value, const QString& params) {
    auto* item = new QTreeWidgetItem(QStringList{name, value});
    item->setData(0, KindRole, kind);
    item->setData(0, ParamsRole, params);
    item->setBackground(0, Tree->palette().button());
    // Only the value column is edited, and only when its kind has an editor.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | (kind == pkNone ? Qt::NoItemFlags : Qt::ItemIsEditable));
    const QSignalBlocker quiet(Tree);
    Tree->addTopLevelItem(item);
}

void TVTRsimplePropEdit::Clear() { Tree->clear(); }

int TVTRsimplePropEdit::RowCount() const { return Tree->topLevelItemCount(); }

QString TVTRsimplePropEdit::Value(int row) const {
    const QTreeWidgetItem* item = Tree->topLevelItem(row);
    return item ? item->text(1) : QString();
}

void TVTRsimplePropEdit::SetValue(int row, const QString& value) {
    if (QTreeWidgetItem* item = Tree->topLevelItem(row)) {
        const QSignalBlocker quiet(Tree);
        item->setText(1, value);
    }
}

int TVTRsimplePropEdit::Kind(int row) const {
    const QTreeWidgetItem* item = Tree->topLevelItem(row);
    return item ? item->data(0, KindRole).toInt() : pkNone;
}

QStringList TVTRsimplePropEdit::GetValues() const {
    QStringList values;
    for (int i = 0; i < RowCount(); ++i) values << Value(i);
    return values;
}

void TVTRsimplePropEdit::CommitEdit() {
    if (auto* delegate = dynamic_cast<TPropDelegate*>(Tree->itemDelegate())) delegate->Finish();
}

}  // namespace pbx
