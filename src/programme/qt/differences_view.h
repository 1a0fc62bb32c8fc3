#pragma once
// TDifferencesView: the differences between two programmes as a list grouped
// by view (Extensions, Speed dials, Keys, ...), a check box per row and per
// view, a filter box, the count line, "Copy as text", and, when the caller
// names one, a button for what to do with the checked changes. The list's
// logic is TProgrammeDifferences': checking a row checks the rows that go
// with it. TDifferencesDialog puts the view in a dialog with a few words
// above it.
#include <QDialog>
#include <QWidget>

#include "programme/programme_differences.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pbx {

class TDifferencesView : public QWidget {
    Q_OBJECT
public:
    enum { colView, colRecord, colField, colOld, colNew, colNote, ColumnCount };

    // `action` is the caption of the action button ("Restore the checked
    // changes"); empty for none. The differences outlive the view.
    TDifferencesView(TProgrammeDifferences& differences, const QString& action, QWidget* parent = nullptr);

    TProgrammeDifferences& Differences() { return Model; }
    QTreeWidget* Tree() { return List; }
    QPushButton* ActionButton() { return Action; }  // nullptr without one

    void SetFilter(const QString& text);
    void SetRowChecked(std::size_t row, bool on);
    void SetGroupChecked(std::size_t group, bool on);
    // The count line as shown ("23 changes in 3 views; 20 checked").
    QString CountText() const;
    // The checked rows the filter shows, as pbxctl diff prints them.
    QString Text() const;
    // Text() to the clipboard.
    void CopyAsText();

    // The tree item of a row, of a group.
    QTreeWidgetItem* RowItem(std::size_t row) const;
    QTreeWidgetItem* GroupItem(std::size_t group) const;

signals:
    void ActionRequested();
    void ChecksChanged();

private:
    void ItemChanged(QTreeWidgetItem* item, int column);
    void ShowChecks();

    TProgrammeDifferences& Model;
    QTreeWidget* List = nullptr;
    QLineEdit* Filter = nullptr;
    QLabel* Count = nullptr;
    QPushButton* Copy = nullptr;
    QPushButton* Action = nullptr;
    std::vector<QTreeWidgetItem*> Groups;
    std::vector<QTreeWidgetItem*> Rows;
    bool Showing = false;  // item changes made by ShowChecks, not by the user
};

// The view in a modal dialog: the intro above, the action button accepts it,
// "Close" (or Escape) rejects it.
class TDifferencesDialog : public QDialog {
    Q_OBJECT
public:
    TDifferencesDialog(TProgrammeDifferences& differences, const QString& title, const QString& intro,
                       const QString& action, QWidget* parent);
    TDifferencesView* View() { return Differences; }

private:
    TDifferencesView* Differences;
};

}  // namespace pbx
