/*
 * Shows a TProgrammeDifferences as a tree of views and rows with check boxes, and wraps that tree
 * in a modal dialog. The checks live in the differences object, not in the tree: a click goes
 * through ItemChanged to the model, and ShowChecks then copies the model's state back to the
 * boxes. The filter only hides items and leaves the checks alone. Tree items and model entries are
 * matched by index, so the rows and groups of the model must keep their order while the view
 * exists.
 */
#include "programme/qt/differences_view.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pbx {

namespace {

constexpr int kRowRole = Qt::UserRole + 1;  // the row's index (on row items)

QString Q(const std::string& text) { return QString::fromStdString(text); }

Qt::CheckState StateOf(TProgrammeDifferences::TGroupCheck check) {
    switch (check) {
        case TProgrammeDifferences::TGroupCheck::None: return Qt::Unchecked;
        case TProgrammeDifferences::TGroupCheck::Some: return Qt::PartiallyChecked;
        case TProgrammeDifferences::TGroupCheck::All: return Qt::Checked;
    }
    return Qt::Unchecked;
}

}  // namespace

// Builds the items once from the model; nothing later adds or removes any. Rows[i] belongs to
// Model.Rows()[i] and Groups[g] to Model.Groups()[g], which the other methods rely on.
TDifferencesView::TDifferencesView(TProgrammeDifferences& differences, const QString& action, QWidget* parent)
    : QWidget(parent), Model(differences) {
    setObjectName("DifferencesView");
    Filter = new QLineEdit(this);
    Filter->setObjectName("DifferencesFilter");
    Filter->setPlaceholderText("Filter: extension, key, name, number...");
    Filter->setClearButtonEnabled(true);
    List = new QTreeWidget(this);
    List->setObjectName("DifferencesList");
    List->setColumnCount(ColumnCount);
    List->setHeaderLabels({"View", "Record", "Field", "Old value", "New value", "Sent with"});
    List->setUniformRowHeights(true);
    List->setAlternatingRowColors(true);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (std::size_t g = 0; g < Model.Groups().size(); ++g) {  // one line per view, named below
        auto* item = new QTreeWidgetItem(List);
        // Without the auto-tristate flag Qt does not work out a view's box from its rows;
        // ShowChecks sets it from the model's GroupCheck.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        QFont bold = item->font(colView);
        bold.setBold(true);
        item->setFont(colView, bold);
        item->setExpanded(true);
        Groups.push_back(item);
    }
    for (std::size_t i = 0; i < Model.Rows().size(); ++i) {
        const auto& row = Model.Rows()[i];
        // The column names what the row goes with; its tooltip says why.
        const QString note = Q(Model.LinkReason(i));
        // The first text is empty because that column holds only the check box of a row; the
        // view's name stands on the parent line.
        auto* item = new QTreeWidgetItem(Groups[row.Group], {QString(), Q(row.Diff.Record), Q(row.Diff.Field),
                                                             Q(row.Diff.Old), Q(row.Diff.New),
                                                             Q(Model.LinkedWith(i))});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // ItemChanged reads this index back to learn which row was clicked.
        item->setData(colView, kRowRole, static_cast<qulonglong>(i));
        item->setToolTip(colRecord, Q(row.Diff.Line));
        item->setToolTip(colNote, note);
        Rows.push_back(item);
    }
    // A view's line spans the columns: "Keys (6)".
    for (std::size_t g = 0; g < Groups.size(); ++g) {
        // Set only now because the count is the number of child items. It includes rows the filter
        // hides later.
        Groups[g]->setText(colView, QString("%1 (%2)").arg(Q(Model.Groups()[g])).arg(Groups[g]->childCount()));
        Groups[g]->setFirstColumnSpanned(true);
    }
    for (int c = colRecord; c < ColumnCount; ++c) List->resizeColumnToContents(c);
    // The rows' check boxes sit in the first column, below their view's.
    List->setColumnWidth(colView, List->indentation() * 2 + List->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8);
    List->header()->setStretchLastSection(true);

    Count = new QLabel(this);
    Count->setObjectName("DifferencesCount");
    Copy = new QPushButton("Copy as text", this);
    Copy->setObjectName("CopyDifferencesBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Count, 1);
    buttons->addWidget(Copy);
    // With an empty caption Action stays nullptr, which is why ShowChecks tests it before use.
    if (!action.isEmpty()) {
        Action = new QPushButton(action, this);
        Action->setObjectName("DifferencesActionBtn");
        buttons->addWidget(Action);
        connect(Action, &QPushButton::clicked, this, &TDifferencesView::ActionRequested);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Filter);
    layout->addWidget(List, 1);
    layout->addLayout(buttons);

    // Connected after the items are filled, since setting their fonts, texts and data also raises
    // itemChanged.
    connect(List, &QTreeWidget::itemChanged, this, &TDifferencesView::ItemChanged);
    connect(Filter, &QLineEdit::textChanged, this, &TDifferencesView::SetFilter);
    connect(Copy, &QPushButton::clicked, this, &TDifferencesView::CopyAsText);
    // Gives the boxes their first state and fills the count line. The ChecksChanged it emits here
    // reaches no outside receiver, as none can be connected yet.
    ShowChecks();
}

QTreeWidgetItem* TDifferencesView::RowItem(std::size_t row) const { return Rows.at(row); }
QTreeWidgetItem* TDifferencesView::GroupItem(std::size_t group) const { return Groups.at(group); }

void TDifferencesView::ItemChanged(QTreeWidgetItem* item, int column) {
    // setCheckState in ShowChecks raises itemChanged at once; without the Showing test each box it
    // sets would be taken for a click and call ShowChecks again.
    if (Showing || column != colView) return;
    const bool on = item->checkState(colView) != Qt::Unchecked;
    if (item->parent() == nullptr) {
        // A partly checked view becomes checked when clicked.
        const auto group = static_cast<std::size_t>(List->indexOfTopLevelItem(item));
        SetGroupChecked(group, on);
    } else {
        SetRowChecked(item->data(colView, kRowRole).toULongLong(), on);
    }
}

// Refreshes every box, not just this one, because the model may check linked rows along with it
// and the view's own box may change too.
void TDifferencesView::SetRowChecked(std::size_t row, bool on) {
    Model.Check(row, on);
    ShowChecks();
}

void TDifferencesView::SetGroupChecked(std::size_t group, bool on) {
    Model.CheckGroup(group, on);
    ShowChecks();
}

// Must run after every change of the model's checks made here, as it is what brings boxes, count
// line and buttons back in step.
void TDifferencesView::ShowChecks() {
    Showing = true;
    for (std::size_t i = 0; i < Rows.size(); ++i)
        Rows[i]->setCheckState(colView, Model.Rows()[i].Checked ? Qt::Checked : Qt::Unchecked);
    for (std::size_t g = 0; g < Groups.size(); ++g) Groups[g]->setCheckState(colView, StateOf(Model.GroupCheck(g)));
    Showing = false;
    Count->setText(CountText());
    // Counts checked rows the filter hides as well, so the button can be enabled with no checked
    // row in sight.
    if (Action != nullptr) Action->setEnabled(Model.CheckedCount() > 0);
    Copy->setEnabled(!Model.Empty());
    emit ChecksChanged();
}

void TDifferencesView::SetFilter(const QString& text) {
    // For a call from code, setText runs this method a second time with equal texts, so it nests
    // one level only; the outer run then repeats the same result.
    if (Filter->text() != text) Filter->setText(text);  // comes back here through textChanged
    const std::string filter = text.trimmed().toStdString();
    // A view's line stays visible only while at least one of its rows matches.
    std::vector<bool> shown(Groups.size(), false);
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        const bool match = Model.Matches(i, filter);
        Rows[i]->setHidden(!match);
        if (match) shown[Model.Rows()[i].Group] = true;
    }
    for (std::size_t g = 0; g < Groups.size(); ++g) Groups[g]->setHidden(!shown[g]);
    Count->setText(CountText());
}

