// The keys view on models whose PBX keeps no labels, against pbxsim: the
// label column is read-only and marked, a workbook's labels are refused one
// by one and named, no send reports a label; a DSS key to a number no
// extension has is tinted with its reason whether typed or pasted; the line
// after a send says what the PBX is known to hold (unknown is never "not
// sent").
#include <QApplication>
#include <QClipboard>
#include <QTableView>

#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/key_references.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "flexbuttons/qt/frame_FlexButtons_BtnsAsList.h"
#include "simulator/PbxProgramme.h"
#include "simulator/programme_generator.h"
#include "support/read_tables.h"
#include "support/sim_view_host.h"
#include "tables/extension_list.h"
#include "tables/number_reference.h"
#include "views/qt/cell_marks.h"
#include "views/qt/frame_rows.h"
#include "views/qt/view_classes.h"
#include "views/qt/view_status.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

using test::TSimViewHost;
using test::TUserAnswers;

// Drives the keys grid through its item model against a simulator started anew for each model,
// then checks the cells, the message boxes and the status line. Open has to run before any other
// helper, because they all go through the frame it creates. Edits enter through Type, the
// clipboard or a workbook, and ApplyBtnClick sends them. After a send that went through, the tests
// disconnect and read the PBX again, so the result is judged by what it holds and not by the
// view's working copies. Grid rows count from 0 while keys count from 1, so row 0 is key 1.
class KeysModelFields : public ::testing::Test {
protected:
    // The ASSERTs here leave only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The list is sorted by number before First and
    // Second are taken, and it must hold at least two extensions.
    void Open(int model, std::vector<std::string> simArgs = {}) {
        Host = std::make_unique<TSimViewHost>("gui_keys_fields", model, std::move(simArgs));
        ASSERT_TRUE(Host->Start()) << Host->Error;
        TDoubleStringList exts;
        FillExtensionList(*Host->Tables().ExtParameters, *Host->Tables().FlexNumber, exts);
        SortRowsByColumn(exts, 0);
        First = exts.Row(0)[0];
        Second = exts.Row(1)[0];
        ASSERT_NO_FATAL_FAILURE(Frame = test::ShowView<TFlexBtnsFrame>(*Host, CreateFrame(vtFlexButtons, *Host)));
    }
    // The frame was created on the host, so it goes first. Tests that loop over models also call
    // this themselves; a second call finds empty pointers and does no harm. The file chooser is a
    // static hook, and clearing it keeps one test's path from reaching the next.
    void TearDown() override {
        Frame.reset();
        Host.reset();
        TRowsFrame::FileChooser() = nullptr;
    }
    QAbstractItemModel* Grid() { return Frame->FunctionsGrid()->model(); }
    QModelIndex At(int row, int col) { return Grid()->index(row, col); }
    QString Cell(int row, int col) { return At(row, col).data().toString(); }
    // Writes straight to the model and does not look at the cell's flags, so a text also reaches
    // cells that no editor would open. The result is the model's own verdict, false for a refused
    // text.
    bool Type(int row, int col, const QString& text) { return Grid()->setData(At(row, col), text, Qt::EditRole); }
    QString Line() { return Frame->Status()->Line(); }
    // The first key whose function can be changed.
    int FreeKey() {
        // Returns a grid row, or -1 when no function cell is editable, which callers must rule out
        // first. Only this row is checked; tests that go on to the rows below it need those to be
        // changeable too.
        for (int row = 0; row < Grid()->rowCount(); ++row)
            if (Grid()->flags(At(row, 1)) & Qt::ItemIsEditable) return row;
        return -1;
    }
    std::unique_ptr<TSimViewHost> Host;
    std::unique_ptr<TFlexBtnsFrame> Frame;
    std::string First, Second;
};

