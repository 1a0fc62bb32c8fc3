#pragma once
// TComboEditLink: the choice editor of grid cells (the COS column, the
// functions and parameters of the keys view, the serial settings of the
// connection dialog). Its list drops down as soon as the edit begins; while the
// list is down, Enter and Escape select or close in the list, otherwise they end
// or cancel the edit.
//   DropDownList: only the items can be chosen; a cell text that is no item
//                 shows no selection, and the text out is the chosen item.
//   DropDown:     free typing with the list; typing completes to the first item
//                 that begins with the typed text (any case) and selects the
//                 completed tail (AutoComplete Complete), or narrows the list to
//                 the items that begin with it (Limit).
//   Simple:       free typing with the list always shown below the text; the
//                 editor is 104 pixels taller than the cell, for its list.
#include <QStringList>
#include <functional>

#include "editors/qt/edit_link.h"

class QComboBox;

namespace pbx {

enum class TComboStyle { DropDown, Simple, DropDownList };
enum class TAutoCompleteMode { None, Complete, Limit };

class TComboEditLink : public TCustomEditLink {
    Q_OBJECT
public:
    TComboEditLink(const QStringList& items, bool sorted, TComboStyle style, QObject* parent = nullptr);
    // The items as a comma text ("COM1,COM2", "\"7 bits\",\"8 bits\"").
    TComboEditLink(const QString& commaItems, bool sorted, TComboStyle style, QObject* parent = nullptr);

    TComboStyle Style() const { return Style_; }
    bool Sorted() const { return Sorted_; }
    const QStringList& PickList() const { return PickList_; }
    void SetPickList(const QStringList& items) { PickList_ = items; }
    TAutoCompleteMode AutoCompleteMode() const { return AutoComplete_; }
    void SetAutoCompleteMode(TAutoCompleteMode mode) { AutoComplete_ = mode; }

    // The items of each cell, where they differ from cell to cell (the keys
    // view: the choices of a key's parameter). Replaces PickList when set.
    using TPickListProvider = std::function<QStringList(const QModelIndex& index)>;
    void SetPickListProvider(TPickListProvider provider) { Provider = std::move(provider); }

    // The items of a comma text.
    static QStringList SplitCommaText(const QString& text);

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // How much taller than its cell the simple-style editor is.
    static constexpr int kSimpleListHeight = 104;

protected:
    QWidget* CreateControl(QWidget* parent, const QModelIndex& index) const override;
    QString GetText(QWidget* control) const override;
    void SetText(QWidget* control, const QString& text) const override;
    void AfterBegin(QWidget* control) const override;
    bool ControlTakesEnterEscape(QWidget* control) const override;

private:
    QStringList PickList_;
    bool Sorted_;
    TComboStyle Style_;
    TAutoCompleteMode AutoComplete_ = TAutoCompleteMode::Complete;
    TPickListProvider Provider;
};

}  // namespace pbx
