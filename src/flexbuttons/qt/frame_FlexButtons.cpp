/*
 * Builds the view for the flexible keys of one extension at a time: a chooser above, the grid of
 * keys and the copy pages below. The rows object holds the extension shown and its edits, and the
 * grid model, the editors and the commands all go through it. A new current row in the upper
 * chooser first has the old keys left in a valid state, then switches the rows and resets the
 * grid. Button clicks are refused while an operation runs, and work that changes rows from outside
 * the grid model ends in a reset plus a refresh of the changed state.
 */
#include "flexbuttons/qt/frame_FlexButtons.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

#include "editors/editor_filters.h"
#include "editors/field_limits.h"
#include "editors/qt/combo_edit_link.h"
#include "editors/qt/edit_link_chooser.h"
#include "editors/qt/text_edit_links.h"
#include "flexbuttons/copy_buttons.h"
#include "flexbuttons/flexbuttons_workbook.h"
#include "flexbuttons/keys_send_line.h"
#include "flexbuttons/qt/VTR_ExtensionsList.h"
#include "flexbuttons/qt/frame_FlexButtons_BtnsAsList.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/table_registry.h"
#include "views/progress_tracker.h"
#include "views/qt/frame_rows.h"
#include "views/qt/guarded_call.h"
#include "views/qt/message_boxes.h"
#include "views/qt/send_to_pbx.h"
#include "views/qt/cell_marks.h"
#include "views/qt/grid_columns.h"
#include "views/qt/view_controls.h"
#include "views/qt/view_status.h"
#include "views/count_text.h"
#include "views/row_editor.h"
#include "views/send_line.h"
#include "settings/window_layout.h"
#include "workbook/kxtda_consts.h"

namespace pbx {

namespace {

// Fills the first "%s" with a and, if one is left, the next with b: "%s to %s" with 101 and 105
// gives "101 to 105". The pattern must hold at least one "%s", as the first replacement is made
// without a check.
QString Format2(const char* pattern, const std::string& a, const std::string& b = {}) {
    QString text = QString::fromUtf8(pattern);
    text.replace(text.indexOf("%s"), 2, QString::fromStdString(a));
    if (text.contains("%s")) text.replace(text.indexOf("%s"), 2, QString::fromStdString(b));
    return text;
}

// The separator goes before each item but the first: 101 and 105 with "," give "101,105". An empty
// list gives an empty text.
std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) text += (i ? separator : "") + items[i];
    return text;
}

}  // namespace

