// The speed-dial view as a user meets it, against pbxsim over loopback.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "support/read_tables.h"
#include "support/sim_view_host.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/qt/frame_SpeedDial.h"
#include "views/qt/rows_model.h"
#include "views/qt/view_classes.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

using test::TSimViewHost;
using test::TUserAnswers;

// Drives the speed-dial grid through its editors, header clicks, workbook load and send button,
// and checks the results in the view's rows, in the messages it raises and in a fresh read of the
// PBX. Each test calls Open first, because the host and the frame are null until then. Cells are
// then addressed by speed-dial number: Cell finds the place in the sorted grid for an edit, and
// Text reads the stored row behind it. A send travels from those rows through the host to the
// simulator.
class SpeedDialView : public ::testing::Test {
protected:
    // A failed ASSERT returns from this function only, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE; otherwise they would go on with a null Frame.
    void Open(int model = 2, std::vector<std::string> simArgs = {}) {
        Host = std::make_unique<TSimViewHost>("gui_spd", model, std::move(simArgs));
        ASSERT_TRUE(Host->Start()) << Host->Error;
        ASSERT_NO_FATAL_FAILURE(Frame = test::ShowView<TSpeedDialFrame>(*Host, CreateFrame(vtSpeedDials, *Host)));
    }
    void TearDown() override {
        // The frame was created on *Host, so it has to go before the host does. The file chooser
        // outlives the fixture, and clearing it keeps one test's path from reaching the next.
        Frame.reset();
        Host.reset();
        TRowsFrame::FileChooser() = nullptr;
    }
    // Takes a row of the unsorted model and maps it through the proxy, so Cell(7, 1) stays the
    // name of speed dial 7 under whatever sort is active.
    QModelIndex Cell(int row, int col) { return Frame->Proxy()->mapFromSource(Frame->Model()->index(row, col)); }
    std::string Text(int row, int col) { return Frame->Rows().Row(static_cast<size_t>(row))[col]; }
    std::unique_ptr<TSimViewHost> Host;
    std::unique_ptr<TSpeedDialFrame> Frame;
};

TEST_F(SpeedDialView, AlwaysAThousandRowsNumberedFromZero) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Frame->Proxy()->rowCount(), 1000);
    for (int r : {0, 1, 500, 999}) EXPECT_EQ(Frame->Proxy()->index(r, 0).data().toString(), QString::number(r));
    EXPECT_EQ(Frame->Model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Number");
    // Also when the table holds no data.
    Host->Tables().SpeedDials->Blocks[0].clear();
    // A second frame is built after the block is emptied, so its rows come from the table without
    // data and not from what the first frame had loaded.
    TSpeedDialFrame empty(*Host);
    ASSERT_EQ(empty.Proxy()->rowCount(), 1000);
    EXPECT_EQ(empty.Proxy()->index(999, 0).data().toString(), "999");
    EXPECT_EQ(empty.Proxy()->index(999, 2).data().toString(), "");
}

TEST_F(SpeedDialView, TheNumberEditorTakesDialCharactersTypedOrPasted) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QTableView* grid = Frame->Grid();
    // A refused letter is dropped alone and the characters before it stay: "12a" leaves "12".
    // Capital P and F and the brackets pass, while capital A does not.
    struct Case {
        const char* Keys;
        const char* Stored;
    } cases[] = {{"12P3#", "12P3#"}, {"12a", "12"}, {"12A", "12"}, {"*7[1]F", "*7[1]F"}};
    int row = 10;
    for (const Case& c : cases) {
        QString shown;
        ASSERT_NO_FATAL_FAILURE(test::TypeIntoCell(grid, Cell(row, 2), c.Keys, &shown));
        EXPECT_EQ(shown.toStdString(), c.Stored) << c.Keys;
        EXPECT_EQ(Text(row, 2), c.Stored) << c.Keys;
        ++row;
    }
    // Pasted text loses the separators of a written number too.
    QApplication::clipboard()->setText("9-8 7 6");
    grid->setCurrentIndex(Cell(20, 2));
    grid->edit(Cell(20, 2));
    // The editor is found through the keyboard focus, so the event loop needs time to open it and
    // move the focus there.
    QTest::qWait(20);
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    // With everything selected the paste replaces the old number; the hyphen and the two spaces
    // drop out of "9-8 7 6", leaving "9876".
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "9876");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(Text(20, 2), "9876");
    EXPECT_TRUE(Frame->DataChanged);
}

