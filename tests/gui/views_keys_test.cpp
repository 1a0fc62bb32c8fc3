// The keys view as a user meets it, against pbxsim over loopback.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/qt/VTR_ExtensionsList.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "flexbuttons/qt/frame_FlexButtons_BtnsAsList.h"
#include "support/read_tables.h"
#include "support/sim_view_host.h"
#include "tables/extension_list.h"
#include "tables/table_registry.h"
#include "views/qt/frame_rows.h"
#include "views/qt/message_boxes.h"
#include "views/qt/view_classes.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

using test::TSimViewHost;
using test::TUserAnswers;

class KeysView : public ::testing::Test {
protected:
    void Open(int model = 4, std::vector<std::string> simArgs = {}, bool lockKey = false) {
        Host = std::make_unique<TSimViewHost>("gui_keys", model, std::move(simArgs));
        ASSERT_TRUE(Host->Start()) << Host->Error;
        TDoubleStringList exts;
        FillExtensionList(*Host->Tables().ExtParameters, *Host->Tables().FlexNumber, exts);
        SortRowsByColumn(exts, 0);
        First = exts.Row(0)[0];
        Second = exts.Row(1)[0];
        Third = exts.Row(2)[0];
        if (lockKey) {
            // Key 5 of the first extension holds a function outside the catalogue.
            TFBFbinData rec;
            rec.BtnNumber = 5;
            Host->Tables().FlexButtons->GetButton(First, 5, rec);
            rec.FuncCode = 255;
            Host->Tables().FlexButtons->SetButton(First, 5, rec);
        }
        ASSERT_NO_FATAL_FAILURE(Frame = test::ShowView<TFlexBtnsFrame>(*Host, CreateFrame(vtFlexButtons, *Host)));
    }
    void TearDown() override {
        Frame.reset();
        Host.reset();
        TRowsFrame::FileChooser() = nullptr;
    }
    QAbstractItemModel* Grid() { return Frame->FunctionsGrid()->model(); }
    QString Cell(int row, int col) { return Grid()->index(row, col).data().toString(); }
    bool Type(int row, int col, const QString& text) { return Grid()->setData(Grid()->index(row, col), text, Qt::EditRole); }
    std::unique_ptr<TSimViewHost> Host;
    std::unique_ptr<TFlexBtnsFrame> Frame;
    std::string First, Second, Third;
};

TEST_F(KeysView, TheFirstExtensionIsShownWithItsKeys) {
    ASSERT_NO_FATAL_FAILURE(Open(4, {}, true));
    EXPECT_EQ(Frame->Keys().Extension(), First);
    EXPECT_EQ(Frame->Chooser()->GetSelected(), First);
    // The chooser is sorted by number.
    const TDoubleStringList& rows = Frame->Chooser()->Rows();
    for (size_t i = 1; i < rows.Count(); ++i) EXPECT_LE(rows.Row(i - 1)[0], rows.Row(i)[0]);
    EXPECT_EQ(Frame->findChild<QLabel*>("ExtNumLbl1")->text().toStdString(), " Flexible keys of Extension " + First);
    ASSERT_EQ(Grid()->rowCount(), 84);
    EXPECT_EQ(Cell(83, 0), "84");
    // The locked key: grey, "* Unknown function *", editable nowhere.
    EXPECT_EQ(Cell(4, 1), "* Unknown function *");
    EXPECT_EQ(Grid()->index(4, 2).data(Qt::BackgroundRole).value<QBrush>().color(), QApplication::palette().button().color());
    for (int col = 0; col < 6; ++col) EXPECT_FALSE(Grid()->flags(Grid()->index(4, col)) & Qt::ItemIsEditable) << col;
    EXPECT_FALSE(Frame->DataChanged);
}

TEST_F(KeysView, ThirtySixKeysOnModelsWithoutUpperBlocks) {
    ASSERT_NO_FATAL_FAILURE(Open(2));
    EXPECT_EQ(Grid()->rowCount(), 36);
}