// The order matters: the rows come first because the models refer to them, then the widgets, the
// viewers and the connections. The first selection comes last, since it is the signal it fires
// that loads the first keys into the grid.
TFlexBtnsFrame::TFlexBtnsFrame(TViewHost& host) : TBaseFrame(host) {
    setObjectName("FlexBtnsFrame");
    Rows = std::make_unique<TKeysRows>(Host.Tables());

    auto* panel = new QWidget(this);
    panel->setObjectName("Panel1");
    ApplyBtn = BarButton(panel, "ApplyBtn", "Send to PBX");
    CloseBtn = BarButton(panel, "CloseBtn", "Close");
    SaveBtn = PictureButton(panel, "SaveBtn", QStyle::SP_DialogSaveButton, "Save to a workbook");
    ReadBtn = PictureButton(panel, "ReadBtn", QStyle::SP_DialogOpenButton, "Load from a workbook");
    auto* label1 = new QLabel("Select the Extension:", panel);
    label1->setObjectName("Label1");
    FindEdit = new QLineEdit(panel);
    FindEdit->setObjectName("FindEdit");
    FindEdit->setPlaceholderText("Find number or name");
    FindEdit->setClearButtonEnabled(true);
    ExtensionsVT1 = new QTableView(panel);
    ExtensionsVT1->setObjectName("ExtensionsVT1");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(CloseBtn);
    buttons->addStretch(1);
    buttons->addWidget(SaveBtn);
    buttons->addWidget(ReadBtn);
    auto* chooserHead = new QHBoxLayout;
    chooserHead->addWidget(label1);
    chooserHead->addWidget(FindEdit, 1);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(8, 4, 8, 4);
    panelLayout->addLayout(buttons);
    panelLayout->addLayout(chooserHead);
    panelLayout->addWidget(ExtensionsVT1, 1);

    auto* lower = new QWidget(this);
    ExtNumLbl1 = new QLabel(" Flexible keys of Extension ?:", lower);
    ExtNumLbl1->setObjectName("ExtNumLbl1");
    PageControl1 = new QTabWidget(lower);
    PageControl1->setObjectName("PageControl1");
    FunctionsVT = new QTableView;
    FunctionsVT->setObjectName("FunctionsVT");
    PageControl1->addTab(FunctionsVT, "List");
    auto* copyPage = new QWidget;
    copyPage->setObjectName("TabSheet3");
    PageControl1->addTab(copyPage, "Copy buttons");
    PageControl2 = new QTabWidget(copyPage);
    PageControl2->setObjectName("PageControl2");
    auto* fromPage = new QWidget;
    auto* label3 = new QLabel("Select the Extension:", fromPage);
    label3->setObjectName("Label3");
    ExtensionsVT2 = new QTableView(fromPage);
    ExtensionsVT2->setObjectName("ExtensionsVT2");
    CopyFromBtn = new QPushButton("Copy buttons FROM the selected Extension", fromPage);
    CopyFromBtn->setObjectName("CopyFromBtn");
    auto* fromLayout = new QVBoxLayout(fromPage);
    fromLayout->addWidget(label3);
    fromLayout->addWidget(ExtensionsVT2, 1);
    fromLayout->addWidget(CopyFromBtn, 0, Qt::AlignLeft);
    auto* toPage = new QWidget;
    auto* label4 = new QLabel("List of Extensions:\n (a list like '101, 105')", toPage);
    label4->setObjectName("Label4");
    Memo1 = new QPlainTextEdit(toPage);
    Memo1->setObjectName("Memo1");
    CopyToBtn = new QPushButton("Copy buttons TO the named Extensions", toPage);
    CopyToBtn->setObjectName("CopyToBtn");
    auto* toLayout = new QVBoxLayout(toPage);
    toLayout->addWidget(label4);
    toLayout->addWidget(Memo1, 1);
    toLayout->addWidget(CopyToBtn, 0, Qt::AlignLeft);
    PageControl2->addTab(fromPage, "From");
    PageControl2->addTab(toPage, "To");
    auto* copyLayout = new QVBoxLayout(copyPage);
    copyLayout->addWidget(PageControl2);
    StatusStrip = new TViewStatus(lower);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(ExtNumLbl1);
    lowerLayout->addWidget(PageControl1, 1);
    lowerLayout->addWidget(StatusStrip);

    auto* splitter = Splitter1 = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("Splitter1");
    splitter->addWidget(panel);
    splitter->addWidget(lower);
    // The keys get the room: at least ten of them show on a 768-pixel screen.
    splitter->setSizes({170, 470});
    // The lower pane alone has a stretch factor, so extra window height goes to the keys and the
    // chooser keeps its size.
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // The null parent leaves the unique_ptr as sole owner. Each viewer sets a model on its grid,
    // which creates the selection model that the connection near the end of this constructor
    // listens to.
    ExtViewer1 = std::make_unique<TVTRExtensionViewer>(ExtensionsVT1, Host.Tables(), nullptr);
    ExtViewer2 = std::make_unique<TVTRExtensionViewer>(ExtensionsVT2, Host.Tables(), nullptr);
    BtnList = new TFlexBtnListModel(*Rows, this);
    // Each cell gets the editor its key's function asks for: a choice list
    // (functions, options), a text cut to its field (labels 15 bytes in the
    // PBX's code page, dial strings 32), or none (locked keys, unused parameters).
    Editors = new TEditLinkChooser({}, this);
    auto* choices = Editors->Adopt(new TComboEditLink(QStringList(), false, TComboStyle::DropDownList));
    // The link starts with an empty list because the choices depend on the cell: they are asked
    // for by row and column when needed.
    choices->SetPickListProvider([this](const QModelIndex& index) {
        QStringList items;
        for (const std::string& s : Rows->Choices(index.row(), index.column())) items << QString::fromStdString(s);
        return items;
    });
    auto* labels = Editors->Adopt(new TEditEditLink);
    // The length is read once, from row 0, and then serves the labels of all rows. The parameter
    // editor below does the same with the first parameter column, so the parameter cells typed as
    // text share one limit.
    labels->SetMaxLength(Rows->MaxLength(0, TKeysRows::colLabel), CodePageLength);
    labels->SetLimit(field_limits::KeyLabel());
    auto* texts = Editors->Adopt(new TEditEditLink);
    texts->SetMaxLength(Rows->MaxLength(0, TKeysRows::colParam1), CodePageLength);
    texts->SetLimit(field_limits::KeyParameter());
    for (TEditEditLink* link : {labels, texts}) {
        connect(link, &TEditEditLink::EditBegun, StatusStrip, &TViewStatus::BeginEdit);
        connect(link, &TEditEditLink::InputFiltered, StatusStrip, &TViewStatus::InputFiltered);
        connect(link, &TEditEditLink::EditEnded, StatusStrip, &TViewStatus::EndEdit);
    }
    BtnList->SetTextTips(QString::fromStdString(LimitText(field_limits::KeyLabel())),
                         QString::fromStdString(LimitText(field_limits::KeyParameter())));
    // The tests run from the strictest down: a cell that cannot be edited gets no editor even if
    // it has choices, kind 2 gets the choice list, and what remains is text, where the column
    // decides between the label's limit and the parameter's.
    Editors->SetChoice([this, choices, labels, texts](const QModelIndex& index) -> TCustomEditLink* {
        if (!Rows->Editable(index.row(), index.column())) return nullptr;
        if (Rows->EditKind(index.row(), index.column()) == 2) return choices;
        return index.column() == TKeysRows::colLabel ? labels : texts;
    });
    FunctionsVT->setModel(BtnList);
    FunctionsVT->setItemDelegate(Editors);
    FunctionsVT->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Typing into a cell starts editing it, as in a spreadsheet.
    FunctionsVT->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                 QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    FunctionsVT->verticalHeader()->hide();
    FunctionsVT->verticalHeader()->setDefaultSectionSize(22);
    FunctionsVT->horizontalHeader()->setSectionsMovable(true);
    FunctionsVT->horizontalHeader()->setStretchLastSection(false);
    // "#" 2 digits, the longest function name ("Time service - Automatic/Manual"
    // is rare: "Voice mail transfer" shows whole), parameters as "Ring tone 30",
    // the label's 15 characters.
    SizeColumns(FunctionsVT, {2, 19, 12, 12, 12, 15});
    // With this off, Tab leaves the grid for the next control instead of walking through its
    // cells.
    for (QTableView* grid : {FunctionsVT, ExtensionsVT1, ExtensionsVT2}) grid->setTabKeyNavigation(false);
    // The extension lists sort by a click on their headers, both ways.
    for (QTableView* grid : {ExtensionsVT1, ExtensionsVT2}) {
        // Turning sorting on sorts at once by the header's present indicator, so the indicator is
        // then set to ascending numbers. The proxy compares cell texts, not values: "1000" comes
        // before "101".
        grid->setSortingEnabled(true);
        grid->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        SizeColumns(grid, {8, 23});
    }

    const auto [undo, redo] = AddUndoRedoActions(this, [this] { UndoEdit(); }, [this] { RedoEdit(); });
    QAction* copy = KeyAction(FunctionsVT, "MyCopyAction", "Copy", QKeySequence::Copy);
    QAction* paste = KeyAction(FunctionsVT, "MyPasteAction", "Paste", QKeySequence::Paste);
    QAction* find = KeyAction(this, "MyFindAction", "Find", QKeySequence::Find);
    SetContextActions(FunctionsVT, {undo, redo, nullptr, copy, paste, nullptr, find});
    connect(copy, &QAction::triggered, this, &TFlexBtnsFrame::CopyCommand);
    connect(paste, &QAction::triggered, this, &TFlexBtnsFrame::PasteCommand);
    connect(find, &QAction::triggered, this, &TFlexBtnsFrame::FindCommand);
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
    connect(SaveBtn, &QToolButton::clicked, this, [this] { SaveBtnClick(); });
    connect(ReadBtn, &QToolButton::clicked, this, [this] { ReadBtnClick(); });
    connect(CopyFromBtn, &QPushButton::clicked, this, [this] { CopyFromBtnClick(); });
    connect(CopyToBtn, &QPushButton::clicked, this, [this] { CopyToBtnClick(); });
    SetBusyCommands({ApplyBtn, CloseBtn, SaveBtn, ReadBtn, CopyFromBtn, CopyToBtn});
    WatchGridWhileBusy(FunctionsVT);
    SetPbxCommands({ApplyBtn});
    connect(BtnList, &TFlexBtnListModel::RowsEdited, this, &TFlexBtnsFrame::SyncChanged);
    connect(BtnList, &TFlexBtnListModel::EditRefusedWhileBusy, this, [this] { Host.Notice(BusyNotice()); });
    // The box opens once the editor's commit is over.
    connect(
        BtnList, &TFlexBtnListModel::EditFailed, this, [this](const QString& text) { ShowError(this, text); },
        Qt::QueuedConnection);
    // The find box filters the upper chooser; the list on the copy page keeps its rows.
    connect(FindEdit, &QLineEdit::textChanged, this, [this](const QString& text) { ExtViewer1->SetFind(text); });
    // This fires for clicks and keys, but also when the filter removes the current row and the
    // view moves on to a neighbour. Typing in the find box can therefore change the extension
    // shown.
    connect(ExtensionsVT1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFlexBtnsFrame::ExtensionFocusChanged);

    // The first extension is chosen at once, which shows its keys.
    ExtViewer1->SelectFirst();
    // Gives the copy page a source from the start. No keys are loaded by it, as this list has no
    // connection to the rows.
    ExtViewer2->SelectFirst();
}

