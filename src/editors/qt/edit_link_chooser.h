#pragma once
// TEditLinkChooser: one delegate for a grid whose cells of a column need
// different editors, chosen cell by cell: the keys view (a parameter edited with
// a choice list, a text editor or not at all, by the key's function) and the
// property grid (an editor kind per row). The view sets the chooser as its
// delegate; a function picks the link for each cell, or none for a cell that is
// not edited. The chooser owns the links it was given and forwards their
// commits, closes and new texts, so the view sees one delegate.
#include <QStyledItemDelegate>
#include <functional>

#include "editors/qt/edit_link.h"

namespace pbx {

class TEditLinkChooser : public QStyledItemDelegate {
    Q_OBJECT
public:
    using TChoice = std::function<TCustomEditLink*(const QModelIndex& index)>;
    explicit TEditLinkChooser(TChoice choice = {}, QObject* parent = nullptr);

    void SetChoice(TChoice choice) { Choice = std::move(choice); }
    // Takes a link the choice may return: owned and its signals forwarded.
    // Returns the link, so `auto* names = chooser->Adopt(new TEditEditLink)`.
    template <class TLink>
    TLink* Adopt(TLink* link) {
        AdoptLink(link);
        return link;
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

signals:
    // A committed text that differs from the text at edit start, of any link.
    void NewText(const QModelIndex& index, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AdoptLink(TCustomEditLink* link);
    static TCustomEditLink* LinkOf(QObject* editor);

    TChoice Choice;
};

}  // namespace pbx