TEST_F(KeysView, ChoiceListsInvalidCellsAndLeavingAnExtension) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QTableView* grid = Frame->FunctionsGrid();
    // The function is chosen from the 46 names of the catalogue.
    const QModelIndex type = Grid()->index(2, 1);
    grid->setCurrentIndex(type);
    grid->edit(type);
    auto* combo = grid->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    QTest::qWait(50);
    EXPECT_TRUE(combo->view()->isVisible());  // the list drops down at once
    EXPECT_EQ(combo->count(), 46);
    EXPECT_FALSE(combo->isEditable());
    ASSERT_NO_FATAL_FAILURE(test::ChooseInList(combo, "Call park"));
    EXPECT_EQ(Cell(2, 1), "Call park");
    EXPECT_TRUE(Frame->DataChanged);
    // A parameter that the function cannot take is tinted.
    ASSERT_TRUE(Type(2, 2, "abc"));
    EXPECT_EQ(Grid()->index(2, 2).data(Qt::BackgroundRole).value<QBrush>().color(), InvalidCellColour);
    // Leaving the extension is refused with wrongdatamsg; it stays shown.
    TUserAnswers user;
    Frame->Chooser()->Select(Second);
    QTest::qWait(50);
    ASSERT_GE(user.Texts.size(), 1);
    EXPECT_EQ(user.Texts[0], "Some parameters are wrong - please correct them!");
    EXPECT_EQ(Frame->Keys().Extension(), First);
    EXPECT_EQ(Frame->Chooser()->GetSelected(), First);
    // Undo twice: valid again, the next extension can be shown.
    Frame->UndoEdit();
    Frame->UndoEdit();
    EXPECT_FALSE(Frame->DataChanged);
    EXPECT_TRUE(Frame->ChooseExtension(Second));
    EXPECT_EQ(Frame->Keys().Extension(), Second);
}

TEST_F(KeysView, EachCellGetsTheEditorItsKeyAsksFor) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QTableView* grid = Frame->FunctionsGrid();
    // A parameter with options: its own choice list, dropped down at once.
    ASSERT_TRUE(Type(1, 1, "Single CO"));
    ASSERT_EQ(Frame->Keys().EditKind(1, 2), 2);
    const QModelIndex option = Grid()->index(1, 2);
    grid->setCurrentIndex(option);
    grid->edit(option);
    QTest::qWait(50);
    auto* combo = qobject_cast<QComboBox*>(grid->indexWidget(option));
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->view()->isVisible());
    EXPECT_FALSE(combo->isEditable());
    QStringList expected;
    for (const std::string& item : Frame->Keys().Choices(1, 2)) expected << QString::fromStdString(item);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    EXPECT_EQ(items, expected);
    ASSERT_GE(items.size(), 2);
    const QString other = items[0] == Cell(1, 2) ? items[1] : items[0];
    ASSERT_NO_FATAL_FAILURE(test::ChooseInList(combo, other));
    EXPECT_EQ(Cell(1, 2), other);
    // Texts stop at their fields: labels 15 code-page bytes, dial strings 32.
    ASSERT_TRUE(Type(3, 1, "One touch"));
    ASSERT_EQ(Frame->Keys().EditKind(3, 2), 1);
    struct Case {
        int Row, Col;
        QString Keys, Kept;
    } cases[] = {{0, 5, "Reception front desk", "Reception front"},
                 {0, 5, QString(20, QChar(0xFC)), QString(15, QChar(0xFC))},
                 {3, 2, QString(40, '5'), QString(32, '5')}};
    for (const Case& c : cases) {
        QString shown;
        ASSERT_NO_FATAL_FAILURE(test::TypeIntoCell(grid, Grid()->index(c.Row, c.Col), c.Keys, &shown));
        EXPECT_EQ(shown, c.Kept) << c.Keys.toStdString();
        EXPECT_EQ(Cell(c.Row, c.Col), c.Kept);
    }
}

TEST_F(KeysView, CopyFromAnExtensionAndToAList) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Type(0, 5, "Copied"));
    TUserAnswers user;
    // To a list: "Third, Second" in the memo; the source chosen on "From".
    Frame->CopySource()->Select(First);
    Frame->findChild<QPlainTextEdit*>("Memo1")->setPlainText(QString::fromStdString(Second + ", " + Third));
    Frame->CopyToBtnClick();
    ASSERT_EQ(user.Texts.size(), 2);
    EXPECT_EQ(user.Texts[0].toStdString(),
              "Continue to copy buttons to Extensions " + Second + "," + Third + "?\n(from " + First + ")");
    EXPECT_EQ(user.Texts[1], "Done.");
    for (const std::string& ext : {Second, Third}) {
        TFBFbinData rec;
        rec.BtnNumber = 1;
        Host->Tables().FlexButtons->GetButton(ext, 1, rec);
        EXPECT_EQ(rec.BtnLabel, "Copied") << ext;
    }
    // Unknown numbers are named and nothing is copied.
    Frame->findChild<QPlainTextEdit*>("Memo1")->setPlainText("9999,,9998");
    Frame->CopyToBtnClick();
    EXPECT_EQ(user.Texts.back(), "Wrong extension(s): 9999,9998");
    // From an extension onto the one shown: confirmed by name, reloaded.
    ASSERT_TRUE(Frame->ChooseExtension(Third));
    ASSERT_TRUE(Type(0, 5, "Changed"));
    Frame->CopySource()->Select(Second);
    Frame->CopyFromBtnClick();
    EXPECT_EQ(user.Texts.back().toStdString(), "Continue to copy buttons from " + Second + " to " + Third + "?");
    EXPECT_EQ(Cell(0, 5), "Copied");
    // One undo step each.
    Frame->UndoEdit();
    EXPECT_EQ(Cell(0, 5), "Changed");
}