// Members are destroyed before the child widgets, which the base class deletes afterwards. A grid
// that still had its model then could ask for cells of rows that are gone.
TFlexBtnsFrame::~TFlexBtnsFrame() {
    // The models refer to the rows: detach them first.
    FunctionsVT->setModel(nullptr);
}

// Switches without asking about the rows being left, so the caller must have settled those with
// Leave first. The reset comes after the switch, because it makes the grid read the rows again.
void TFlexBtnsFrame::ShowExtension(const std::string& number) {
    Rows->SetExtension(number);
    // " Flexible keys of Extension ?:" becomes " Flexible keys of Extension 101".
    QString caption = ExtNumLbl1->text();
    // Cuts just after the last space, so the old number or the "?:" goes and the space stays. This
    // works again at each change as long as the number itself holds no space.
    caption.truncate(caption.lastIndexOf(' ') + 1);
    ExtNumLbl1->setText(caption + QString::fromStdString(number));
    BtnList->Reset();
}

// While the focus is being put back, the same signal arrives again and must be ignored, or the
// refusal would start over. An invalid current row, as when the filter matches nothing, leaves the
// keys shown as they are.
void TFlexBtnsFrame::ExtensionFocusChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (Reverting || !current.isValid()) return;
    Guarded(this, "Showing the keys of an extension", [&] { ShowChosenExtension(current, previous); });
}

