/*
 * Lets one delegate serve cells that need different editors. createEditor asks the choice function
 * for a link and marks the new editor with it; the later calls for that editor, from filling to
 * committing and key handling, find the link through the mark. In the other direction, the adopted
 * links' signals are re-emitted as the chooser's own.
 */
#include "editors/qt/edit_link_chooser.h"

namespace pbx {

namespace {
// Kept on the editor so that a running edit stays with its link even if the choice for the cell
// would now differ.
constexpr char kLink[] = "pbxEditLink";  // the link that made an editor
}

TEditLinkChooser::TEditLinkChooser(TChoice choice, QObject* parent)
    : QStyledItemDelegate(parent), Choice(std::move(choice)) {}

void TEditLinkChooser::AdoptLink(TCustomEditLink* link) {
    link->setParent(this);
    // The view listens only to the chooser. EndEdit reads the refused mark right after emitting
    // commitData, so the commit must run through the view and back to setModelData within that
    // emit.
    connect(link, &QAbstractItemDelegate::commitData, this, &QAbstractItemDelegate::commitData);
    connect(link, &QAbstractItemDelegate::closeEditor, this, &QAbstractItemDelegate::closeEditor);
    connect(link, &TCustomEditLink::NewText, this, &TEditLinkChooser::NewText);
}

TCustomEditLink* TEditLinkChooser::LinkOf(QObject* editor) {
    return editor != nullptr ? qobject_cast<TCustomEditLink*>(editor->property(kLink).value<QObject*>()) : nullptr;
}

QWidget* TEditLinkChooser::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    TCustomEditLink* link = Choice ? Choice(index) : nullptr;
    // Without an editor the view starts no edit, which is how a cell is kept from being edited.
    if (link == nullptr) return nullptr;
    QWidget* editor = link->createEditor(parent, option, index);
    if (editor != nullptr) editor->setProperty(kLink, QVariant::fromValue<QObject*>(link));
    return editor;
}

void TEditLinkChooser::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (TCustomEditLink* link = LinkOf(editor)) link->setEditorData(editor, index);
}

void TEditLinkChooser::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (TCustomEditLink* link = LinkOf(editor)) link->setModelData(editor, model, index);
}

void TEditLinkChooser::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    if (TCustomEditLink* link = LinkOf(editor)) link->updateEditorGeometry(editor, option, index);
    else QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

bool TEditLinkChooser::eventFilter(QObject* watched, QEvent* event) {
    // The view installs its delegate, the chooser, on the editor: the link
    // that made the editor keeps the key rules.
    TCustomEditLink* link = LinkOf(watched);
    // An object without the mark gets the standard delegate's handling.
    return link != nullptr ? link->EditorEvent(watched, event) : QStyledItemDelegate::eventFilter(watched, event);
}

}  // namespace pbx