TEST_F(KeysView, WorkbookSaveAndLoadWithTheErrorReport) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string path = Host->Files.File("keys.xls");
    TRowsFrame::FileChooser() = [path](QWidget*, bool, const QString&) { return QString::fromStdString(path); };
    TUserAnswers user;
    Frame->SaveBtnClick();
    ASSERT_EQ(user.Texts.size(), 1);
    EXPECT_EQ(user.Texts[0], "Done.");
    // Add a sheet of an extension the PBX does not have and load the file.
    TWorkbook book;
    book.ReadFromFile(path);
    book.AddSheet("9999").WriteText(0, 0, "Btn");
    book.WriteToFile(path);
    Frame->ReadBtnClick();
    ASSERT_EQ(user.Texts.size(), 2);
    EXPECT_TRUE(user.Texts[1].startsWith("There were errors:\n\n")) << user.Texts[1].toStdString();
    EXPECT_TRUE(user.Texts[1].contains("Wrong extension number: 9999")) << user.Texts[1].toStdString();
    // Not a workbook: named, nothing changed.
    const std::string bad = Host->Files.File("bad.xls");
    std::FILE* f = std::fopen(bad.c_str(), "w");
    std::fputs("no workbook", f);
    std::fclose(f);
    TRowsFrame::FileChooser() = [bad](QWidget*, bool, const QString&) { return QString::fromStdString(bad); };
    Frame->ReadBtnClick();
    EXPECT_TRUE(user.Texts.back().contains(QString::fromStdString(bad))) << user.Texts.back().toStdString();
    EXPECT_EQ(Grid()->rowCount(), 84);
}

TEST_F(KeysView, AWorkbookLoadCountsAppliedUnchangedSkippedAndRefusedRows) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string label = Cell(0, 5).toStdString();
    TWorkbook book;
    TWorksheet& sheet = book.AddSheet(First);
    WriteHeaderRow(sheet, "Btn,Function,Param1,Param2,Param3,Label", 0);
    auto row = [&](uint32_t r, const std::string& btn, const std::vector<std::string>& texts) {
        sheet.WriteText(r, 0, btn);
        for (size_t c = 0; c < texts.size(); ++c) sheet.WriteText(r, static_cast<uint32_t>(c + 1), texts[c]);
    };
    auto shown = [&](int key) {
        std::vector<std::string> texts;
        for (int c = 1; c <= 5; ++c) texts.push_back(Cell(key, c).toStdString());
        return texts;
    };
    std::vector<std::string> relabelled = shown(0);
    relabelled[4] = "Loaded";
    row(1, "1", relabelled);                            // applied
    row(2, "2", shown(1));                              // unchanged
    row(3, "99", shown(2));                             // skipped: no key 99
    row(4, "4", {"No such function", "", "", "", ""});  // refused
    book.AddSheet("9999").WriteText(0, 0, "Btn");       // refused: no such extension
    const std::string path = Host->Files.File("counts.xls");
    book.WriteToFile(path);
    TRowsFrame::FileChooser() = [path](QWidget*, bool, const QString&) { return QString::fromStdString(path); };
    TUserAnswers user;
    Frame->ReadBtnClick();
    ASSERT_EQ(user.Texts.size(), 1);
    const std::string text = user.Texts[0].toStdString();
    EXPECT_EQ(text.rfind("There were errors:\n\n", 0), 0u) << text;
    EXPECT_NE(text.find(First + ", btn 4, unknown function 'No such function'"), std::string::npos) << text;
    EXPECT_NE(text.find("Wrong extension number: 9999"), std::string::npos) << text;
    EXPECT_NE(text.find("Loaded \"" + path + "\":\n1 row applied, 1 unchanged, 1 skipped, 2 refused."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Skipped sheet rows (no key of this PBX): sheet " + First + " row 4 (Btn '99')"),
              std::string::npos)
        << text;
    EXPECT_EQ(Cell(0, 5), "Loaded");
    EXPECT_TRUE(Frame->DataChanged);
    // The whole load is one undo step.
    Frame->UndoEdit();
    EXPECT_EQ(Cell(0, 5).toStdString(), label);
    EXPECT_FALSE(Frame->DataChanged);
    // Only unchanged rows: the counts stand in for a bare "Done.".
    TWorkbook same;
    TWorksheet& again = same.AddSheet(First);
    WriteHeaderRow(again, "Btn,Function,Param1,Param2,Param3,Label", 0);
    again.WriteText(1, 0, "2");
    for (int c = 1; c <= 5; ++c) again.WriteText(1, static_cast<uint32_t>(c), Cell(1, c).toStdString());
    same.WriteToFile(path);
    Frame->ReadBtnClick();
    ASSERT_EQ(user.Texts.size(), 2);
    EXPECT_EQ(user.Texts[1].toStdString(), "Loaded \"" + path + "\":\n0 rows applied, 1 unchanged, 0 skipped, 0 refused.");
    EXPECT_FALSE(Frame->DataChanged);
}