// Moves the view to the extension now current, provided the rows shown can be left. With no
// extension shown yet, as at the start, there is nothing to leave and that test is skipped.
void TFlexBtnsFrame::ShowChosenExtension(const QModelIndex& current, const QModelIndex& previous) {
    // A row can be current without being selected, for example after the filter has hidden the
    // former one. GetSelected is then empty, and the number is read from the first column of the
    // new current row.
    const std::string number = ExtViewer1->GetSelected().empty()
                                   ? current.sibling(current.row(), 0).data().toString().toStdString()
                                   : ExtViewer1->GetSelected();
    // Coming back to the extension already shown changes nothing, so the grid is not reset under
    // the user.
    if (number.empty() || number == Rows->Extension()) return;
    if (!Rows->Extension().empty() && !Rows->Leave()) {
        // The focus stays on the extension with the invalid row.
        Reverting = true;
        // The shown extension may be hidden by the filter, in which case Select finds no row and
        // the previous one is made current instead. The flag covers both moves because their
        // signals are handled before the calls return.
        if (!ExtViewer1->Select(Rows->Extension()) && previous.isValid())
            ExtensionsVT1->selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect |
                                                                           QItemSelectionModel::Rows);
        Reverting = false;
        ShowError(this, QString::fromUtf8(frame_flexbuttons::wrongdatamsg));
        return;
    }
    ShowExtension(number);
}

// Select fires the focus signal, which does the actual switch before it returns. The answer is
// taken from the rows and not from Select: it is false when the number is filtered out or the
// switch was refused, and true when that extension was shown already.
bool TFlexBtnsFrame::ChooseExtension(const std::string& number) {
    ExtViewer1->Select(number);
    return Rows->Extension() == number;
}

// For changes made past the grid model, which has to be reset to show them. Edits made in a cell
// report through RowsEdited and go straight to SyncChanged, without a reset.
void TFlexBtnsFrame::RowsChanged() {
    BtnList->Reset();
    SyncChanged();
}