TEST_F(SpeedDialView, NamesAndNumbersStopAtTheBytesOfTheirFields) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QTableView* grid = Frame->Grid();
    // Names stop at 23 bytes and numbers at 32. The é case shows that code-page bytes count: at
    // two bytes each, as in UTF-8, only 11 would fit. In the last case the hyphen and the space
    // use no room: 9 characters remain, and 23 sevens fill the field.
    struct Case {
        int Col;
        QString Keys, Kept;
    } cases[] = {{1, "Reception desk and front office", "Reception desk and fron"},
                 {1, QString(30, QChar(0xE9)), QString(23, QChar(0xE9))},  // one code-page byte each
                 {2, "1234567890123456789012345678901234567890", "12345678901234567890123456789012"},
                 {2, "12-34 56#*P" + QString(40, '7'), "123456#*P" + QString(23, '7')}};
    int row = 30;
    for (const Case& c : cases) {
        QString shown;
        ASSERT_NO_FATAL_FAILURE(test::TypeIntoCell(grid, Cell(row, c.Col), c.Keys, &shown));
        EXPECT_EQ(shown, c.Kept) << c.Keys.toStdString();
        EXPECT_EQ(QString::fromStdString(Text(row, c.Col)), c.Kept);
        ++row;
    }
}

TEST_F(SpeedDialView, TheNumberHeaderDoesNothingAndTextsSortWithEmptyLast) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QTableView* grid = Frame->Grid();
    test::ClickHeader(grid, 0);
    EXPECT_EQ(Frame->Sorting().Column(), 0);
    EXPECT_TRUE(Frame->Sorting().Ascending());
    EXPECT_EQ(Frame->Proxy()->index(0, 0).data().toString(), "0");
    test::ClickHeader(grid, 2);
    test::ClickHeader(grid, 0);
    EXPECT_EQ(Frame->Sorting().Column(), 2);
    EXPECT_TRUE(Frame->Sorting().Ascending());
    // The click ending each pass sets up the next: ascending is checked first, then descending,
    // and the last click returns the grid to number order.
    for (bool ascending : {true, false}) {
        std::vector<std::string> cells;
        for (int r = 0; r < 1000; ++r) cells.push_back(Frame->Proxy()->index(r, 2).data().toString().toStdString());
        // Empty cells must form the tail in both directions, so descending is not simply ascending
        // reversed. Only the part before the tail is compared for order.
        auto firstEmpty = std::find(cells.begin(), cells.end(), std::string());
        EXPECT_TRUE(std::all_of(firstEmpty, cells.end(), [](const std::string& s) { return s.empty(); }));
        EXPECT_TRUE(std::is_sorted(cells.begin(), firstEmpty, [ascending](const std::string& a, const std::string& b) {
            return ascending ? a < b : a > b;
        }));
        EXPECT_GT(cells.end() - firstEmpty, 100);  // hundreds of empty numbers
        test::ClickHeader(grid, 2);
    }
    EXPECT_EQ(Frame->Sorting().Column(), 0);
}