TEST_F(KeysModelFields, TheLabelColumnIsReadOnlyAndMarkedOnModelsWithoutLabels) {
    for (int model : {0, 1}) {
        SCOPED_TRACE(model);
        ASSERT_NO_FATAL_FAILURE(Open(model));
        ASSERT_EQ(Grid()->rowCount(), 36);
        EXPECT_EQ(Grid()->headerData(5, Qt::Horizontal).toString(), "Label (none)");
        EXPECT_TRUE(Grid()->headerData(5, Qt::Horizontal, Qt::ToolTipRole).toString().contains("stores no key labels"));
        for (int row = 0; row < Grid()->rowCount(); ++row) {
            EXPECT_FALSE(Grid()->flags(At(row, 5)) & Qt::ItemIsEditable) << row;
            EXPECT_EQ(At(row, 5).data(Qt::BackgroundRole).value<QBrush>().color(),
                      QApplication::palette().button().color())
                << row;
        }
        // The row becomes a key number by adding 1: row 0 is named "Key 1" in the tooltip and in
        // the refusals below.
        const int key = FreeKey();
        ASSERT_GE(key, 0);
        EXPECT_EQ(At(key, 5).data(Qt::ToolTipRole).toString().toStdString(),
                  "Key " + std::to_string(key + 1) +
                      " has no label on this PBX (this model stores no key labels): the label cannot be edited.");
        // Typed or pasted, a label is refused with the reason; nothing counts as a change.
        TUserAnswers user;
        EXPECT_FALSE(Type(key, 5, "Boss"));
        // Runs pending events before the boxes are counted, so that a refusal shown after setData
        // has returned is seen too.
        QApplication::processEvents();
        ASSERT_EQ(user.Texts.size(), 1);
        EXPECT_TRUE(user.Texts[0].contains("has no label on this PBX")) << user.Texts[0].toStdString();
        QApplication::clipboard()->setText("Boss");
        // The paste lands at the current cell, so the cell has to be chosen first. Unlike the
        // typed label, the pasted one is answered in the status line.
        Frame->FunctionsGrid()->setCurrentIndex(At(key, 5));
        Frame->PasteCommand();
        EXPECT_EQ(Line().toStdString(), "Nothing pasted: Key " + std::to_string(key + 1) +
                                            " has no label on this PBX (this model stores no key labels): the label "
                                            "cannot be edited.");
        EXPECT_EQ(Cell(key, 5), "");
        EXPECT_EQ(Frame->UnsentCount(), 0);
        EXPECT_FALSE(Frame->HasUnsentEdits());
        // The next pass assigns a new Host, which would destroy the old one under a frame still
        // using it. Tearing down here lets the frame go first.
        TearDown();
    }
}

