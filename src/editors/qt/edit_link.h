#pragma once
// TCustomEditLink: the base of every grid cell editor. A link is an item
// delegate that a view sets on a column (or a row); for each edit it creates
// the editor control over the cell, moves the cell's text in and out, and keeps
// the key rules every editor shares:
//   - as in a spreadsheet: Tab commits and opens the editor of the next
//     editable cell (to the right, then on at the next row), Shift+Tab of the
//     previous one; Enter without Shift, Ctrl or Alt commits and moves to the
//     cell below; Escape cancels. A commit the view refuses stays on its cell.
//     These keys are consumed, so no dialog button or shortcut sees them;
//     Enter with a modifier does nothing while editing;
//   - losing the focus to anything outside the editor (a click elsewhere in
//     the grid, another control) commits;
//   - a commit whose text equals the text at edit start raises no new-text
//     event: the model is not written and NewText is not emitted.
// A committed new text goes to the view's new-text handler when it set one
// (where it validates, stores and sets its changed flag), else to the model
// (setData, Qt::EditRole); then NewText is emitted.
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

class QKeyEvent;

namespace pbx {

class TCustomEditLink : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TCustomEditLink(QObject* parent = nullptr);

    // Receives every committed new text instead of the model.
    using TNewTextHandler = std::function<void(const QModelIndex& index, const QString& text)>;
    void SetNewTextHandler(TNewTextHandler handler) { NewTextHandler = std::move(handler); }

    // The text of a cell as an editor shows it: the edit role, else the display role.
    static QString CellText(const QModelIndex& index);
    // The text an editor control holds now (what a commit would store).
    QString EditorText(QWidget* editor) const { return GetText(editor); }

    // The key and focus rules for an event of one of this link's editors (what
    // a delegate that hands out this link's editors forwards).
    bool EditorEvent(QObject* editor, QEvent* event) { return eventFilter(editor, event); }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

signals:
    // A committed text that differs from the text at edit start.
    void NewText(const QModelIndex& index, const QString& text);

protected:
    // The editor control of this kind, for the cell at index.
    virtual QWidget* CreateControl(QWidget* parent, const QModelIndex& index) const = 0;
    virtual QString GetText(QWidget* control) const = 0;
    virtual void SetText(QWidget* control, const QString& text) const = 0;
    // Runs once the control is shown and focused: the combo drops its list,
    // the date editor opens its calendar.
    virtual void AfterBegin(QWidget*) const {}
    // A key press the kind handles before the shared rules; true when consumed.
    virtual bool KeyDown(QWidget*, QKeyEvent*) const { return false; }
    // Whether an Enter or Escape belongs to the control rather than to the edit
    // (a combo whose list is dropped down selects or closes with them).
    virtual bool ControlTakesEnterEscape(QWidget*) const { return false; }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Where the grid goes after a commit.
    enum class TMove { Stay, Next, Previous, Down };
    // Ends the edit: the text is committed when it changed, then the grid
    // moves as asked (not after a commit the model refused). Safe to re-enter
    // (the focus loss that closing the editor causes does not end it twice).
    void EndEdit(QWidget* editor, TMove move = TMove::Stay);
    // Cancels the edit: the cell keeps its text.
    void CancelEdit(QWidget* editor);

private:
    TNewTextHandler NewTextHandler;
};

}  // namespace pbx
