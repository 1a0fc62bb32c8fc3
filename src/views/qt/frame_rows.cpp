/*
 * Runs an editable grid of records that can be pasted into, undone, saved to or loaded from a
 * workbook and sent to the PBX. The editor holds the texts and the undo steps, a rows model wraps
 * it, and a sorting and finding proxy sits between that model and the grid, so a grid row has to
 * be mapped to a source row before the editor is asked about it. A derived view calls SetUpGrid
 * first and SetColumnEditor after it. StoreForSend and AfterSend share Sending, KeptAtSend and
 * RefusedAtSend, so they run in that order within one send. Changes of the rows end in
 * SyncChanged, which refreshes the unsent flag and tells the host.
 */
#include "views/qt/frame_rows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "editors/qt/edit_link.h"
#include "views/qt/guarded_call.h"
#include "editors/qt/text_edit_links.h"
#include "views/qt/message_boxes.h"
#include "views/qt/rows_model.h"
#include "views/qt/send_to_pbx.h"
#include "views/qt/grid_columns.h"
#include "views/qt/view_controls.h"
#include "programme/unsent_edits.h"
#include "programme/write_outcome.h"
#include "tables/pbx_data_base.h"
#include "views/qt/view_status.h"
#include "views/count_text.h"
#include "views/import_report.h"
#include "views/record_store.h"
#include "views/row_editor.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace pbx {

namespace {
const char* const WorkbookFilter = "Microsoft Excel 97/2000/XP (*.xls);;All files (*.*)";

// A cancelled dialog gives an empty text, which the save and load handlers take as "stop without a
// message". The proposed name is used for a save alone; a load accepts one file that exists
// already.
QString RunFileDialog(QWidget* parent, bool save, const QString& proposed) {
    QFileDialog dialog(parent);
    dialog.setNameFilter(WorkbookFilter);
    dialog.setDefaultSuffix("xls");
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.selectFile(proposed);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}
}  // namespace

// The chooser is handed out by reference to one static object, so assigning to it replaces the
// dialog for every frame from then on, not just for the caller's.
TRowsFrame::TFileChooser& TRowsFrame::FileChooser() {
    static TFileChooser chooser = RunFileDialog;
    return chooser;
}