TEST_F(KeysModelFields, AWorkbooksLabelsAreRefusedAndNamedAndNoSendReportsOne) {
    ASSERT_NO_FATAL_FAILURE(Open(1));
    const int key = FreeKey();
    ASSERT_GE(key, 0);
    const int other = key + 1;
    TWorkbook book;
    TWorksheet& sheet = book.AddSheet(First);
    WriteHeaderRow(sheet, "Btn,Function,Param1,Param2,Param3,Label", 0);
    // Key `key` becomes a DSS key with a label; key `other` keeps what it shows and gets a label.
    sheet.WriteNumber(1, 0, key + 1);
    sheet.WriteText(1, 1, "DSS");
    sheet.WriteText(1, 2, Second);
    sheet.WriteText(1, 5, "Boss");
    sheet.WriteNumber(2, 0, other + 1);
    // Columns 1 to 4 repeat what the grid shows, so the label is all that this row could change.
    // Once the label is refused, the row counts as unchanged.
    for (int c = 1; c <= 4; ++c) sheet.WriteText(2, static_cast<uint32_t>(c), Cell(other, c).toStdString());
    sheet.WriteText(2, 5, "Desk");
    const std::string path = Host->Files.File("labels.xls");
    book.WriteToFile(path);
    // Stands in for the file dialog that ReadBtnClick would open. The path is captured by value,
    // so the hook does not depend on this test's local variable.
    TRowsFrame::FileChooser() = [path](QWidget*, bool, const QString&) { return QString::fromStdString(path); };
    {
        TUserAnswers user;
        Frame->ReadBtnClick();
        ASSERT_EQ(user.Texts.size(), 1);
        const std::string text = user.Texts[0].toStdString();
        // Each tuple is a key number, its label and the sheet row as the report counts it, from 1.
        // The label written at row 1, column 5 is therefore reported as cell F2, and the one at
        // row 2 as F3.
        for (const auto& [b, label, row] : {std::tuple{key + 1, "Boss", 2}, std::tuple{other + 1, "Desk", 3}})
            EXPECT_NE(text.find(First + ", btn " + std::to_string(b) + ", label '" + label + "' refused: key " +
                                std::to_string(b) + " has no label on this PBX (this model stores no key labels) "
                                "(sheet " + First + ", cell F" + std::to_string(row) + ")"),
                      std::string::npos)
                << text;
        // Refused labels are counted besides their rows. The two rows give 1 applied (the DSS
        // function and its parameter) and 1 unchanged, and their two labels give 2 refused.
        EXPECT_NE(text.find("1 row applied, 1 unchanged, 0 skipped, 2 refused."), std::string::npos) << text;
    }
    EXPECT_EQ(Cell(key, 1), "DSS");
    EXPECT_EQ(Cell(key, 5), "");
    // Counts keys, not cells: function and parameter both changed, yet it is one unsent key.
    EXPECT_EQ(Frame->UnsentCount(), 1);
    {
        // A new collector, so that the box from the load is not taken for one from the send.
        TUserAnswers user;
        Frame->ApplyBtnClick();
        EXPECT_TRUE(user.Texts.isEmpty()) << user.Texts.join("|").toStdString();
    }
    EXPECT_TRUE(Line().startsWith("Flex buttons: 1 changed key sent to the PBX at ")) << Line().toStdString();
    Host->Disconnect();
    auto again = Host->ReadAgain();
    TFlexBtn_VTRitem item(key + 1, again->Registry);
    item.Load(First, *again->Registry.FlexButtons);
    EXPECT_EQ(item.GetFunctionName(), "DSS");
    // Parameters count from 0 here, so GetParam(0) is the sheet's Param1.
    EXPECT_EQ(item.GetParam(0), Second);
}

TEST_F(KeysModelFields, LabelsWorkAsBeforeOnModelFive) {
    ASSERT_NO_FATAL_FAILURE(Open(5));
    ASSERT_EQ(Grid()->rowCount(), 84);
    EXPECT_EQ(Grid()->headerData(5, Qt::Horizontal).toString(), "Label");
    EXPECT_TRUE(Grid()->flags(At(1, 5)) & Qt::ItemIsEditable);
    EXPECT_FALSE(Grid()->flags(At(60, 5)) & Qt::ItemIsEditable);  // keys 49..84 have none
    {
        // A character the code page lacks: refused as typed, with the reason; nothing changes.
        TUserAnswers user;
        const QString held = Cell(1, 5);
        // The two escaped bytes are the UTF-8 form of one letter, U+0141, which CP1252 lacks. The
        // escape ends before the "u" because that is no hex digit.
        EXPECT_FALSE(Type(1, 5, QString::fromUtf8("\xC5\x81ukasz")));
        QApplication::processEvents();
        ASSERT_EQ(user.Texts.size(), 1);
        EXPECT_TRUE(user.Texts[0].contains(QString::fromUtf8("The label of key 2 cannot be stored: the code page CP1252 has no "
                                                             "character '\xC5\x81'")))
            << user.Texts[0].toStdString();
        EXPECT_EQ(Cell(1, 5), held);
        EXPECT_EQ(Frame->UnsentCount(), 0);
    }
    // Picks a text that differs from the label already held; the same text again would leave
    // nothing to send.
    const QString label = Cell(1, 5) == "Sent label" ? "Other label" : "Sent label";
    ASSERT_TRUE(Type(1, 5, label));
    EXPECT_EQ(Frame->UnsentCount(), 1);
    TUserAnswers user;
    Frame->ApplyBtnClick();
    EXPECT_TRUE(user.Texts.isEmpty()) << user.Texts.join("|").toStdString();
    EXPECT_TRUE(Line().startsWith("Flex buttons: 1 changed key sent to the PBX at ")) << Line().toStdString();
    Host->Disconnect();
    auto again = Host->ReadAgain();
    TFBFbinData rec;
    rec.BtnNumber = 2;
    again->Registry.FlexButtons->GetButton(First, 2, rec);
    EXPECT_EQ(rec.BtnLabel, label.toStdString());
}