// The flag is renewed before the host and the listeners are told, so that they find the new state
// if they ask for it.
void TFlexBtnsFrame::SyncChanged() {
    DataChanged = Rows->DataChanged();
    Host.EditsChanged();
    emit UnsentChanged();
}

int TFlexBtnsFrame::UnsentCount() const { return Rows->UnsentKeys(); }

// Says so when there is nothing to undo. The grid's own undo action skips this message and calls
// UndoEdit directly.
void TFlexBtnsFrame::UndoCommand() {
    if (!Rows->Edits().CanUndo()) {
        Say("Nothing to undo.");
        return;
    }
    UndoEdit();
}

void TFlexBtnsFrame::RedoCommand() {
    if (!Rows->Edits().CanRedo()) {
        Say("Nothing to redo.");
        return;
    }
    RedoEdit();
}

void TFlexBtnsFrame::CopyCommand() {
    // The keys grid copies its current cell; the text of the other controls
    // is theirs to copy.
    const QModelIndex current = FunctionsVT->currentIndex();
    if (!current.isValid()) {
        Say("Nothing to copy: choose a key's cell first.");
        return;
    }
    QApplication::clipboard()->setText(current.data().toString());
}

void TFlexBtnsFrame::PasteCommand() {
    const QModelIndex current = FunctionsVT->currentIndex();
    // One cell takes one line: "Ann\r\nBob" is cut at the line feed to "Ann\r" and then loses the
    // carriage return. A cell copied from a spreadsheet with a line end after it is thus pasted
    // without it.
    const QString text = QApplication::clipboard()->text().section('\n', 0, 0).remove('\r');
    if (text.isEmpty()) {
        Say("Nothing to paste: the clipboard holds no text.");
        return;
    }
    // The invalid case is tested first, since a reason can be asked for only when there is a cell.
    // If the rows give no reason, the general advice is shown.
    if (!current.isValid() || !Rows->Editable(current.row(), current.column())) {
        const std::string why = current.isValid() ? Rows->ReadOnlyReason(current.row(), current.column()) : std::string();
        Say(why.empty() ? QString("Nothing pasted: choose a key's cell that can be edited first.")
                        : "Nothing pasted: " + QString::fromStdString(why));
        return;
    }
    const int max = Rows->MaxLength(current.row(), current.column());
    const bool label = current.column() == TKeysRows::colLabel;
    const TFieldLimit limit = label ? field_limits::KeyLabel() : field_limits::KeyParameter();
    std::string given = text.toStdString();
    // For kind 1 the text is cut to the field before it is stored. Text for another kind, such as
    // a choice, is passed on uncut, and the model accepts or refuses it as a whole.
    const std::string stored = Rows->EditKind(current.row(), current.column()) == 1 ? LimitToField(given, static_cast<size_t>(max)) : given;
    if (!BtnList->setData(current, QString::fromStdString(stored), Qt::EditRole)) {
        Say(QString("Nothing pasted: the cell takes no \"%1\".").arg(text));
        return;
    }
    // The given text is compared with the stored one, so the user learns in the status strip when
    // the paste was altered.
    if (const std::string note = StoredTextNote(limit, given, stored); !note.empty())
        StatusStrip->InputFiltered(QString::fromStdString(limit.Caption + ": " + note));
}

// The old text is selected as well, so typing replaces it at once.
void TFlexBtnsFrame::FindCommand() {
    FindEdit->setFocus(Qt::ShortcutFocusReason);
    FindEdit->selectAll();
}

// Keys are counted from 1 and rows from 0: key 1 is row 0. The extension is chosen first because
// the row count tested next is that of the extension shown; with a key out of range the result is
// false, yet the chooser has already moved.
bool TFlexBtnsFrame::ShowKey(const std::string& number, int button) {
    if (!ChooseExtension(number) || button < 1 || button > Rows->RowCount()) return false;
    // The page with the key list has to be in front before its grid is given the focus.
    PageControl1->setCurrentIndex(0);
    const QModelIndex cell = BtnList->index(button - 1, TKeysRows::colType);
    FunctionsVT->setCurrentIndex(cell);
    FunctionsVT->scrollTo(cell);
    FunctionsVT->setFocus(Qt::OtherFocusReason);
    return true;
}

void TFlexBtnsFrame::SaveLayout(TWindowLayout& layout) const {
    for (const QTableView* grid : {FunctionsVT, ExtensionsVT1, ExtensionsVT2}) SaveColumnWidths(grid, layout);
    const QList<int> sizes = Splitter1->sizes();
    // The key is made from the two object names, here "FlexBtnsFrame.Splitter1". RestoreLayout
    // builds the same one, so changing either name loses the saved sizes.
    layout.Sizes[objectName().toStdString() + "." + Splitter1->objectName().toStdString()] =
        std::vector<int>(sizes.begin(), sizes.end());
}

