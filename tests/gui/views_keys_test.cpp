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
    auto* combo = grid->findChild<QComboBox*>("CellCombo");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 46);
    EXPECT_FALSE(combo->isEditable());
    const int park = combo->findText("Call park");
    ASSERT_GE(park, 0);
    combo->setCurrentIndex(park);
    QTest::keyClick(combo, Qt::Key_Return);
    grid->setFocus();
    QTest::qWait(50);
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
    EXPECT_TRUE(user.Texts[0].startsWith("Flex buttons: the PBX did not take the data")) << user.Texts[0].toStdString();
    EXPECT_TRUE(Frame->DataChanged);
    EXPECT_EQ(Cell(1, 5), "Kept");
    user.SetYes(false);
    Frame->RequestClose();
    QApplication::processEvents();
    EXPECT_EQ(Host->CloseRequests, 0);
    EXPECT_EQ(user.Texts.back(), MessageText(kxtda_consts::datachagedmsg));
}

}  // namespace
}  // namespace pbx
