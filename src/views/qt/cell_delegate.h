#pragma once
// TCellDelegate: the in-place editors of the grids, chosen per cell by the
// view: a plain text edit cut to its field, an edit that keeps only allowed
// characters (typed or pasted), or a drop-down list that opens at once.
// Enter commits, Escape cancels, leaving the cell commits; the model stores
// the text only when it differs from the cell's.
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>
#include <string>
#include <string_view>

namespace pbx {

struct TCellEditorKind {
    enum Kind { None, Text, Filtered, Choice } Kind = None;
    int MaxLength = 0;  // characters; 0 without a limit
    // Filtered: the text the edit keeps of what was typed or pasted.
    std::function<std::string(std::string_view)> Filter;
    QStringList Items;  // Choice: in this order, no free typing
};

class TCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using TChooser = std::function<TCellEditorKind(const QModelIndex& index)>;
    TCellDelegate(TChooser chooser, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    TChooser Chooser;
};

}  // namespace pbx