// Builds the widgets and actions without rows: Editor, RowsModel and ProxyModel stay null until
// SetUpGrid runs. Code that can be reached before that, such as UnsentCount or
// SetOperationRunning, therefore tests for null.
TRowsFrame::TRowsFrame(TViewHost& host, const char* gridName, const char* title) : TBaseFrame(host), Title(title) {
    auto* panel = new QWidget(this);
    panel->setObjectName("Panel1");
    panel->setFixedHeight(48);
    ApplyBtn = BarButton(panel, "ApplyBtn", "Send to PBX");
    CloseBtn = BarButton(panel, "CloseBtn", "Close");
    SaveBtn = PictureButton(panel, "SaveBtn", QStyle::SP_DialogSaveButton, "Save to a workbook");
    ReadBtn = PictureButton(panel, "ReadBtn", QStyle::SP_DialogOpenButton, "Load from a workbook");
    FindEdit = new QLineEdit(panel);
    FindEdit->setObjectName("FindEdit");
    FindEdit->setPlaceholderText("Find number or name");
    FindEdit->setClearButtonEnabled(true);
    FindEdit->setMaximumWidth(220);
    auto* bar = Bar = new QHBoxLayout(panel);
    bar->setContentsMargins(8, 4, 8, 4);
    bar->addWidget(ApplyBtn);
    bar->addWidget(CloseBtn);
    bar->addSpacing(16);
    bar->addWidget(FindEdit, 1);
    bar->addStretch(1);
    bar->addWidget(SaveBtn);
    bar->addWidget(ReadBtn);

    GridView = new QTableView(this);
    GridView->setObjectName(gridName);
    GridView->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Typing into a cell starts editing it, as in a spreadsheet.
    GridView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                              QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    GridView->setShowGrid(true);
    GridView->setContextMenuPolicy(Qt::ActionsContextMenu);
    GridView->verticalHeader()->hide();
    GridView->horizontalHeader()->setSectionsMovable(true);
    GridView->horizontalHeader()->setSectionsClickable(true);
    GridView->horizontalHeader()->setSortIndicatorShown(true);
    GridView->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    // Columns keep the widths they are given; the grid's spare room stays empty.
    GridView->horizontalHeader()->setStretchLastSection(false);
    // Tab and Shift+Tab go on to the next control, out of the grid.
    GridView->setTabKeyNavigation(false);
    StatusStrip = new TViewStatus(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(GridView, 1);
    layout->addWidget(StatusStrip);

    QAction* copy = KeyAction(GridView, "MyCopyAction", "Copy", QKeySequence::Copy);
    QAction* paste = KeyAction(GridView, "MyPasteAction", "Paste", QKeySequence::Paste);
    QAction* find = KeyAction(this, "MyFindAction", "Find", QKeySequence::Find);
    // The shortcuts go straight to UndoEdit and RedoEdit, which stay silent when there is no step
    // to take; the menu commands UndoCommand and RedoCommand say so in the view's line.
    const auto [undo, redo] = AddUndoRedoActions(this, [this] { UndoEdit(); }, [this] { RedoEdit(); });
    // The list is kept because AddContextAction extends it and hands the whole of it over again. A
    // null entry stands between two groups.
    ContextActions = {undo, redo, nullptr, copy, paste, nullptr, find};
    SetContextActions(GridView, ContextActions);

    connect(copy, &QAction::triggered, this, [this] { Guarded(this, "Copying the rows", [this] { CopyCommand(); }); });
    connect(paste, &QAction::triggered, this, [this] { Guarded(this, "Pasting", [this] { PasteCells(); }); });
    connect(find, &QAction::triggered, this, &TRowsFrame::FindCommand);
    // No Guarded here, unlike Copy and Paste: ApplyBtnClick guards its own send, and the save and
    // load handlers below catch errors themselves to give their own texts.
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { Guarded(this, "Closing the view", [this] { CloseBtnClick(); }); });
    connect(SaveBtn, &QToolButton::clicked, this, [this] { SaveBtnClick(); });
    connect(ReadBtn, &QToolButton::clicked, this, [this] { ReadBtnClick(); });
    SetBusyCommands({ApplyBtn, CloseBtn, SaveBtn, ReadBtn});
    WatchGridWhileBusy(GridView);
    SetPbxCommands({ApplyBtn});
}

// The open cell editor is committed while the model still takes edits. Were the model made
// read-only first, the text being typed would come too late to be stored.
void TRowsFrame::SetOperationRunning(bool running) {
    if (running) CommitOpenEditor(GridView);
    TBaseFrame::SetOperationRunning(running);
    if (RowsModel != nullptr) RowsModel->SetReadOnly(running);
}

// Order matters: the open editor is committed before NothingToSend counts, so a change that is
// still being typed is enough to start a send. SyncChanged runs after the guarded call as well, so
// the flag is right even when SendRows ended in an error.
void TRowsFrame::ApplyBtnClick() {
    if (RefusedWhileBusy() || RefusedWithoutPbx()) return;
    // What is typed in a cell belongs to the send.
    CommitOpenEditor(GridView);
    if (NothingToSend()) return;
    Guarded(this, "Sending to the PBX", [this] { SendRows(); });
    SyncChanged();
}

// Connects the chain editor, rows model, proxy, grid. The editor is kept by address and not owned,
// so the derived view must keep it alive as long as the frame uses it.
void TRowsFrame::SetUpGrid(TRowsEditor& editor, std::function<TSortKind(size_t)> kindOf,
                           std::vector<size_t> findColumns, bool firstHeaderClickable) {
    Editor = &editor;
    Cycle = TSortCycle(firstHeaderClickable);
    RowsModel = new TRowsModel(editor, this);
    ProxyModel = new TRowsProxy(std::move(kindOf), std::move(findColumns), this);
    ProxyModel->setSourceModel(RowsModel);
    GridView->setModel(ProxyModel);
    connect(GridView->horizontalHeader(), &QHeaderView::sectionClicked, this, &TRowsFrame::HeaderClick);
    connect(RowsModel, &TRowsModel::RowsEdited, this, &TRowsFrame::SyncChanged);
    connect(RowsModel, &TRowsModel::EditRefusedWhileBusy, this, [this] { Host.Notice(BusyNotice()); });
    // Queued, so the error box opens from the event loop after the refusing write has returned. A
    // modal box opened directly would run inside the cell editor's commit.
    connect(
        RowsModel, &TRowsModel::EditRefused, this,
        [this](const QString& reason) { ShowError(this, MessageText(reason.toStdString())); }, Qt::QueuedConnection);
    connect(FindEdit, &QLineEdit::textChanged, ProxyModel, &TRowsProxy::SetFind);
    // Matches the indicator the constructor set on the header: column 0, ascending.
    ProxyModel->SortBy(0, true);
}