void TFlexBtnsFrame::RestoreLayout(const TWindowLayout& layout) {
    for (QTableView* grid : {FunctionsVT, ExtensionsVT1, ExtensionsVT2}) RestoreColumnWidths(grid, layout);
    const auto found = layout.Sizes.find(objectName().toStdString() + "." + Splitter1->objectName().toStdString());
    // The splitter has two panes, so a saved list of another length is ignored and the sizes set
    // in the constructor stay.
    if (found != layout.Sizes.end() && found->second.size() == 2)
        Splitter1->setSizes(QList<int>(found->second.begin(), found->second.end()));
}

// More than a question: it first tries to store the rows shown, then renews the changed state and
// tells the host. The flag is read after that, so it takes in what was stored just now.
bool TFlexBtnsFrame::HasUnsentEdits() {
    // A row that cannot be stored stays unsaved: the view then counts as changed.
    Guarded(this, "Storing the keys shown", [this] { Rows->SaveAll(); });
    SyncChanged();
    return DataChanged;
}

// An open cell editor is committed while the model still takes edits. Once the model is read-only,
// the typed text would be refused.
void TFlexBtnsFrame::SetOperationRunning(bool running) {
    if (running) CommitOpenEditor(FunctionsVT);
    TBaseFrame::SetOperationRunning(running);
    BtnList->SetReadOnly(running);
}

void TFlexBtnsFrame::UndoEdit() { StepHistory(true); }

void TFlexBtnsFrame::RedoEdit() { StepHistory(false); }

// Shared by undo and redo. A step may belong to another extension than the one shown, so the
// number is noted beforehand and the chooser follows if it has changed.
void TFlexBtnsFrame::StepHistory(bool back) {
    if (RefusedWhileBusy()) return;
    const std::string shown = Rows->Extension();
    Guarded(this, back ? "Undo" : "Redo", [&] {
        if (back ? Rows->Undo() : Rows->Redo()) {
            if (Rows->Extension() != shown) ExtViewer1->Select(Rows->Extension());
        }
    });
    // Also after an error: the rows show what the tables now hold.
    RowsChanged();
}

// The refusals come before the commit, so a click that leads nowhere leaves an open cell editor
// alone.
void TFlexBtnsFrame::ApplyBtnClick() {
    if (RefusedWhileBusy() || RefusedWithoutPbx()) return;
    // What is typed in a cell belongs to the send.
    CommitOpenEditor(FunctionsVT);
    Guarded(this, "Sending the keys", [this] { SendKeys(); });
}