// A number the numbering plan dials (its direct form holds it) that no extension has.
std::string FreeNumber(const TTableRegistry& tables) {
    // The list has to be in string order, since the binary search below relies on it.
    const std::vector<std::string> numbers = ExtensionNumbers(tables);
    for (const std::string& ext : numbers)
        for (int tail = 99; tail >= 0 && ext.size() > 2; --tail) {
            // Replaces the last two digits and keeps the length, trying 99 first and 00 last:
            // "205" gives "299", "298" and so on down to "200". Tails below 10 get a leading zero.
            // Extensions of one or two digits are passed over, as no leading digit would remain.
            const std::string candidate = ext.substr(0, ext.size() - 2) + (tail < 10 ? "0" : "") + std::to_string(tail);
            ByteString ref;
            // Only whether the number can be encoded matters; the encoded form in ref is dropped.
            // If no candidate passes, the function returns an empty string, which the caller must
            // check.
            if (!std::binary_search(numbers.begin(), numbers.end(), candidate) &&
                EncodeNumberDirect(candidate, *tables.FlexNumber, ref))
                return candidate;
        }
    return {};
}

TEST_F(KeysModelFields, ADssKeyToNowhereIsTintedWithItsReasonTypedOrPasted) {
    // 999: the numbering plan does not dial it, the key cannot store it (red, said why).
    // A number of the extensions' range that no extension has: kept, tinted as worth a look.
    for (int model : {1, 5}) {
        SCOPED_TRACE(model);
        ASSERT_NO_FATAL_FAILURE(Open(model));
        const std::string free = FreeNumber(Host->Tables());
        ASSERT_FALSE(free.empty()) << "the plan dials no number that no extension has";
        const int key = FreeKey();
        ASSERT_GE(key, 0);
        struct Case {
            // Stored is the expected CellValid result, and it also selects the expected tint and
            // reason below.
            std::string Number;
            bool Stored;
        } cases[] = {{"999", false}, {free, true}};
        // Each case uses two rows, so the test needs four changeable keys in a row. With key 0,
        // "999" goes into rows 0 and 1 and the free number into rows 2 and 3.
        int row = key;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Number);
            // Typed into one key, pasted into the next.
            ASSERT_TRUE(Type(row, 1, "DSS"));
            // The result is not asserted. The checks below look at the cell instead, which must
            // show the number even when the key cannot store it. DSS is set first because the
            // function decides what the parameter may be.
            Type(row, 2, QString::fromStdString(c.Number));
            ASSERT_TRUE(Type(row + 1, 1, "DSS"));
            QApplication::clipboard()->setText(QString::fromStdString(c.Number));
            Frame->FunctionsGrid()->setCurrentIndex(At(row + 1, 2));
            Frame->PasteCommand();
            for (int r : {row, row + 1}) {
                EXPECT_EQ(Cell(r, 2).toStdString(), c.Number);
                const QString tip = At(r, 2).data(Qt::ToolTipRole).toString();
                const QColor tint = At(r, 2).data(Qt::BackgroundRole).value<QBrush>().color();
                // Validity and tint are separate: the free number is valid and still gets the
                // warning colour, while "999" is invalid and gets the invalid one.
                EXPECT_EQ(Frame->Keys().CellValid(r, 2), c.Stored) << r;
                EXPECT_EQ(tint, c.Stored ? WarningCellBrush().color() : InvalidCellColour) << r;
                const std::string reason = c.Stored ? " is no extension of this PBX. It is kept"
                                                    : " is no extension of this PBX, and its numbering plan does not dial it";
                EXPECT_TRUE(tip.contains(QString::fromStdString(c.Number + reason))) << tip.toStdString();
            }
            row += 2;
        }
        TearDown();
    }
}

