// What the views tell the installer, against pbxsim: the unsent count and
// the marks of edited cells before and after a send, undo back to what the
// PBX holds, a failed send; each editor's limit and what typed or pasted
// input lost; keys that point at a renumbered extension, at no extension,
// and "Where used"; a "Save all" workbook loaded into the keys view; the
// sorting of the keys view's extension lists and the fixed "#" column.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "app/save_all.h"
#include "flexbuttons/key_references.h"
#include "flexbuttons/keys_rows.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/qt/VTR_ExtensionsList.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "support/gui_driver.h"
#include "support/keys_tables.h"
#include "support/read_tables.h"
#include "support/sim_view_host.h"
#include "support/workbook_peers.h"
#include "tables/extension_list.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/frame_MainExtList.h"
#include "views/frame_SpeedDial.h"
#include "views/qt/cell_marks.h"
#include "views/qt/frame_MainExtList.h"
#include "views/qt/frame_SpeedDial.h"
#include "views/qt/rows_model.h"
#include "views/qt/view_classes.h"
#include "views/qt/view_status.h"
#include "views/qt/where_used_dialog.h"

namespace pbx {
namespace {

using test::TSimViewHost;
using test::TUserAnswers;

constexpr int Model = 4;

// Shared fixture: it owns one simulated host and at most one view at a time. The tests change the
// host's tables either through the grid or directly with SetKey, then read the result back through
// cells, counts and status texts.
class ViewsFeedback : public ::testing::Test {
protected:
    // Starts the host on the first call and shows the view for the tag. On later calls in the same
    // test the running host is kept and simArgs is ignored, so arguments for the simulator must
    // come with the first Open. A fatal assertion here returns from Open alone, which is why
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Open(int tag, std::vector<std::string> simArgs = {}) {
        if (!Host) {
            Host = std::make_unique<TSimViewHost>("gui_feedback", Model, std::move(simArgs));
            ASSERT_TRUE(Host->Start()) << Host->Error;
        }
        ASSERT_NO_FATAL_FAILURE(Show(tag));
    }
    // Replaces the view on the running host, which must exist. Tests that prepare table contents
    // start the host themselves and call this afterwards, so that the view opens on the prepared
    // data.
    void Show(int tag) {
        // The old frame goes first; the assignment below would otherwise build the new one while
        // the old one still existed on the same host.
        View.reset();
        ASSERT_NO_FATAL_FAILURE(View = test::ShowView<TBaseFrame>(*Host, CreateFrame(tag, *Host)));
    }
    // The frame was created with a reference to the host, so it is destroyed before it. The file
    // chooser is static and may hold a lambda that captured a test's locals by reference; clearing
    // it keeps a later test from calling into a dead stack frame.
    void TearDown() override {
        View.reset();
        Host.reset();
        TRowsFrame::FileChooser() = nullptr;
    }
    // Picks the grid by the kind of frame. What is not a TRowsFrame is taken to be the keys frame
    // by an unchecked cast, so a view must be open, and a further kind of frame would need its own
    // branch.
    QTableView* Grid() {
        if (auto* rows = qobject_cast<TRowsFrame*>(View.get())) return rows->Grid();
        return static_cast<TFlexBtnsFrame*>(View.get())->FunctionsGrid();
    }
    // The grid's cell of list row r (the rows views sort; the keys grid does not).
    QModelIndex Cell(int r, int c) {
        // Here r counts rows of the source list, not of the screen, and the proxy maps it to where
        // the row now stands. Ask again after an edit or a sort instead of keeping the index,
        // since the row may have moved.
        if (auto* rows = qobject_cast<TRowsFrame*>(View.get()))
            return rows->Proxy()->mapFromSource(rows->Model()->index(r, c));
        return Grid()->model()->index(r, c);
    }
    // True when the edited background, an icon and the tooltip text are there together. False
    // means that at least one of the three is missing, not that the cell shows none of them.
    bool Marked(int r, int c) {
        const QModelIndex i = Cell(r, c);
        return i.data(Qt::BackgroundRole).value<QBrush>() == EditedCellBrush() &&
               !i.data(Qt::DecorationRole).value<QIcon>().isNull() &&
               i.data(Qt::ToolTipRole).toString().startsWith("Edited, not yet sent to the PBX");
    }
    TFlexBtnsFrame* Keys() { return static_cast<TFlexBtnsFrame*>(View.get()); }
    // Builds a fresh list from the host's tables as they are at the call; later changes to the
    // tables do not reach the returned copy.
    TDoubleStringList Extensions() {
        TDoubleStringList exts;
        FillExtensionList(*Host->Tables().ExtParameters, *Host->Tables().FlexNumber, exts);
        return exts;
    }
    // Writes a key straight into the host's table, past the view and its undo steps. Done before
    // Show, it becomes part of the state the view starts from: the renumbering test sets keys this
    // way and still expects only its own 4 changes as unsent. Code 0 with an empty number makes a
    // key stop naming an extension; the expected texts below show 17 as a DSS key and 21 as an
    // NDSS key.
    void SetKey(const std::string& ext, int b, int code, const std::string& number, int paramB = 0) {
        TFBFbinData rec(b);
        rec.FuncCode = code;
        rec.ParamB = paramB;
        rec.Ext1 = number;
        Host->Tables().FlexButtons->SetButton(ext, b, rec);
    }
    // The first key of the shown extension whose column can be edited as free text.
    int FreeTextRow(int col) {
        // Returns a row counted from 0, or -1 when no key qualifies, so callers assert the result
        // before using it as a row.
        for (int r = 0; r < Keys()->Keys().RowCount(); ++r)
            if (Keys()->Keys().Editable(r, col) && Keys()->Keys().EditKind(r, col) == 1) return r;
        return -1;
    }
    // Declared before View, so that even without TearDown the members' reverse destruction order
    // would remove the view first.
    std::unique_ptr<TSimViewHost> Host;
    std::unique_ptr<TBaseFrame> View;
};

// Takes the three views through the same cycle on one host: edit, undo, redo, send, send again.
// Each pass ends with its edit sent, so nothing unsent is left behind for the next view.
TEST_F(ViewsFeedback, EachViewCountsAndMarksItsEditsUntilTheyAreSent) {
    struct Case {
        int Tag;
        int Col;
        const char* Sent;
    } cases[] = {
        {vtExtensions, TMainExtDSlist::colName, "Extensions: 1 changed record sent to the PBX at "},
        {vtSpeedDials, TSpeedDialDSlist::colName, "Speed dials: 1 changed record sent to the PBX at "},
        {vtFlexButtons, TKeysRows::colLabel, "Flex buttons: 1 changed key sent to the PBX at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tag);
        ASSERT_NO_FATAL_FAILURE(Open(c.Tag));
        // The rows views use a fixed list row. In the keys view a label may not be editable on a
        // given key, so a suitable row is searched for.
        const int row = c.Tag == vtFlexButtons ? FreeTextRow(c.Col) : 3;
        ASSERT_GE(row, 0);
        // Connected before the edit, and to this pass's view; a spy made later would miss the
        // signal.
        QSignalSpy told(View.get(), &TBaseFrame::UnsentChanged);
        EXPECT_EQ(View->UnsentCount(), 0);
        EXPECT_FALSE(Marked(row, c.Col));
        ASSERT_TRUE(Grid()->model()->setData(Cell(row, c.Col), "Fb test", Qt::EditRole));
        EXPECT_EQ(View->UnsentCount(), 1);
        EXPECT_TRUE(Marked(row, c.Col));
        // The neighbour to the left must stay unmarked: marks belong to single cells, not to the
        // whole row.
        EXPECT_FALSE(Marked(row, c.Col - 1));
        EXPECT_GT(told.count(), 0);
        // Undo back to what the PBX holds: nothing unsent, no mark; redo again.
        View->UndoCommand();
        EXPECT_EQ(View->UnsentCount(), 0);
        EXPECT_FALSE(Marked(row, c.Col));
        // The single edit is already undone, so this finds nothing. It must also leave the redo
        // step alone, because the redo that follows has to bring the edit back.
        View->UndoCommand();
        EXPECT_EQ(View->StatusLine(), "Nothing to undo.");
        View->RedoCommand();
        EXPECT_EQ(View->UnsentCount(), 1);
        EXPECT_TRUE(Marked(row, c.Col));
        {
            // Collects the texts of message boxes during the send. A successful send reports in
            // the status line and must open none; the block ends the collector's life before the
            // next step.
            TUserAnswers user;
            View->SendCommand();
            EXPECT_TRUE(user.Texts.isEmpty()) << user.Texts.join("|").toStdString();
        }
        // Only the beginning is compared, because the rest of the line changes with the time of
        // sending.
        EXPECT_TRUE(View->StatusLine().startsWith(c.Sent)) << View->StatusLine().toStdString();
        EXPECT_EQ(View->UnsentCount(), 0);
        EXPECT_FALSE(Marked(row, c.Col));
        EXPECT_EQ(Cell(row, c.Col).data().toString(), "Fb test");
        // A send with nothing changed says so and sends nothing.
        const int operations = Host->OperationsEver;
        // The counter taken just before must be unchanged afterwards, which shows that an empty
        // send starts no operation with the PBX.
        View->SendCommand();
        EXPECT_TRUE(View->StatusLine().endsWith("nothing to send: no changes since the last read or send."))
            << View->StatusLine().toStdString();
        EXPECT_EQ(Host->OperationsEver, operations);
    }
}

TEST_F(ViewsFeedback, AFailedSendKeepsTheMarksAndSaysWhy) {
    // The simulator is started with a fault that refuses a write. This is the first Open of the
    // test, so the argument takes effect.
    ASSERT_NO_FATAL_FAILURE(Open(vtExtensions, {"--fault", "refusewrite@block=250A0200"}));
    // Two different records are edited, so that the count of 2 after the failure shows that
    // neither was dropped from the unsent changes.
    ASSERT_TRUE(Grid()->model()->setData(Cell(2, TMainExtDSlist::colName), "Not sent", Qt::EditRole));
    ASSERT_TRUE(Grid()->model()->setData(Cell(4, TMainExtDSlist::colName), "Nor this", Qt::EditRole));
    TUserAnswers user;
    View->SendCommand();
    // The progress display must be closed exactly once on the failure path too.
    EXPECT_EQ(user.ProgressClosed, 1);
    EXPECT_TRUE(View->StatusLine().startsWith("Extensions: not sent at ")) << View->StatusLine().toStdString();
    EXPECT_TRUE(View->StatusLine().contains("the PBX did not take the data"));
    EXPECT_EQ(View->UnsentCount(), 2);
    EXPECT_TRUE(Marked(2, TMainExtDSlist::colName));
    EXPECT_TRUE(Marked(4, TMainExtDSlist::colName));
}

// Each case goes through the same input twice, typed into the editor and then pasted into the
// cell, and both ways must store the same text and leave the same note.
TEST_F(ViewsFeedback, EveryEditorStatesItsLimitAndWhatTypedOrPastedInputLost) {
    ASSERT_NO_FATAL_FAILURE(Open(vtExtensions));
    // Each length overshoots its limit by two: 25 against 23, 17 against 15 and 34 against 32,
    // hence the "2 characters" in the notes. The dial case loses four instead: "12-34 (5)" has
    // nine characters, and without the hyphen, the space and the two brackets "12345" remains.
    const QString long25(25, 'a'), long17(17, 'b'), long34(34, '1');
    struct Case {
        int Tag;
        int Col;
        QString Typed, Shown;
        // Limit is the start of the note while editing and a part of the tooltip, so it may be
        // shortened. Note is compared whole and must match exactly.
        const char* Limit;
        const char* Note;
    } cases[] = {
        {vtExtensions, TMainExtDSlist::colName, long25, QString(23, 'a'),
         "Name: up to 23 characters; any characters of the PBX's code page.",
         "Name: 2 characters beyond the 23 a name holds were cut."},
        {vtSpeedDials, TSpeedDialDSlist::colName, long25, QString(23, 'a'), "Name: up to 23 characters",
         "Name: 2 characters beyond the 23 a name holds were cut."},
        {vtSpeedDials, TSpeedDialDSlist::colDial, "12-34 (5)", "12345", "Number: up to 32 characters; digits 0-9",
         "Number: 4 characters not allowed in a dial number were left out."},
        {vtFlexButtons, TKeysRows::colLabel, long17, QString(15, 'b'), "Label: up to 15 characters",
         "Label: 2 characters beyond the 15 a label holds were cut."},
        {vtFlexButtons, TKeysRows::colParam1, long34, QString(32, '1'), "Parameter: up to 32 characters",
         "Parameter: 2 characters beyond the 32 a parameter holds were cut."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Note);
        ASSERT_NO_FATAL_FAILURE(Show(c.Tag));
        int row = 5;
        if (c.Tag == vtFlexButtons) {
            // A One touch key: its parameter is a dial string typed as free text.
            if (c.Col == TKeysRows::colParam1) {
                // The type is changed in the rows object, behind the grid model's back. The
                // dataChanged signal is therefore emitted by hand, so that the grid learns that
                // row 1 now has another kind of parameter.
                ASSERT_TRUE(Keys()->Keys().SetText(1, TKeysRows::colType, "One touch"));
                Keys()->FunctionsGrid()->model()->dataChanged(Cell(0, 0), Cell(10, 5));
            }
            row = c.Col == TKeysRows::colParam1 ? 1 : FreeTextRow(c.Col);
            ASSERT_GE(row, 0);
        }
        // The tooltip states the limit before anything is typed.
        EXPECT_TRUE(Cell(row, c.Col).data(Qt::ToolTipRole).toString().contains(c.Limit))
            << Cell(row, c.Col).data(Qt::ToolTipRole).toString().toStdString();
        // Typed: the editor takes what fits, the note says what it did not.
        QString shown;
        Grid()->scrollTo(Cell(row, c.Col));
        Grid()->setCurrentIndex(Cell(row, c.Col));
        Grid()->edit(Cell(row, c.Col));
        // Lets the event loop run, so that the editor is open and has the focus before it is
        // looked up as the focus widget.
        QTest::qWait(20);
        EXPECT_TRUE(View->Status()->Note().startsWith(c.Limit)) << View->Status()->Note().toStdString();
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        // Selects the old content so that typing replaces it. Otherwise the old text would use up
        // part of the limit and the number of characters reported as cut would differ.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        test::TypeText(editor, c.Typed);
        // Read before Return is pressed, because the editor is closed by then and its text can no
        // longer be asked for.
        shown = static_cast<QLineEdit*>(editor)->text();
        // During the edit the note holds the limit, two spaces and then the loss; the last section
        // is the loss alone. After the edit the loss stands by itself, as checked below.
        EXPECT_EQ(View->Status()->Note().section("  ", -1), c.Note) << View->Status()->Note().toStdString();
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(50);
        EXPECT_EQ(shown, c.Shown);
        EXPECT_EQ(Cell(row, c.Col).data().toString(), shown);  // stored is what the cell showed
        EXPECT_EQ(View->Status()->Note(), c.Note);              // the note outlives the edit
        // Pasted into the cell: the same rules, the same note.
        ASSERT_TRUE(Grid()->model()->setData(Cell(row, c.Col), "9", Qt::EditRole));
        QApplication::clipboard()->setText(c.Typed);
        Grid()->setCurrentIndex(Cell(row, c.Col));
        View->PasteCommand();
        EXPECT_EQ(Cell(row, c.Col).data().toString(), c.Shown);
        EXPECT_EQ(View->Status()->Note(), c.Note);
    }
}

TEST_F(ViewsFeedback, RenumberingOffersTheKeysThatPointAtTheOldNumberInOneUndoStep) {
    // The host is started without a view, because the keys have to be in the tables before the
    // view opens.
    Host = std::make_unique<TSimViewHost>("gui_feedback", Model);
    ASSERT_TRUE(Host->Start()) << Host->Error;
    TTableRegistry& tables = Host->Tables();
    TMainExtDSlist rows;
    rows.LoadFromTable(*tables.ExtParameters, *tables.FlexNumber);
    const int record = 3;
    const std::string old = rows.Row(record)[TMainExtDSlist::colExtension];
    const std::string a = rows.Row(0)[1], b = rows.Row(1)[1];
    // The new number must be free; otherwise the renumbering would collide with an existing
    // extension.
    for (size_t i = 0; i < rows.Count(); ++i) ASSERT_NE(rows.Row(i)[1], "7900");
    // Three DSS keys on two extensions point at the old number, and no other key does.
    for (const TKeyReference& k : KeysNamingNumber(tables, old)) SetKey(k.Extension, k.Button, 0, "");
    // Two keys on one extension and one on another, so that the question has to gather keys across
    // extensions.
    SetKey(a, 3, 17, old);
    SetKey(a, 4, 17, old);
    SetKey(b, 40, 17, old);
    ASSERT_EQ(KeysNamingNumber(tables, old).size(), 3u);
    ASSERT_NO_FATAL_FAILURE(Show(vtExtensions));
    auto* ext = static_cast<TMainExtFrame*>(View.get());
    // Must exist before the edit, since it answers the question that the edit raises.
    TUserAnswers user;
    ASSERT_TRUE(Grid()->model()->setData(Cell(record, TMainExtDSlist::colExtension), "7900", Qt::EditRole));
    // Runs the event loop, so that whatever the edit has queued is done before the questions are
    // counted.
    QTest::qWait(100);
    ASSERT_EQ(user.Texts.size(), 1);
    const std::string question = user.Texts[0].toStdString();
    for (const std::string& key : {"key 3 of " + a + " (DSS)", "key 4 of " + a + " (DSS)", "key 40 of " + b + " (DSS)"})
        EXPECT_NE(question.find(key), std::string::npos) << question;
    // rfind with position 0 can match only at the start, so this tests that the question begins
    // with the count and the old number.
    EXPECT_EQ(question.rfind("3 keys point at " + old, 0), 0u) << question;
    EXPECT_NE(question.find("Change them to 7900 too?"), std::string::npos);
    // "Yes": all three, in the number's undo step.
    EXPECT_EQ(KeysNamingNumber(tables, "7900").size(), 3u);
    EXPECT_TRUE(KeysNamingNumber(tables, old).empty());
    EXPECT_EQ(View->UnsentCount(), 4);  // the record and three keys
    // One undo must take back the number and the three keys together. The unsent count then falls
    // from 4 to 0, as the tables again agree with the PBX.
    View->UndoCommand();
    EXPECT_EQ(ext->Rows().Row(record)[1], old);
    EXPECT_EQ(KeysNamingNumber(tables, old).size(), 3u);
    EXPECT_EQ(View->UnsentCount(), 0);
    View->RedoCommand();
    EXPECT_EQ(ext->Rows().Row(record)[1], "7900");
    EXPECT_EQ(KeysNamingNumber(tables, "7900").size(), 3u);
    View->SendCommand();
    EXPECT_TRUE(View->StatusLine().startsWith("Extensions: 1 changed record and 3 keys sent to the PBX at "))
        << View->StatusLine().toStdString();
    EXPECT_EQ(View->UnsentCount(), 0);
    // The PBX holds the new number and the three keys pointing at it.
    Host->Disconnect();
    // Reads the data into a separate registry, so the checks below see what the PBX stored and not
    // the tables the view has been editing.
    auto pbx = Host->ReadAgain();
    std::string number;
    pbx->Registry.ExtParameters->GetExtNumber(*pbx->Registry.FlexNumber, record, number);
    EXPECT_EQ(number, "7900");
    std::vector<std::string> keys;
    for (const TKeyReference& k : KeysNamingNumber(pbx->Registry, "7900")) keys.push_back(KeyReferenceText(k));
    // Comparing whole vectors fixes the order as well as the content: the first extension's keys
    // by button, then the second's.
    EXPECT_EQ(keys, (std::vector<std::string>{"key 3 of " + a + " (DSS)", "key 4 of " + a + " (DSS)",
                                              "key 40 of " + b + " (DSS)"}));
}

TEST_F(ViewsFeedback, AKeyToANumberNoExtensionHasIsTintedWithItsReason) {
    Host = std::make_unique<TSimViewHost>("gui_feedback", Model);
    ASSERT_TRUE(Host->Start()) << Host->Error;
    const TDoubleStringList exts = Extensions();
    std::vector<std::string> numbers;
    exts.CopyColumn(numbers, 0);
    // The test rests on this number being unknown, so it is checked against the simulator's own
    // extensions first.
    ASSERT_EQ(std::count(numbers.begin(), numbers.end(), "7999"), 0);
    std::vector<std::string> sorted = numbers;
    // The keys view opens on the first extension in string order, so the keys must be set on that
    // one. The assertion after Show confirms it.
    std::sort(sorted.begin(), sorted.end());
    SetKey(sorted[0], 3, 17, "7999");
    // The control case: a key of the same kind that points at a real extension and must stay
    // untinted.
    SetKey(sorted[0], 4, 17, sorted[1]);
    ASSERT_NO_FATAL_FAILURE(Show(vtFlexButtons));
    ASSERT_EQ(Keys()->Keys().Extension(), sorted[0]);
    // Buttons count from 1 and grid rows from 0, so keys 3 and 4 are in rows 2 and 3.
    const QModelIndex unknown = Cell(2, TKeysRows::colParam1), known = Cell(3, TKeysRows::colParam1);
    EXPECT_EQ(unknown.data(Qt::BackgroundRole).value<QBrush>(), WarningCellBrush());
    EXPECT_TRUE(unknown.data(Qt::ToolTipRole).toString().contains("7999 is no extension of this PBX"))
        << unknown.data(Qt::ToolTipRole).toString().toStdString();
    EXPECT_NE(known.data(Qt::BackgroundRole).value<QBrush>(), WarningCellBrush());
    // Typed, it is kept (a networked PBX may have it), and tinted.
    ASSERT_TRUE(Grid()->model()->setData(known, "7998", Qt::EditRole));
    // The tint is a warning, not an error: the row still counts as valid.
    EXPECT_TRUE(Keys()->Keys().AllValid());
    EXPECT_EQ(Cell(3, TKeysRows::colParam1).data(Qt::BackgroundRole).value<QBrush>(), WarningCellBrush());
}

TEST_F(ViewsFeedback, WhereUsedListsAKeyAnNdssKeyAndASpeedDialAndJumps) {
    Host = std::make_unique<TSimViewHost>("gui_feedback", Model);
    ASSERT_TRUE(Host->Start()) << Host->Error;
    TTableRegistry& tables = Host->Tables();
    TMainExtDSlist rows;
    rows.LoadFromTable(*tables.ExtParameters, *tables.FlexNumber);
    const int record = 2;
    const std::string number = rows.Row(record)[1], a = rows.Row(0)[1], b = rows.Row(1)[1];
    // Clears the keys that already name the number, so that the list holds just the places set up
    // below. The same is done for NDSS keys and speed dials.
    for (const TKeyReference& k : KeysNamingNumber(tables, number)) SetKey(k.Extension, k.Button, 0, "");
    SetKey(a, 5, 17, number);
    // NDSS key 9 holds the number; key 6 of b is an NDSS key to it.
    ByteString& ndss = tables.NDSSkeyTable->Blocks[0];
    // The block is edited as raw bytes, with 48 bytes to a key. Key 9 starts at 9 * 48 = 432, so
    // byte 4 is at 436 and the 13-byte number field runs from 439 to 451. The replacement must
    // also be 13 bytes long, or the keys behind it would shift.
    ndss[9 * 48 + 4] = 0x00;
    ndss.replace(9 * 48 + 7, 13, test::CountedField(number, 13));
    // Other keys with the same digits get a different value in byte 4, so that key 9 is the one
    // NDSS key listed for this number.
    for (int k = 1; k <= 250; ++k)
        if (k != 9 && tables.NDSSkeyTable->GetKeyDigits(k) == number) ndss[static_cast<size_t>(k) * 48 + 4] = 0x01;
    // This key carries no number of its own; it leads to the extension through NDSS key 9, given
    // as its parameter.
    SetKey(b, 6, 21, "", 9);
    for (int i = 0; i < TSpeedDials::EntryCount; ++i) {
        std::string dial, name;
        tables.SpeedDials->GetSpeedDial(i, dial, name);
        // Empties the number but writes the entry's name back unchanged.
        if (dial == number) tables.SpeedDials->SetSpeedDial(i, "", name);
    }
    tables.SpeedDials->SetSpeedDial(12, number, "Desk");
    ASSERT_NO_FATAL_FAILURE(Show(vtExtensions));
    auto* ext = static_cast<TMainExtFrame*>(View.get());
    Grid()->setCurrentIndex(Cell(record, TMainExtDSlist::colName));
    QStringList listed;
    // Has to be set up before WhereUsedClick, which does not return while its modal dialog is
    // open. The function returns false until that dialog is the active one, then reads the list
    // and closes it by choosing an entry.
    test::WhenReady([&] {
        auto* dialog = qobject_cast<TWhereUsedDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return false;
        for (int i = 0; i < dialog->List()->count(); ++i) listed << dialog->List()->item(i)->text();
        // Row 1 is the second entry, the NDSS key. A jump that ignored the selection and took the
        // first entry would be caught by the Kind check below.
        dialog->List()->setCurrentRow(1);
        dialog->findChild<QPushButton*>("GoToBtn")->click();
        return true;
    });
    ext->WhereUsedClick();
    EXPECT_EQ(listed, QStringList({QString::fromStdString("key 5 of " + a + " (DSS)"),
                                   QString::fromStdString("NDSS key 9 (*7" + number + "): key 6 of " + b),
                                   "speed dial 12 (Desk)"}));
    // The host records the places it is asked to show; one click must give exactly one.
    ASSERT_EQ(Host->Places.size(), 1u);
    EXPECT_EQ(Host->Places[0].Kind, TUsePlace::NdssKey);
    EXPECT_EQ(Host->Places[0].Extension, b);
    EXPECT_EQ(Host->Places[0].Button, 6);
    // A number nothing names: the view says so, no list.
    Grid()->setCurrentIndex(Cell(record + 1, TMainExtDSlist::colName));
    // Done with the view already open: the search at the click must go by the tables as they are
    // then.
    for (const TKeyReference& k : KeysNamingNumber(tables, rows.Row(record + 1)[1])) SetKey(k.Extension, k.Button, 0, "");
    // Counts modal windows from here on, so it is created before the click that must open none.
    test::TModalWatch none;
    ext->WhereUsedClick();
    EXPECT_EQ(none.Seen(), 0);
    EXPECT_TRUE(View->StatusLine().startsWith("Where used: no key, NDSS key or speed dial names ")) << View->StatusLine().toStdString();
}

TEST_F(ViewsFeedback, TheSaveAllWorkbookLoadsIntoTheKeysViewSkippingTwoSheets) {
    ASSERT_NO_FATAL_FAILURE(Open(vtFlexButtons));
    test::TempFolder dir;
    const std::string path = dir.File("all.xls");
    ASSERT_TRUE(SaveAllToWorkbook(Host->Tables(), path));
    // Stands in for the file dialog and ignores its arguments. It holds path by reference, so it
    // may be used only while this test's body runs; TearDown removes it.
    TRowsFrame::FileChooser() = [&](QWidget*, bool, const QString&) { return QString::fromStdString(path); };
    TUserAnswers user;
    Keys()->ReadBtnClick();
    ASSERT_EQ(user.Texts.size(), 1);
    const QString text = user.Texts[0];
    EXPECT_FALSE(text.contains("There were errors")) << text.toStdString();
    EXPECT_TRUE(text.contains("0 refused.")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("2 sheets of other views skipped: \"Extensions\" and \"Speed dials\".")) << text.toStdString();
    // The workbook was written from the same tables it is loaded into, so loading it must leave no
    // difference to send.
    EXPECT_EQ(View->UnsentCount(), 0);
}

TEST_F(ViewsFeedback, CommandsThatDoNothingSayWhy) {
    ASSERT_NO_FATAL_FAILURE(Open(vtFlexButtons));
    // "Copy from" with the extension shown as its source.
    Keys()->CopySource()->Select(Keys()->Keys().Extension());
    // Watches over the remaining commands together; the single check at the end covers them, as
    // each must answer in the status line without a window.
    test::TModalWatch none;
    Keys()->CopyFromBtnClick();
    EXPECT_EQ(View->StatusLine().toStdString(),
              "Nothing copied: " + Keys()->Keys().Extension() +
                  " is the extension shown. Choose another extension to copy its keys from.");
    // "Copy to" with no list, a paste with an empty clipboard, nothing to redo.
    Keys()->CopyToBtnClick();
    EXPECT_TRUE(View->StatusLine().startsWith("Nothing copied: name the extensions to copy to first"));
    // The clipboard belongs to the whole application and may still hold text from an earlier test.
    QApplication::clipboard()->clear();
    View->PasteCommand();
    EXPECT_EQ(View->StatusLine(), "Nothing to paste: the clipboard holds no text.");
    View->RedoCommand();
    EXPECT_EQ(View->StatusLine(), "Nothing to redo.");
    EXPECT_EQ(none.Seen(), 0);
}

TEST_F(ViewsFeedback, TheKeysViewsExtensionListsSortByTheirHeadersBothWays) {
    ASSERT_NO_FATAL_FAILURE(Open(vtFlexButtons));
    for (const char* name : {"ExtensionsVT1", "ExtensionsVT2"}) {
        auto* list = Keys()->findChild<QTableView*>(name);
        ASSERT_NE(list, nullptr);
        // A list on a hidden tab page cannot take a real header click, so its page is brought to
        // the front first.
        if (!list->isVisible()) {
            Keys()->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
            QTest::qWait(20);
        }
        // Reads the cells through the list's own model, in the order the rows are shown.
        auto column = [list](int c) {
            std::vector<std::string> cells;
            for (int r = 0; r < list->model()->rowCount(); ++r)
                cells.push_back(list->model()->index(r, c).data().toString().toStdString());
            return cells;
        };
        // The order of the clicks matters: the first on a header must sort upwards and the second,
        // on the same header, downwards.
        struct Click {
            int Column;
            bool Ascending;
        } clicks[] = {{1, true}, {1, false}, {0, true}, {0, false}};
        for (const Click& k : clicks) {
            SCOPED_TRACE(std::string(name) + " column " + std::to_string(k.Column));
            test::ClickHeader(list, k.Column);
            std::vector<std::string> cells = column(k.Column), sorted = cells;
            if (k.Ascending)
                std::sort(sorted.begin(), sorted.end());
            else
                std::sort(sorted.rbegin(), sorted.rend());
            // Both sides are compared as strings. Sorting over reverse iterators gives the
            // descending order, for example 103, 102, 101.
            EXPECT_EQ(cells, sorted);
            EXPECT_EQ(list->horizontalHeader()->sortIndicatorSection(), k.Column);
        }
    }
    // The chosen extension stays chosen through the sorting.
    EXPECT_EQ(Keys()->Chooser()->GetSelected(), Keys()->Keys().Extension());
}

TEST_F(ViewsFeedback, TheHashColumnStaysAtTheLeftWhileTheGridScrollsSideways) {
    for (int tag : {vtExtensions, vtSpeedDials}) {
        SCOPED_TRACE(tag);
        ASSERT_NO_FATAL_FAILURE(Open(tag));
        // Narrow enough that the columns do not fit; the assertion on the scroll bar's maximum
        // below confirms that there is something to scroll.
        Host->resize(260, 400);
        View->resize(260, 400);
        QTest::qWait(50);
        // The fixed column is a table of its own, a child of the grid, found by the grid's object
        // name with "Fixed" added.
        auto* fixed = Grid()->findChild<QTableView*>(Grid()->objectName() + "Fixed");
        ASSERT_NE(fixed, nullptr);
        ASSERT_TRUE(fixed->isVisible());
        QScrollBar* sideways = Grid()->horizontalScrollBar();
        ASSERT_GT(sideways->maximum(), 0);
        // Moves the grid off its first row, so that the row comparison also shows that the fixed
        // table follows vertical scrolling.
        Grid()->verticalScrollBar()->setValue(20);
        for (int value : {0, sideways->maximum()}) {
            sideways->setValue(value);
            QTest::qWait(20);
            // Where the grid's first column begins, the "#" of the rows the grid shows.
            EXPECT_EQ(fixed->x(), Grid()->viewport()->x());
            EXPECT_EQ(fixed->columnWidth(0), Grid()->columnWidth(0));
            // Probes near the right edge, away from the fixed table at the left, to find the row
            // the grid itself shows at that height.
            const QModelIndex top = Grid()->indexAt(QPoint(Grid()->viewport()->width() - 5, 5));
            EXPECT_EQ(fixed->indexAt(QPoint(5, 5)).row(), top.row());
            EXPECT_EQ(fixed->indexAt(QPoint(5, 5)).data().toString(), top.siblingAtColumn(0).data().toString());
        }
        EXPECT_EQ(fixed->model()->headerData(0, Qt::Horizontal).toString(), "#");
    }
}

}  // namespace
}  // namespace pbx