void TRowsFrame::SetColumnEditor(int column, TCustomEditLink* link, const TFieldLimit* limit) {
    // Sorting and finding move rows, never columns: a column keeps its editor.
    // The link writes a changed text through the proxy into the rows model.
    link->setParent(this);
    // The column is the model's index, not the place on screen, so moving a header does not change
    // which editor it gets. The view does not take ownership of a delegate, hence the parent set
    // above.
    GridView->setItemDelegateForColumn(column, link);
    if (limit == nullptr) return;
    // Kept by column for ShowStoredNote, which needs the limit for pasted text, where no cell
    // editor is open. With a limit given, RowsModel must exist already, so SetUpGrid has to come
    // first.
    Limits[column] = *limit;
    const QString text = QString::fromStdString(LimitText(*limit));
    RowsModel->SetColumnTip(column, text);
    if (auto* textLink = qobject_cast<TEditEditLink*>(link)) {
        textLink->SetLimit(*limit);
        connect(textLink, &TEditEditLink::EditBegun, StatusStrip, &TViewStatus::BeginEdit);
        connect(textLink, &TEditEditLink::InputFiltered, StatusStrip, &TViewStatus::InputFiltered);
        connect(textLink, &TEditEditLink::EditEnded, StatusStrip, &TViewStatus::EndEdit);
    }
}

// The button triggers the action itself, so both run the same handler. The text and tooltip are
// copied once and do not follow later changes of the action. Each new button goes directly after
// "Close": adding A and then B gives Close, B, A.
void TRowsFrame::AddBarAction(QAction* action) {
    auto* button = new QPushButton(action->text(), this);
    button->setObjectName(action->objectName() + "Btn");
    button->setToolTip(action->toolTip());
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    Bar->insertWidget(Bar->indexOf(CloseBtn) + 1, button);
}

void TRowsFrame::SizeGridColumns(const std::vector<int>& chars) { SizeColumns(GridView, chars); }

void TRowsFrame::AddContextAction(QAction* action) {
    ContextActions.push_back(nullptr);
    ContextActions.push_back(action);
    SetContextActions(GridView, ContextActions);
}

// Both numbers are unsigned, so a plain subtraction could wrap round to a huge count. With 5
// edited rows and 2 withheld the result is 3; with 1 edited and 2 withheld it is 0.
int TRowsFrame::UnsentCount() const {
    if (Editor == nullptr) return 0;
    const size_t rows = Editor->EditedRows();
    return static_cast<int>(rows > Withheld ? rows - Withheld : 0);
}

TSentParts TRowsFrame::SentParts() const {
    return {CountText(UnsentCount(), "changed record", "changed records")};
}

// The flag is refreshed before it is tested. Either sign is enough to let a send go on: the flag
// of the rows, or a count above zero, which a derived view may work out in its own way by
// overriding UnsentCount.
bool TRowsFrame::NothingToSend() {
    SyncChanged();
    if (DataChanged || UnsentCount() > 0) {
        // What goes, counted before the send changes it.
        Sending = SentParts();
        return false;
    }
    Say(QString::fromStdString(NothingToSendLine(Title)));
    return true;
}

void TRowsFrame::UndoCommand() {
    if (Editor == nullptr || !Editor->Edits().CanUndo()) {
        Say("Nothing to undo.");
        return;
    }
    UndoEdit();
}

void TRowsFrame::RedoCommand() {
    if (Editor == nullptr || !Editor->Edits().CanRedo()) {
        Say("Nothing to redo.");
        return;
    }
    RedoEdit();
}

// An empty selection stops here, because CopySelection would replace the clipboard's content with
// an empty text.
void TRowsFrame::CopyCommand() {
    if (GridView->selectionModel()->selectedRows().isEmpty()) {
        Say("Nothing to copy: select the rows first.");
        return;
    }
    CopySelection();
}

void TRowsFrame::FindCommand() {
    FindEdit->setFocus(Qt::ShortcutFocusReason);
    FindEdit->selectAll();
}