QString TDifferencesView::CountText() const {
    QString text = Q(Model.CountLine());
    const std::string filter = Filter->text().trimmed().toStdString();
    // Adds to the model's line, as in "23 changes in 3 views; 20 checked; 5 shown". A filter of
    // blanks only is trimmed to nothing and adds no part.
    if (!filter.empty()) text += QString("; %1 shown").arg(Model.Shown(filter).size());
    return text;
}

QString TDifferencesView::Text() const {
    const std::string filter = Filter->text().trimmed().toStdString();
    std::vector<std::size_t> rows;
    // A row must be both checked and matched by the filter; checked rows that are hidden are left
    // out of the text.
    for (std::size_t i : Model.CheckedRows())
        if (Model.Matches(i, filter)) rows.push_back(i);
    return QString::fromStdString(Model.Text(rows));
}

void TDifferencesView::CopyAsText() { QApplication::clipboard()->setText(Text()); }

// The dialog carries out no action itself: its result tells the caller whether the action button
// was pressed. Checks go straight into the differences object, so changes made to them remain
// after Cancel.
TDifferencesDialog::TDifferencesDialog(TProgrammeDifferences& differences, const QString& title, const QString& intro,
                                       const QString& action, QWidget* parent)
    : QDialog(parent) {
    setObjectName("DifferencesDialog");
    setWindowTitle(title);
    setModal(true);
    auto* words = new QLabel(intro, this);
    words->setObjectName("DifferencesIntro");
    words->setWordWrap(true);
    Differences = new TDifferencesView(differences, action, this);
    // Without an action there is nothing to call off, so the button reads "Close"; both captions
    // reject the dialog.
    auto* close = new QPushButton(action.isEmpty() ? "Close" : "Cancel", this);
    close->setObjectName("DifferencesCloseBtn");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(Differences, &TDifferencesView::ActionRequested, this, &QDialog::accept);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeRow->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(words);
    layout->addWidget(Differences, 1);
    layout->addLayout(closeRow);
    resize(960, 540);
}

}  // namespace pbx