TEST_F(SpeedDialView, ImportMatchesRowsByZeroBasedNumberAndReports) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // A "Save all" workbook: the extensions first, then the speed dials.
    TWorkbook book;
    TWorksheet& ext = book.AddSheet("Extensions");
    ext.WriteText(0, 0, "1");
    TWorksheet& sheet = book.AddSheet("Speed dials");
    WriteHeaderRow(sheet, "#,Name,Number", 0);
    TDoubleStringList rows;
    // One row for each outcome: 0 is applied, 1000 lies past the last number 999 and is skipped,
    // and 5 is refused. With the header in the first sheet row, the refused number is in the
    // fourth, hence C4 in the message.
    rows.Add({"0", "Reception", "100"});
    rows.Add({"1000", "Beyond", "1"});
    rows.Add({"5", "Letters", "5a5"});  // refused: a letter would change the number
    uint32_t r = 1;
    WriteRows(sheet, rows, r);
    const std::string path = Host->Files.File("all.xls");
    book.WriteToFile(path);
    // Stands in for the file dialog, so ReadBtnClick gets the path without waiting for a user.
    TRowsFrame::FileChooser() = [path](QWidget*, bool, const QString&) { return QString::fromStdString(path); };
    TUserAnswers user;
    Frame->ReadBtnClick();
    ASSERT_EQ(user.Texts.size(), 1);
    EXPECT_TRUE(user.Texts[0].contains("sheet \"Speed dials\"")) << user.Texts[0].toStdString();
    EXPECT_TRUE(user.Texts[0].contains("1 row applied")) << user.Texts[0].toStdString();
    EXPECT_TRUE(user.Texts[0].contains("1 skipped, 1 refused")) << user.Texts[0].toStdString();
    EXPECT_TRUE(user.Texts[0].contains("cell C4 (# 5, Number) '5a5': 'a': ")) << user.Texts[0].toStdString();
    EXPECT_EQ(Text(0, 1), "Reception");
    EXPECT_EQ(Text(0, 2), "100");
    // "55" is what would be stored if the letter were merely stripped from "5a5", as the editor
    // does with typed keys.
    EXPECT_NE(Text(5, 2), "55");
    EXPECT_TRUE(Frame->DataChanged);
    // One undo step takes the whole load back.
    Frame->UndoEdit();
    EXPECT_FALSE(Frame->DataChanged);
    EXPECT_NE(Text(0, 1), "Reception");
}

TEST_F(SpeedDialView, SendAndReadBack) {
    ASSERT_NO_FATAL_FAILURE(Open(5));
    QTableView* grid = Frame->Grid();
    ASSERT_NO_FATAL_FAILURE(test::TypeIntoCell(grid, Cell(7, 1), "Taxi"));
    ASSERT_NO_FATAL_FAILURE(test::TypeIntoCell(grid, Cell(7, 2), "0P555#"));
    ASSERT_TRUE(Frame->DataChanged);
    {
        // Collects the messages the send raises; a successful send must leave it empty.
        TUserAnswers user;
        Frame->ApplyBtnClick();
        EXPECT_TRUE(user.Texts.isEmpty()) << user.Texts.join("|").toStdString();
    }
    EXPECT_FALSE(Frame->DataChanged);
    Host->Disconnect();
    // The values are compared with tables read anew from the PBX, not with those the view edited,
    // so they prove that the write arrived.
    auto again = Host->ReadAgain();
    std::string number, name;
    again->Registry.SpeedDials->GetSpeedDial(7, number, name);
    EXPECT_EQ(name, "Taxi");
    EXPECT_EQ(number, "0P555#");
}

TEST_F(SpeedDialView, AFailedSendIsReportedAndKeepsTheEdits) {
    ASSERT_NO_FATAL_FAILURE(Open(5, {"--fault", "refusewrite@block=42010400"}));
    ASSERT_NO_FATAL_FAILURE(test::TypeIntoCell(Frame->Grid(), Cell(3, 1), "Kept"));
    TUserAnswers user;
    Frame->ApplyBtnClick();
    // The progress window has to close on a failed send too, and exactly once.
    EXPECT_EQ(user.ProgressClosed, 1);
    ASSERT_EQ(user.Texts.size(), 1);
    EXPECT_TRUE(user.Texts[0].startsWith("Speed dials: not stored: the PBX refused the write")) << user.Texts[0].toStdString();
    EXPECT_TRUE(Frame->DataChanged);
    EXPECT_EQ(Text(3, 1), "Kept");
    // Answering No to the question about unsent edits must make ConfirmClose return false, which
    // keeps the view open.
    user.SetYes(false);
    EXPECT_FALSE(Frame->ConfirmClose());
}

}  // namespace
}  // namespace pbx