// Two paths: a single text without a tab goes through the model like typed input and is refused
// whole, while a block is checked cell by cell and applied in one call. Both need a current cell,
// and a block is cut off at the last row and the last column of the grid.
void TRowsFrame::PasteCells() {
    const QString clip = QApplication::clipboard()->text();
    const QModelIndex current = GridView->currentIndex();
    if (clip.isEmpty()) {
        Say("Nothing to paste: the clipboard holds no text.");
        return;
    }
    if (!current.isValid()) {
        Say("Nothing pasted: choose the cell to paste into first.");
        return;
    }
    // Spreadsheets and CopySelection end the last row with a line break, which would otherwise
    // count as one more row. "A\r\nB\r\n" splits into "A\r", "B\r" and an empty text; the empty
    // one is dropped and the "\r" cut, leaving A and B. Empty lines in the middle stay and keep
    // the rows below them in step.
    QStringList lines = clip.split('\n');
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    const int column = current.column();
    // One text into one cell: the cell's own rules and checks, as typed.
    if (lines.size() == 1 && !lines[0].contains('\t')) {
        if (!Editor->Editable(static_cast<size_t>(column))) {
            Say("Nothing pasted: this column cannot be edited.");
            return;
        }
        const std::string given = lines[0].toStdString();
        const std::string stored = Editor->Normalize(static_cast<size_t>(column), given);
        // The current index belongs to the proxy, so its row is a place in the sorted and filtered
        // grid. The editor counts rows in source order and needs the mapped number.
        const size_t sourceRow = static_cast<size_t>(ProxyModel->mapToSource(current).row());
        const TStringList& held = Editor->Rows().Row(sourceRow);
        // A row may hold fewer cells than there are columns; a missing cell counts as empty text.
        const std::string before = static_cast<size_t>(column) < held.size() ? held[static_cast<size_t>(column)] : "";
        std::string why;
        // The comparison uses the normalized text, since that is what would be kept. Pasting a
        // value the cell already holds skips the check, so it raises no error even if that value
        // would not pass today.
        if (stored != before &&
            !Editor->Check(sourceRow, static_cast<size_t>(column), stored, why)) {
            // Refused whole, naming the cell: nothing of it is taken.
            ShowError(this, MessageText("Nothing pasted: " + PastedCellText(sourceRow, static_cast<size_t>(column), given) +
                                        ": " + why));
            return;
        }
        if (ProxyModel->setData(current, lines[0], Qt::EditRole) || Editor->LastError().empty())
            ShowStoredNote(column, given, stored);
        return;
    }
    // A block: row by row from the current cell on, as one undo step; the
    // checks across rows wait for "Send to PBX", as for a loaded workbook.
    // A cell the view refuses (a character the PBX cannot store, a '+' in a
    // number) keeps its text and is named; the other cells go.
    std::vector<TRowsEditor::TRowChange> changes;
    std::vector<std::string> refused;
    int cells = 0;
    // Target rows are looked up in the grid's order, and the changes are gathered first and
    // applied after the loop. Writing row by row could let the proxy move or hide rows in between,
    // and later lines would land in the wrong records.
    for (int i = 0; i < lines.size() && current.row() + i < ProxyModel->rowCount(); ++i) {
        const QModelIndex at = ProxyModel->mapToSource(ProxyModel->index(current.row() + i, column));
        const size_t row = static_cast<size_t>(at.row());
        // Starts from a copy of the complete row, so the cells outside the pasted block, the
        // refused ones and those that cannot be edited go back with the text they had.
        TRowsEditor::TRowChange change{row, Editor->Rows().Row(row)};
        const QStringList parts = lines[i].split('\t');
        for (int j = 0; j < parts.size() && column + j < RowsModel->columnCount(); ++j) {
            const size_t col = static_cast<size_t>(column + j);
            // A cell that cannot be edited still uses up its part of the line, which keeps the
            // rest aligned. If column 0 is fixed, pasting "12", tab, "Anna" there drops the 12 and
            // puts Anna into column 1.
            if (!Editor->Editable(col)) continue;
            if (change.Cells.size() <= col) change.Cells.resize(col + 1);
            const std::string given = parts[j].toStdString();
            const std::string stored = Editor->Normalize(col, given);
            std::string why;
            // A refused cell is noted and left as it was in the copied row; the loop goes on with
            // the next one. As with a single cell, text equal to what is held is not checked.
            if (stored != change.Cells[col] && !Editor->CheckImported(row, col, stored, why)) {
                refused.push_back(PastedCellText(row, col, given) + ": " + why);
                continue;
            }
            change.Cells[col] = given;
            ShowStoredNote(static_cast<int>(col), given, stored);
            // Counts accepted cells, including those whose text did not change; refused cells and
            // those that cannot be edited are not in it.
            ++cells;
        }
        changes.push_back(std::move(change));
    }
    Editor->ApplyRows(changes, "paste");
    SyncChanged();
    QString line = QString("Pasted %1 into %2.")
                       .arg(QString::fromStdString(CountText(cells, "cell", "cells")),
                            QString::fromStdString(CountText(static_cast<long long>(changes.size()), "row", "rows")));
    if (refused.empty()) {
        Say(line);
        return;
    }
    // Takes off the full stop so that the sentence can go on: "Pasted 5 cells into 2 rows; 1 cell
    // refused."
    line.chop(1);
    Say(line + QString::fromStdString("; " + CountText(static_cast<long long>(refused.size()), "cell", "cells") +
                                      " refused."));
    ShowError(this, MessageText("These cells were not pasted:" + JoinLines(refused)));
}