// Sends what can be stored and reports the result both in the status line and, where there is more
// to tell, in a box. The rows decide what is sent and held back; this method turns their results
// into text.
void TFlexBtnsFrame::SendKeys() {
    // A key that cannot be stored is held back alone; with nothing else to send, it is all there is to say.
    if (!Rows->AllValid() && !Rows->TablesEdited()) {
        ShowError(this, QString::fromUtf8(frame_flexbuttons::wrongdatamsg));
        return;
    }
    SyncChanged();
    // Both tests are needed: keys still counted as unsent are sent even when the rows report no
    // change.
    if (!DataChanged && UnsentCount() == 0) {
        Say(QString::fromStdString(NothingToSendLine("Flex buttons")));
        return;
    }
    std::string failure;
    const bool ok = RunPbxWrite(
        Host, kxtda_consts::flexbuttonsmsg, 1,
        [this](TProgressTracker& progress) {
            // The keys first, then the dial strings they point at: the operation grows by the second.
            return Rows->Send([&progress, first = true](int64_t bytes) mutable {
                // The callback keeps its own flag, which is why it is mutable. With 800 bytes for
                // the keys and 200 for the dial strings, the first call begins an operation of 800
                // and the second extends it to 1000.
                if (first) progress.BeginOperation(bytes);
                else progress.AddToOperation(bytes);
                first = false;
            });
        },
        &failure);
    // Done after success and failure alike, before any message, so the grid and the unsent state
    // match what the send left behind.
    RowsChanged();
    const std::string time = QTime::currentTime().toString("HH:mm").toStdString();
    // The keys counted are those the PBX is known to hold as sent, counted after the send.
    const std::vector<std::string>& heldBack = Rows->HeldBackKeys();
    if (ok) {
        std::string line = KeysSendLine(TSendState::AllStored, Rows->SentKeys(), "Flex buttons", {}, time);
        // A send can succeed with keys held back; they are added to the status line and also
        // listed in a box, one to a line.
        for (const std::string& key : heldBack) line += " " + key;
        Say(QString::fromStdString(line));
        if (!heldBack.empty()) ShowError(this, MessageText(Join(heldBack, "\n")));
        // Stored, though only a read-back showed it: the user hears what happened.
        for (const auto& outcome : Rows->SendOutcomes())
            if (!outcome.Acknowledged) ShowInformation(this, MessageText(OutcomeText(outcome, ViewsHowToCheck)));
        return;
    }
    // When the rows name no failed table, the report speaks of "Flex buttons". The name also
    // selects the table whose last write is described below; the casts give both branches one
    // common type.
    const std::string table = Rows->FailedTable().empty() ? "Flex buttons" : Rows->FailedTable();
    const TPbxBaseData& written = table == "Dial strings" ? static_cast<const TPbxBaseData&>(*Host.Tables().DialStrings)
                                                          : static_cast<const TPbxBaseData&>(*Host.Tables().FlexButtons);
    // What the failed write left on the PBX, in the words pbxctl uses; a
    // cancelled send says which records reached the PBX.
    const auto& outcomes = Rows->SendOutcomes();
    // The last outcome replaces the failure text only if it belongs to the failed table; otherwise
    // it would describe a different write. The empty test must stand before back(), and a
    // cancelled write keeps the text it has.
    if (!written.LastWrite.Cancelled && !outcomes.empty() && outcomes.back().Table == table)
        failure = OutcomeText(outcomes.back(), ViewsHowToCheck);
    Say(QString::fromStdString(KeysSendLine(Rows->SendState(), Rows->SentKeys(), table, failure, time)));
    std::string message = SendOutcomeText(written, table, failure);
    // What the keys dial now, as the PBX holds them.
    for (const std::string& line : Rows->SendKeysLines()) message += "\n" + line;
    for (const std::string& key : heldBack) message += "\n" + key;
    ShowError(this, MessageText(message));
}

// Covers the numbering and extension tables besides the two that hold keys and dial strings. The
// argument is the wording for the action that is called off when the check fails.
bool TFlexBtnsFrame::CheckTablesRead(const QString& refused) {
    TTableRegistry& tables = Host.Tables();
    return CheckTablesValid(this,
                            {{tables.FlexNumber, "Flex numbering"},
                             {tables.ExtParameters, "Extensions"},
                             {tables.DialStrings, "Dial strings"},
                             {tables.FlexButtons, "Flex buttons"}},
                            refused);
}

void TFlexBtnsFrame::SaveBtnClick() {
    if (RefusedWhileBusy()) return;
    Guarded(this, "Saving the keys", [this] { SaveKeys(); });
}

// The workbook is written from the tables, not from the grid, so Leave must succeed before the
// save. Both checks come ahead of the file dialog, so no name is asked for when the save cannot go
// on.
void TFlexBtnsFrame::SaveKeys() {
    // A table that was not read would be saved as empty keys: loaded later, it would empty the PBX's.
    if (!CheckTablesRead("saving it to a workbook")) return;
    if (!Rows->Leave()) {
        ShowError(this, QString::fromUtf8(frame_flexbuttons::wrongdatamsg));
        return;
    }
    const QString path =
        TRowsFrame::FileChooser()(this, true, QString::fromStdString(ProposedFileName(FlexButtonsFileNamePattern)));
    // An empty path means that the dialog was cancelled, which ends the command without a message.
    if (path.isEmpty()) return;
    try {
        SaveFlexButtonsWorkbook(Host.Tables(), path.toStdString());
    } catch (const std::exception& e) {
        ShowError(this, MessageText(e.what()));
        return;
    }
    ShowInformation(this, MessageText(kxtda_consts::donemsg));
}

// The refresh stands outside the guarded part, so the grid is also brought up to date when the
// load was given up or ended in an error.
void TFlexBtnsFrame::ReadBtnClick() {
    if (RefusedWhileBusy()) return;
    Guarded(this, "Loading the keys", [this] { LoadKeys(); });
    RowsChanged();
}

