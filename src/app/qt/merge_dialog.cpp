/*
 * Shows one row per conflict of a merge and writes each choice straight into that merge, which the
 * dialog refers to and does not copy, so the merge must outlive it. The row's combo box and the
 * two "All" buttons both go through Choose, which ends in Update; Update recounts the undecided
 * rows and opens OK only at zero.
 */
#include "app/qt/merge_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "views/count_text.h"

namespace pbx {

namespace {
// A combo box index is cast to TMergeChoice and back, so these texts must stay in the order of
// that enum.
const char* const ChoiceTexts[] = {"choose...", "mine", "the PBX's"};
// The choice column must follow the text columns: the loop that fills the cells stops at
// colChoice.
enum { colTable, colRecord, colField, colMine, colPbx, colChoice, ColumnCount };
}  // namespace

TMergeDialog::TMergeDialog(TEditMerge& merge, QWidget* parent) : QDialog(parent), Merge(merge) {
    setObjectName("MergeDialog");
    setWindowTitle("Unsent edits and the PBX's changes");
    setModal(true);
    auto* intro = new QLabel(QString::fromStdString(MergeIntroText(merge)), this);
    intro->setWordWrap(true);
    intro->setObjectName("MergeIntro");
    List = new QTableWidget(static_cast<int>(merge.Conflicts().size()), ColumnCount, this);
    List->setObjectName("ConflictList");
    List->setHorizontalHeaderLabels({"Table", "Record", "Field", "Mine", "The PBX's", "Keep"});
    List->verticalHeader()->hide();
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The row number is the conflict's index in the merge, here and in Choose, so the rows must
    // not be sorted or moved.
    for (int row = 0; row < List->rowCount(); ++row) {
        const TMergeConflict& c = merge.Conflicts()[static_cast<size_t>(row)];
        const QString cells[] = {QString::fromStdString(c.Table), QString::fromStdString(c.What),
                                 QString::fromStdString(c.Field), QString::fromStdString(c.Mine),
                                 QString::fromStdString(c.Pbx)};
        for (int col = 0; col < colChoice; ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            item->setToolTip(cells[col]);
            List->setItem(row, col, item);
        }
        auto* choice = new QComboBox(List);
        for (const char* text : ChoiceTexts) choice->addItem(text);
        // Set before the signal is connected: a change signalled here would reach Update while
        // Summary and OkBtn do not exist yet.
        choice->setCurrentIndex(static_cast<int>(c.Choice));
        connect(choice, &QComboBox::currentIndexChanged, this, [this, row](int index) {
            if (index > 0) Choose(row, static_cast<TMergeChoice>(index));
        });
        List->setCellWidget(row, colChoice, choice);
    }
    List->resizeColumnsToContents();
    List->horizontalHeader()->setStretchLastSection(true);
    Summary = new QLabel(this);
    Summary->setObjectName("MergeSummary");
    auto* allMine = new QPushButton("All mine", this);
    allMine->setObjectName("AllMineBtn");
    auto* allPbx = new QPushButton("All the PBX's", this);
    allPbx->setObjectName("AllPbxBtn");
    OkBtn = new QPushButton("OK", this);
    OkBtn->setObjectName("OkBtn");
    connect(allMine, &QPushButton::clicked, this, [this] { ChooseAll(TMergeChoice::Mine); });
    connect(allPbx, &QPushButton::clicked, this, [this] { ChooseAll(TMergeChoice::Pbx); });
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(allMine);
    buttons->addWidget(allPbx);
    buttons->addStretch(1);
    buttons->addWidget(Summary);
    buttons->addWidget(OkBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(List, 1);
    layout->addLayout(buttons);
    resize(720, 360);
    // Gives the count and the OK button their first state, counting choices the merge already
    // holds.
    Update();
}

// The dialog's result is not looked at, because the choices are in the merge by the time it
// closes.
void TMergeDialog::Resolve(TEditMerge& merge, QWidget* parent) {
    if (merge.Conflicts().empty()) return;
    TMergeDialog dialog(merge, parent);
    dialog.exec();
}

void TMergeDialog::Choose(int row, TMergeChoice choice) {
    Merge.Choose(static_cast<size_t>(row), choice);
    // Moving the combo box signals a change that calls Choose again with the same choice; that
    // second call finds the index equal and goes no deeper.
    if (auto* combo = qobject_cast<QComboBox*>(List->cellWidget(row, colChoice)))
        if (combo->currentIndex() != static_cast<int>(choice)) combo->setCurrentIndex(static_cast<int>(choice));
    Update();
}

// Replaces choices already made row by row as well.
void TMergeDialog::ChooseAll(TMergeChoice choice) {
    for (int row = 0; row < List->rowCount(); ++row) Choose(row, choice);
}

// Escape and the window's close button end here, and do nothing while a record is undecided. Once
// all are chosen, leaving this way keeps the choices just as OK does.
void TMergeDialog::reject() {
    if (Merge.AllChosen()) QDialog::reject();
}

void TMergeDialog::Update() {
    int open = 0;
    // With three conflicts and one chosen, open is 2: the label reads "2 to choose" and OK stays
    // disabled.
    for (const TMergeConflict& c : Merge.Conflicts()) open += c.Choice == TMergeChoice::Undecided ? 1 : 0;
    Summary->setText(open == 0 ? QString("every record chosen") : QString("%1 to choose").arg(open));
    OkBtn->setEnabled(open == 0);
}

}  // namespace pbx