// Names the record by its first cell, as the user sees it in the grid. A row without cells has
// nothing to show, so its source index, counted from 0, stands in.
std::string TRowsFrame::PastedCellText(size_t row, size_t col, const std::string& given) const {
    const TStringList& cells = Editor->Rows().Row(row);
    return "# " + (cells.empty() ? std::to_string(row) : cells[0]) + ", " + Editor->ColumnNames()[col] + " '" + given +
           "'";
}

// Tells what the column's limit made of pasted text, through the same strip that reports filtered
// typing. Columns set up without a limit have no entry and give no note, and neither does text
// from which nothing was lost.
void TRowsFrame::ShowStoredNote(int column, const std::string& given, const std::string& stored) {
    const auto limit = Limits.find(column);
    if (limit == Limits.end()) return;
    const std::string note = StoredTextNote(limit->second, given, stored);
    if (!note.empty()) StatusStrip->InputFiltered(QString::fromStdString(limit->second.Caption + ": " + note));
}

void TRowsFrame::SaveLayout(TWindowLayout& layout) const { SaveColumnWidths(GridView, layout); }

void TRowsFrame::RestoreLayout(const TWindowLayout& layout) { RestoreColumnWidths(GridView, layout); }

// QHeaderView moves its sort arrow by itself on a click. Both branches therefore set it from
// Cycle: where Click returns false the arrow must go back to the column the rows are really sorted
// by.
void TRowsFrame::HeaderClick(int column) {
    // Only the left button reaches sectionClicked.
    if (!Cycle.Click(column)) {
        GridView->horizontalHeader()->setSortIndicator(Cycle.Column(),
                                                       Cycle.Ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
        return;
    }
    ProxyModel->SortBy(Cycle.Column(), Cycle.Ascending());
    GridView->horizontalHeader()->setSortIndicator(Cycle.Column(),
                                                   Cycle.Ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TRowsFrame::CopySelection() {
    // One line per selected row in the grid's order, the visible columns in
    // their shown order, cells separated by tabs.
    QModelIndexList rows = GridView->selectionModel()->selectedRows();
    // selectedRows makes no promise about order, so rows picked with Ctrl would otherwise be
    // copied in an arbitrary sequence. The rows compared here are the proxy's, which gives the
    // order on screen.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QHeaderView* header = GridView->horizontalHeader();
    QString text;
    for (const QModelIndex& r : rows) {
        QStringList cells;
        for (int visual = 0; visual < header->count(); ++visual) {
            // Headers can be dragged, so the place on screen is turned into the model's column
            // before the hidden state and the text are asked for.
            const int logical = header->logicalIndex(visual);
            if (header->isSectionHidden(logical)) continue;
            cells << ProxyModel->index(r.row(), logical).data().toString();
        }
        text += cells.join('\t') + '\n';
    }
    QApplication::clipboard()->setText(text);
}

// Busy state is refused before the editor is touched. SyncChanged runs only if a step was really
// undone, so an idle Ctrl+Z does not notify the host.
void TRowsFrame::UndoEdit() {
    if (RefusedWhileBusy()) return;
    Guarded(this, "Undo", [this] {
        if (Editor && Editor->Undo()) SyncChanged();
    });
}

void TRowsFrame::RedoEdit() {
    if (RefusedWhileBusy()) return;
    Guarded(this, "Redo", [this] {
        if (Editor && Editor->Redo()) SyncChanged();
    });
}

// The flag is read afresh from the editor instead of being set by hand, so it can also go back to
// false. The host and the listeners are told on each call, even without a change. HasUnsentEdits
// calls this too: a directly connected listener that asks it would come back here without end.
void TRowsFrame::SyncChanged() {
    if (Editor) DataChanged = Editor->DataChanged();
    Host.EditsChanged();
    emit UnsentChanged();
}

// Works out what the rows would write by running StoreRows through BlocksWith, then collects the
// differences for this table. The cast is needed because StoreRows takes a table it may write to,
// while SentTable gives a const one.
void TRowsFrame::AddRowEdits(TUnsentEdits& edits, int model) {
    if (!HasUnsentEdits()) return;
    auto& table = const_cast<TPbxBaseData&>(SentTable());
    const std::vector<ByteString> mine = table.BlocksWith([this](TPbxBaseData& t) { StoreRows(t); });
    TTableEdits rows = CollectTableEdits(table, TableName(), model, mine);
    for (TTableEdits& known : edits.Tables)
        if (known.Table == rows.Table) {
            // Replaced even when the new set is empty, so a table has one entry and edits that
            // were since taken back do not linger. An empty set for an unknown table is not added.
            known = std::move(rows);
            return;
        }
    if (!rows.Empty()) edits.Tables.push_back(std::move(rows));
}

// Turns edits that sit in the table's working copy into edits of the view's rows. Without a
// working copy there is nothing to move.
void TRowsFrame::TakeTableEdits() {
    auto& table = const_cast<TPbxBaseData&>(SentTable());
    if (!table.Editing) return;
    // The rows were made through the working copy: they show the edits put
    // back. The view keeps them as rows (one undo step) over the PBX's data.
    std::vector<TStringList> merged;
    for (size_t i = 0; i < Editor->Rows().Count(); ++i) merged.push_back(Editor->Rows().Row(i));
    // The merged rows have been copied by now; from here on ReloadRows makes them again without
    // the edits. Cancelling later would reload the edited state, and the comparison below would
    // find no difference.
    table.CancelEdit();
    ReloadRows();
    Editor->Restart();
    std::vector<TRowsEditor::TRowChange> changes;
    for (size_t i = 0; i < merged.size() && i < Editor->Rows().Count(); ++i)
        if (merged[i] != Editor->Rows().Row(i)) changes.push_back({i, merged[i]});
    // Comes after Restart, so the edits count against the freshly loaded rows. Rows are paired by
    // index, up to the shorter of the two lists.
    Editor->ApplyRows(changes, "put back unsent edits");
    RowsModel->Reset();
    ProxyModel->SortBy(Cycle.Column(), Cycle.Ascending());
    SyncChanged();
}

// On false no record goes and both lists of refused records are empty, so the caller must not go
// on to the send. On true those lists wait for AfterSend.
bool TRowsFrame::StoreForSend(TPbxBaseData& table, TDoubleStringList& work, const std::function<TImportReport()>& save) {
    TRecordsStored stored;
    KeptAtSend.clear();
    RefusedAtSend.clear();
    if (!StoreRowsForSend(table, this, stored, work, *Editor, save)) {
        Say(QString::fromStdString(Title + ": nothing sent: " + RefusedAtSendText(stored.Refused) + "."));
        return false;
    }
    KeptAtSend = std::move(stored.KeptRows);
    RefusedAtSend = std::move(stored.Refused);
    // The count of the send's line is what goes.
    Withheld = KeptAtSend.size();
    // Replaces the count NothingToSend took before the refusals were known. With 5 changed records
    // and 2 refused, Withheld is 2 and the line speaks of 3.
    Sending = SentParts();
    // Back to 0 at once: the refused records are still unsent edits, and UnsentCount must include
    // them everywhere else.
    Withheld = 0;
    return true;
}

// Closes a send. A good one reloads the rows and puts the refused records back as edits; a failed
// one does not reload, so the rows stay as the user left them. Both paths report in the view's
// line, and a box follows a failure or a refusal.
void TRowsFrame::AfterSend(bool ok, const std::string& table, const std::string& failure,
                           const std::function<void()>& reload, const TTableOutcome* outcome) {
    const std::string time = QTime::currentTime().toString("HH:mm").toStdString();
    const TSentParts sent = Sending;
    const std::vector<TRowsEditor::TRowChange> kept = std::move(KeptAtSend);
    const std::vector<std::string> refused = std::move(RefusedAtSend);
    // A moved-from vector has no guaranteed content, so both are cleared. The next send then
    // cannot pick up this one's refusals, even if something below throws.
    KeptAtSend.clear();
    RefusedAtSend.clear();
    Editor->Sent(ok);
    if (ok) {
        // Order matters: reload makes the rows from the table, Restart begins anew from them, and
        // only then do the refused records go in. Put in earlier, they would be overwritten by the
        // reload.
        reload();
        Editor->Restart();
        // What the PBX could not store stays the user's, unsent, one undo step.
        if (!kept.empty()) Editor->ApplyRows(kept, "edits refused at the send");
        RowsModel->Reset();
        ProxyModel->SortBy(Cycle.Column(), Cycle.Ascending());
        SyncChanged();
        std::string line = SentLine(Title, sent, time);
        if (!refused.empty()) {
            // Removes the closing full stop so the refusals can be added to the same sentence.
            line.pop_back();
            line += "; " + RefusedAtSendText(refused) + ".";
            ShowError(this, MessageText(Title + ": the other changed records were sent; " +
                                        (refused.size() == 1 ? "this one was refused and kept as an unsent edit:"
                                                             : "these were refused and kept as unsent edits:") +
                                        JoinLines(refused)));
        }
        Say(QString::fromStdString(line));
        return;
    }
    SyncChanged();
    // Starts from "not sent" and changes that only for an outcome that names a table and is
    // unknown or partial. In those two cases the trouble text comes from the outcome instead of
    // `failure`.
    TSendEnd end = TSendEnd::NotSent;
    std::string trouble = failure;
    if (outcome != nullptr && !outcome->Table.empty()) {
        if (outcome->State == TTableState::Unknown) end = TSendEnd::Unknown;
        if (outcome->State == TTableState::Partly) end = TSendEnd::Partly;
        if (end != TSendEnd::NotSent) trouble = WriteTrouble(*outcome);
    }
    Say(QString::fromStdString(SendEndLine(end, Title, table, trouble, ViewsHowToCheck, time)));
    ShowError(this, MessageText(SendOutcomeText(SentTable(), table, failure)));
}

bool TRowsFrame::HasUnsentEdits() {
    SyncChanged();
    return DataChanged;
}

void TRowsFrame::SaveBtnClick() {
    if (RefusedWhileBusy()) return;
    // A table that was not read would be saved as empty rows: loaded later, it would empty the PBX's.
    if (!CheckTablesRead("saving it to a workbook")) return;
    const QString path = FileChooser()(this, true, QString::fromStdString(ProposedName()));
    if (path.isEmpty()) return;
    // Caught here rather than by Guarded, so that the "done" box below is reached only after the
    // workbook was written.
    try {
        SaveRowsTo(path.toStdString());
    } catch (const std::exception& e) {
        ShowError(this, MessageText(e.what()));
        return;
    } catch (...) {
        ShowError(this, "The workbook was not written: an error without a description.");
        return;
    }
    ShowInformation(this, MessageText(kxtda_consts::donemsg));
}

void TRowsFrame::ReadBtnClick() {
    if (RefusedWhileBusy()) return;
    const QString path = FileChooser()(this, false, QString());
    if (path.isEmpty()) return;
    std::string message;
    try {
        message = LoadRowsFrom(path.toStdString());
    } catch (const std::exception& e) {
        // The rows are replaced only after the whole file was read.
        ShowError(this, MessageText(e.what()));
        return;
    } catch (...) {
        ShowError(this, "The workbook was not loaded: an error without a description.");
        return;
    }
    // The grid shows the new texts; its sort order is not applied again.
    GridView->viewport()->update();
    // Done before the box opens: the box waits for the user, and the host should know of the
    // loaded changes by then.
    SyncChanged();
    ShowInformation(this, MessageText(message));
}

}  // namespace pbx