// The rows shown are settled first, because the load changes the data beneath them. The report is
// declared outside the try block so that the error message can still use what it had recorded when
// the load stopped.
void TFlexBtnsFrame::LoadKeys() {
    if (!Rows->Leave()) {
        ShowError(this, QString::fromUtf8(frame_flexbuttons::wrongdatamsg));
        return;
    }
    const QString path = TRowsFrame::FileChooser()(this, false, QString());
    if (path.isEmpty()) return;
    std::vector<std::string> errors;
    TImportReport report;
    const std::string file = path.toStdString();
    try {
        Rows->LoadWorkbook(file, errors, &report);
    } catch (const std::exception& e) {
        // The rows stored before the error stay (one undo step).
        RowsChanged();
        // The grid has been refreshed by now, so it already shows the loaded rows while the
        // message is read.
        ShowError(this, MessageText(KeysLoadMessage(file, report, e.what())));
        return;
    }
    RowsChanged();
    ShowInformation(this, MessageText(KeysLoadMessage(file, report)));
}

void TFlexBtnsFrame::CopyFromBtnClick() {
    if (RefusedWhileBusy()) return;
    Guarded(this, "Copying the keys", [this] { CopyFrom(); });
    RowsChanged();
}

// Copies from the extension chosen on the copy page to the one shown above. The question comes
// after all the checks, so the user confirms only a copy that can start.
void TFlexBtnsFrame::CopyFrom() {
    const std::string source = ExtViewer2->GetSelected();
    const std::string target = Rows->Extension();
    if (source.empty()) {
        ShowError(this, "Choose the extension to copy the keys from.");
        return;
    }
    // Copying an extension onto itself is treated as a slip, not an error: the status line
    // explains it and no box opens.
    if (source == target) {
        Say(QString("Nothing copied: %1 is the extension shown. Choose another extension to copy its keys from.")
                .arg(QString::fromStdString(source)));
        return;
    }
    if (!Rows->AllValid()) {
        ShowError(this, QString::fromUtf8(frame_flexbuttons::wrongdatamsg));
        return;
    }
    // The source fills the first place in the question and the target the second.
    if (!AskYesNo(this, Format2(frame_flexbuttons::continuecopyfrommsg, source, target))) return;
    try {
        Rows->CopyFrom(source);
    } catch (const std::exception& e) {
        RowsChanged();
        ShowError(this, MessageText(e.what()));
        return;
    }
    RowsChanged();
}

void TFlexBtnsFrame::CopyToBtnClick() {
    if (RefusedWhileBusy()) return;
    Guarded(this, "Copying the keys", [this] { CopyTo(); });
    RowsChanged();
}

// The targets come from the typed list and the source from the chooser on the "From" page, which
// need not be the extension shown above.
void TFlexBtnsFrame::CopyTo() {
    const std::vector<std::string> targets = SplitExtensionList(Memo1->toPlainText().toStdString());
    if (targets.empty()) {
        Say("Nothing copied: name the extensions to copy to first (a list like '101, 105').");
        return;
    }
    // One unknown number stops the whole copy: with 101 known and 999 not, neither gets keys. The
    // message names all the unknown ones, so the list can be corrected in one go.
    const std::vector<std::string> unknown = UnknownExtensions(Host.Tables(), targets);
    if (!unknown.empty()) {
        ShowError(this, QString::fromUtf8(wrongextmsg) + QString::fromStdString(Join(unknown, ",")));
        return;
    }
    const std::string source = ExtViewer2->GetSelected();
    if (source.empty()) {
        ShowError(this, "Choose the extension to copy the keys from on the \"From\" page.");
        return;
    }
    if (!Rows->AllValid()) {
        ShowError(this, QString::fromUtf8(frame_flexbuttons::wrongdatamsg));
        return;
    }
    // The joined targets take the first place in the pattern, so the source is added on a line of
    // its own.
    if (!AskYesNo(this, Format2(frame_flexbuttons::continuecopytomsg, Join(targets, ",")) + "\n(from " +
                            QString::fromStdString(source) + ")"))
        return;
    try {
        Rows->CopyTo(source, targets);
    } catch (const std::exception& e) {
        RowsChanged();
        ShowError(this, MessageText(e.what()));
        return;
    }
    // Refreshed here as well as in the click handler, so that the grid is current before the
    // closing message opens; the handler's refresh covers the early returns.
    RowsChanged();
    ShowInformation(this, MessageText(kxtda_consts::donemsg));
}

}  // namespace pbx