TEST_F(KeysModelFields, AKeyThatCannotBeStoredIsHeldBackAloneAndNamed) {
    ASSERT_NO_FATAL_FAILURE(Open(1));
    const int sent = FreeKey();
    ASSERT_GE(sent, 0);
    const int held = sent + 1;
    // Taken before any edit, to compare with what the PBX still holds for this key after the send.
    const std::string before = Cell(held, 1).toStdString();
    // Chooses a function the key does not have yet, so that there is a real change to send beside
    // the faulty key.
    const QString function = Cell(sent, 1) == "Conference" ? "Call park" : "Conference";
    ASSERT_TRUE(Type(sent, 1, function));
    ASSERT_TRUE(Type(held, 1, "DSS"));
    ASSERT_TRUE(Type(held, 2, "abc"));
    const std::string why = "Key " + std::to_string(held + 1) + " of extension " + First +
                            " was not sent: its parameter 1 \"abc\" is not valid for DSS; correct it and send again.";
    TUserAnswers user;
    Frame->ApplyBtnClick();
    ASSERT_EQ(user.Texts.size(), 1) << user.Texts.join("|").toStdString();
    EXPECT_EQ(user.Texts[0].toStdString(), why);
    EXPECT_TRUE(Line().startsWith("Flex buttons: 1 changed key sent to the PBX at ")) << Line().toStdString();
    // The same sentence appears in the box and, after a space, at the end of the status line,
    // behind the count of keys that were sent.
    EXPECT_TRUE(Line().endsWith(QString::fromStdString(" " + why))) << Line().toStdString();
    // The key held back keeps what was typed, an unsent edit.
    EXPECT_EQ(Cell(held, 1), "DSS");
    EXPECT_EQ(Cell(held, 2), "abc");
    EXPECT_TRUE(Frame->DataChanged);
    // Two keys were edited and one went out, so one is left and DataChanged stays set.
    EXPECT_EQ(Frame->UnsentCount(), 1);
    Host->Disconnect();
    auto again = Host->ReadAgain();
    TFlexBtn_VTRitem item(sent + 1, again->Registry);
    item.Load(First, *again->Registry.FlexButtons);
    EXPECT_EQ(item.GetFunctionName(), function.toStdString());
    TFlexBtn_VTRitem other(held + 1, again->Registry);
    other.Load(First, *again->Registry.FlexButtons);
    EXPECT_EQ(other.GetFunctionName(), before);
}

// The programme the view host serves (its generator's seed 7), as a state file.
std::string StateOf(int model) {
    // The model number is part of the file name, so the states of different models do not
    // overwrite each other.
    const std::string path = ::testing::TempDir() + "keys_model_fields_" + std::to_string(model) + ".state";
    TPbxProgramme programme;
    for (auto& [id, image] : MakeProgrammeBlocks(model, 7)) programme.Set(id, image);
    programme.Save(path);
    return path;
}

TEST_F(KeysModelFields, AfterASendWhoseOutcomeIsUnknownTheLineSaysUnknown) {
    // The link drops at the first frame of the write: nothing can be read back.
    const uint64_t frames = test::FramesBeforeWrites(1, StateOf(1), "4321");
    // The frame count must be known before Open, because the fault is an argument of the
    // simulator's start. If 40 frames precede the writes, the link drops at frame 41. The count
    // fits only while the state file and the host's simulator serve the same programme.
    ASSERT_NO_FATAL_FAILURE(Open(1, {"--fault", "drop@frame=" + std::to_string(frames + 1)}));
    const int key = FreeKey();
    ASSERT_GE(key, 0);
    ASSERT_TRUE(Type(key, 1, Cell(key, 1) == "Conference" ? "Call park" : "Conference"));
    TUserAnswers user;
    Frame->ApplyBtnClick();
    ASSERT_EQ(user.Texts.size(), 1);
    EXPECT_TRUE(user.Texts[0].contains("unknown")) << user.Texts[0].toStdString();
    EXPECT_TRUE(Line().contains("outcome unknown")) << Line().toStdString();
    // With the link gone, the PBX may or may not have taken the write, so the line must not claim
    // either. The edit stays marked as changed.
    EXPECT_FALSE(Line().contains("not sent")) << Line().toStdString();
    EXPECT_TRUE(Frame->DataChanged);
}

}  // namespace
}  // namespace pbx