TEST_F(KeysView, SendCommitsBothTablesAndAFreshReadShowsThem) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Type(1, 5, "Sent label"));
    {
        TUserAnswers user;
        Frame->ApplyBtnClick();
        EXPECT_TRUE(user.Texts.isEmpty()) << user.Texts.join("|").toStdString();
    }
    EXPECT_FALSE(Frame->DataChanged);
    EXPECT_TRUE(Host->Tables().FlexButtons->Editing);  // working copies again
    // Later edits count again and are undoable.
    ASSERT_TRUE(Type(1, 5, "Later"));
    EXPECT_TRUE(Frame->DataChanged);
    Frame->UndoEdit();
    EXPECT_FALSE(Frame->DataChanged);
    Host->Disconnect();
    auto again = Host->ReadAgain();
    TFBFbinData rec;
    rec.BtnNumber = 2;
    again->Registry.FlexButtons->GetButton(First, 2, rec);
    EXPECT_EQ(rec.BtnLabel, "Sent label");
}

TEST_F(KeysView, AFailedSendNamesTheTableAndKeepsTheEdits) {
    // A label lives in the labels block: only the blocks that changed are sent.
    ASSERT_NO_FATAL_FAILURE(Open(4, {"--fault", "refusewrite@block=C4030100"}));
    ASSERT_TRUE(Type(1, 5, "Kept"));
    TUserAnswers user;
    Frame->ApplyBtnClick();
    EXPECT_EQ(user.ProgressClosed, 1);
    ASSERT_EQ(user.Texts.size(), 1);
    EXPECT_TRUE(user.Texts[0].startsWith("Flex buttons: not stored: the PBX refused the write")) << user.Texts[0].toStdString();
    EXPECT_TRUE(Frame->DataChanged);
    EXPECT_EQ(Cell(1, 5), "Kept");
    user.SetYes(false);
    Frame->RequestClose();
    QApplication::processEvents();
    EXPECT_EQ(Host->CloseRequests, 0);
    EXPECT_EQ(user.Texts.back(), MessageText(kxtda_consts::datachagedmsg));
}

// Typing into a cell starts editing it, as in a spreadsheet: the typed
// characters go into the cell (not to the grid's keyboard search).
TEST_F(KeysView, TypingIntoAParameterCellEditsIt) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Type(3, 1, "One touch"));
    QTableView* grid = Frame->FunctionsGrid();
    const QModelIndex number = Grid()->index(3, 2);
    ASSERT_TRUE(Grid()->flags(number) & Qt::ItemIsEditable);
    grid->setFocus();
    grid->setCurrentIndex(number);
    // The first key opens the cell's editor, which takes the focus and the rest, as for a user.
    QTest::keyClicks(grid, "1");
    ASSERT_NE(QApplication::focusWidget(), grid) << "the first key opened no editor";
    QTest::keyClicks(QApplication::focusWidget(), "23#");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::qWait(50);
    // Enter went one row down, as in a spreadsheet; the keys typed searched nothing.
    EXPECT_EQ(grid->currentIndex(), Grid()->index(4, 2));
    EXPECT_EQ(Cell(3, 2), "123#");
}

}  // namespace
}  // namespace pbx
