// The extensions view as a user meets it, against pbxsim over loopback.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <fstream>

#include <gtest/gtest.h>

#include "support/keys_tables.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"
#include <sstream>
#include "support/read_tables.h"
#include "support/sim_view_host.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "views/extension_number_check.h"
#include "views/qt/frame_MainExtList.h"
#include "views/qt/message_boxes.h"
#include "views/qt/rows_model.h"
#include "views/qt/view_classes.h"

namespace pbx {
namespace {

using test::TSimViewHost;
using test::TUserAnswers;

constexpr int Model = 4;

// The view over a freshly read PBX.
class ExtensionsView : public ::testing::Test {
protected:
    void Open(std::vector<std::string> simArgs = {}, int model = Model) {
        Host = std::make_unique<TSimViewHost>("gui_ext", model, std::move(simArgs));
        ASSERT_TRUE(Host->Start()) << Host->Error;
        ASSERT_NO_FATAL_FAILURE(Frame = test::ShowView<TMainExtFrame>(*Host, CreateFrame(vtExtensions, *Host)));
    }
    void TearDown() override {
        // The frame goes first: it is a child widget of the host and also owned by this pointer,
        // so a host destroyed before it would delete it and leave the pointer to do so again.
        Frame.reset();
        Host.reset();
        // The chooser belongs to the class, not to one frame, and a test may install one that
        // captures its locals, so it must not outlive the test.
        TRowsFrame::FileChooser() = nullptr;
    }
    // Row r of the list (record r + 1) as the grid shows it, by list row.
    QModelIndex Cell(int listRow, int col) { return Frame->Proxy()->mapFromSource(Frame->Model()->index(listRow, col)); }
    // Writes through the proxy model without opening an editor, so the result is the model's own
    // verdict; what an editor filters out during typing is not involved.
    bool Type(int listRow, int col, const QString& text) {
        return Frame->Proxy()->setData(Cell(listRow, col), text, Qt::EditRole);
    }
    std::string Text(int listRow, int col) { return Frame->Rows().Row(static_cast<size_t>(listRow))[col]; }
    // The column of the grid, top to bottom.
    std::vector<std::string> Column(int col) {
        std::vector<std::string> cells;
        // Goes through the proxy, so the cells come in the shown order and rows hidden by the
        // search are left out.
        for (int r = 0; r < Frame->Proxy()->rowCount(); ++r)
            cells.push_back(Frame->Proxy()->index(r, col).data().toString().toStdString());
        return cells;
    }
    void ClickHeader(int col) { test::ClickHeader(Frame->Grid(), col); }
    std::unique_ptr<TSimViewHost> Host;
    std::unique_ptr<TMainExtFrame> Frame;
};

TEST_F(ExtensionsView, NumbersAreCheckedAgainstThePlanAndTheOtherRows) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Plan entries "9" + 2 digits and "90" + 2 digits beside the programme's own.
    ByteString& plan = Host->Tables().FlexNumber->Blocks[0];
    // Entries lie 8 bytes apart, so index 59 starts at byte 472 and index 60 at byte 480. The last
    // byte written, 2, is the number of digits that follow the leading ones: the first entry takes
    // three-digit numbers from 900 to 999, the second four-digit numbers from 9000 to 9099.
    plan.replace(59 * 8, 5, test::CountedField("9", 4) + ByteString(1, '\2'));
    plan.replace(60 * 8, 5, test::CountedField("90", 4) + ByteString(1, '\2'));
    TUserAnswers user;
    // Each refusal names what the number clashes with.
    const QString wrong = "Wrong Extension number!\n\n";
    // The row's own number again: accepted, nothing changed.
    EXPECT_FALSE(Type(0, 1, QString::fromStdString(Text(0, 1))));
    EXPECT_FALSE(Frame->DataChanged);
    // 905 fits the "9" entry, one leading digit and two more. It goes into list row 2, which is
    // record 3, the one the first refusal below has to name.
    ASSERT_TRUE(Type(2, 1, "905"));
    EXPECT_TRUE(Frame->DataChanged);
    QTest::qWait(100);  // keys that pointed at the old number are offered the new one (answered Yes)
    const std::string other = Text(0, 1);
    // Each case goes into list row 3, record 4, in this order. "9050" and "9060" both fit "90" + 2
    // digits, but the 905 of record 3 is a prefix of the first only. "90" is too short for either
    // added entry, and an empty number is accepted although no plan entry covers it.
    struct Case {
        std::string Text;
        bool Accepted;
        std::string Why;
    } cases[] = {{"9050", false, "905 (record 3) is a prefix of 9050."},
                 {"90", false, "90 fits no entry of the numbering plan (its leading digits and length)."},
                 {"9A", false, "9A is not digits only."},
                 {other, false, other + " is already the number of record 1."},
                 {"9060", true, ""},
                 {"", true, ""}};
    for (const Case& c : cases) {
        // Taken before the edit, so a refusal must add exactly one box. Accepted numbers are not
        // counted this way, since the question about keys may appear for them.
        const int boxes = user.Texts.size();
        EXPECT_EQ(Type(3, 1, QString::fromStdString(c.Text)), c.Accepted) << c.Text;
        QTest::qWait(100);
        if (!c.Accepted) {
            ASSERT_EQ(user.Texts.size(), boxes + 1) << c.Text;
            EXPECT_EQ(user.Texts.back(), wrong + QString::fromStdString(c.Why));
        } else {
            EXPECT_EQ(Text(3, 1), c.Text);
        }
    }
}

TEST_F(ExtensionsView, TypingTheSameNumberLeavesTheFlagAndTheEditorKeepsDigits) {
    ASSERT_NO_FATAL_FAILURE(Open());
    TUserAnswers user(false);  // keys of the renumbered extension keep its old number
    QTableView* grid = Frame->Grid();
    ASSERT_NO_FATAL_FAILURE(test::TypeIntoCell(grid, Cell(4, 1), QString::fromStdString(Text(4, 1))));
    EXPECT_FALSE(Frame->DataChanged);
    // Letters are dropped as they are typed.
    QString shown;
    // Of the six keys 7, a, 9, x, 9, 9 the editor keeps the four digits, and the committed row has
    // to match what it showed.
    ASSERT_NO_FATAL_FAILURE(test::TypeIntoCell(grid, Cell(5, 1), "7a9x99", &shown));
    EXPECT_EQ(shown, "7999");
    EXPECT_EQ(Text(5, 1), "7999");
    EXPECT_TRUE(Frame->DataChanged);
}

TEST_F(ExtensionsView, TheNameEditorStopsAtTheFieldsCodePageBytesAndTheKeysEndTheEdit) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QTableView* grid = Frame->Grid();
    // 23 bytes in the PBX's code page: "ä" is one there (two in UTF-8).
    struct Case {
        // The first text is cut after 23 characters, inside "front". Of thirty "ä" 23 are kept as
        // well; a limit counted in UTF-8 bytes would stop at 11, since each letter takes two.
        QString Keys, Kept;
    } cases[] = {{"Reception desk and front office", "Reception desk and fron"},
                 {QString(30, QChar(0xE4)), QString(23, QChar(0xE4))}};
    for (const Case& c : cases) {
        QString shown;
        ASSERT_NO_FATAL_FAILURE(test::TypeIntoCell(grid, Cell(2, 2), c.Keys, &shown));
        EXPECT_EQ(shown, c.Kept);
        EXPECT_EQ(QString::fromStdString(Text(2, 2)), c.Kept);
    }
    // Escape cancels; leaving the cell commits.
    const std::string before = Text(3, 2);
    grid->setCurrentIndex(Cell(3, 2));
    grid->edit(Cell(3, 2));
    QTest::qWait(20);
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "x");
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(Text(3, 2), before);
    grid->edit(Cell(3, 2));
    QTest::qWait(20);
    // The first editor ended with Escape, so the pointer is taken from the focus again instead of
    // being reused.
    edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    test::TypeText(edit, "Left by focus");
    Frame->findChild<QLineEdit*>("FindEdit")->setFocus();
    QTest::qWait(50);
    EXPECT_EQ(Text(3, 2), "Left by focus");
}

TEST_F(ExtensionsView, CosIsChosenFromOneToSixtyFour) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QTableView* grid = Frame->Grid();
    const QModelIndex cos = Cell(1, 3);
    grid->setCurrentIndex(cos);
    grid->edit(cos);
    auto* combo = grid->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    QTest::qWait(50);
    EXPECT_TRUE(combo->view()->isVisible());  // the list drops down at once
    ASSERT_EQ(combo->count(), 64);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(combo->itemText(i), QString::number(i + 1));
    EXPECT_FALSE(combo->isEditable());
    ASSERT_NO_FATAL_FAILURE(test::ChooseInList(combo, "42"));
    EXPECT_EQ(Text(1, 3), "42");
    // A COS outside 1..64 is refused, also one that a 16-bit read would wrap.
    TUserAnswers user;
    // 65537 is 65536 + 1: cut to 16 bits it would read as 1 and pass the range check.
    EXPECT_FALSE(Type(1, 3, "65537"));
    EXPECT_FALSE(Type(1, 3, "0"));
    EXPECT_EQ(Text(1, 3), "42");
}

TEST_F(ExtensionsView, HeaderClicksSortAndEmptyCellsStayLast) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Some names emptied, some COS values set.
    for (int r : {1, 3, 5, 7}) Type(r, 2, "");
    Type(0, 3, "10");
    Type(2, 3, "2");
    // Splits the column at its first empty cell: all cells after it must be empty too, and those
    // before it must be in order, with equal neighbours allowed. Returns the number of empty
    // cells, so "A", "B", "", "" gives 2. The test of the tail is the same for both directions,
    // because empty cells stay last either way.
    auto nonEmptyThenEmpty = [](const std::vector<std::string>& cells, bool ascending) {
        auto firstEmpty = std::find(cells.begin(), cells.end(), std::string());
        EXPECT_TRUE(std::all_of(firstEmpty, cells.end(), [](const std::string& s) { return s.empty(); }));
        EXPECT_TRUE(std::is_sorted(cells.begin(), firstEmpty, [ascending](const std::string& a, const std::string& b) {
            return ascending ? a < b : a > b;
        }));
        return static_cast<int>(cells.end() - firstEmpty);
    };
    const std::vector<std::string> before = Column(0);
    ClickHeader(2);
    EXPECT_EQ(Frame->Sorting().Column(), 2);
    // At least 4 and not exactly 4: four names were emptied above, and the programme may hold
    // further empty ones.
    EXPECT_GE(nonEmptyThenEmpty(Column(2), true), 4);
    ClickHeader(2);
    EXPECT_FALSE(Frame->Sorting().Ascending());
    EXPECT_GE(nonEmptyThenEmpty(Column(2), false), 4);
    EXPECT_EQ(Frame->Grid()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Clicks on one column go through ascending, descending and then the original order, where the
    // sort column is 0 again.
    ClickHeader(2);
    EXPECT_EQ(Frame->Sorting().Column(), 0);
    EXPECT_EQ(Column(0), before);
    // COS by value: 2 before 10.
    ClickHeader(3);
    const std::vector<std::string> cos = Column(3);
    // Compared as texts, "10" would come before "2" and this would fail.
    EXPECT_LT(std::find(cos.begin(), cos.end(), "2"), std::find(cos.begin(), cos.end(), "10"));
    // Extension numbers as texts: "7000" before "701" would not hold as numbers.
    ClickHeader(1);
    const std::vector<std::string> numbers = Column(1);
    nonEmptyThenEmpty(numbers, true);
}

TEST_F(ExtensionsView, CtrlCCopiesTheSelectedRowsAsTabSeparatedText) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QTableView* grid = Frame->Grid();
    grid->setFocus();
    grid->selectionModel()->select(QItemSelection(Cell(1, 0), Cell(2, 3)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Emptied first, so text left by an earlier copy cannot pass for the result.
    QApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    // Column 0 shows the record number, one more than the list row, so rows 1 and 2 are copied as
    // "2" and "3". Each row ends in a newline, the last one included.
    const QString expected = QString::fromStdString("2\t" + Text(1, 1) + "\t" + Text(1, 2) + "\t" + Text(1, 3) + "\n3\t" +
                                                    Text(2, 1) + "\t" + Text(2, 2) + "\t" + Text(2, 3) + "\n");
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

TEST_F(ExtensionsView, SendWritesWhatAFreshReadShows) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Type(6, 2, "Front desk"));
    ASSERT_TRUE(Type(6, 3, "17"));
    const std::string number = Text(6, 1);
    {
        TUserAnswers user;
        Frame->ApplyBtnClick();
        EXPECT_TRUE(user.Texts.isEmpty()) << user.Texts.join("|").toStdString();
    }
    EXPECT_FALSE(Frame->DataChanged);
    // Together these two show that an operation was started and that each begin had its end, so
    // the view is not left read-only.
    EXPECT_GT(Host->OperationsEver, 0);
    EXPECT_EQ(Host->Operations, 0);
    Host->Disconnect();
    const test::ProgramResult shown = Host->Ctl({"show", "extensions"});
    ASSERT_EQ(shown.ExitCode, 0) << shown.All();
    bool found = false;
    std::istringstream lines(shown.Out);
    // All three texts must stand on one line, so a name written to another record does not count.
    for (std::string line; std::getline(lines, line);)
        if (line.find(number) != std::string::npos && line.find("Front desk") != std::string::npos &&
            line.find("17") != std::string::npos)
            found = true;
    EXPECT_TRUE(found) << shown.Out;
    // Closing asks nothing now.
    Frame->RequestClose();
    QApplication::processEvents();
    EXPECT_EQ(Host->CloseRequests, 1);
}

TEST_F(ExtensionsView, AFailedSendKeepsTheEditsAndAsksOnClose) {
    // The simulator refuses the write of one block, so login and read-all still work and it is the
    // send that fails.
    ASSERT_NO_FATAL_FAILURE(Open({"--fault", "refusewrite@block=250A0200"}));
    ASSERT_TRUE(Type(2, 2, "Not sent"));
    TUserAnswers user;
    Frame->ApplyBtnClick();
    // The progress window of a failed send stays up until its Close button is pressed; the count
    // shows that this happened once.
    EXPECT_EQ(user.ProgressClosed, 1);
    ASSERT_EQ(user.Texts.size(), 1);
    EXPECT_TRUE(user.Texts[0].startsWith("Extensions: not stored: the PBX refused the write")) << user.Texts[0].toStdString();
    EXPECT_TRUE(Frame->DataChanged);
    EXPECT_EQ(Text(2, 2), "Not sent");
    // Undo does not make it look sent.
    Frame->UndoEdit();
    // The typed name is gone from the list, yet the flag stays set: after a failed send, rows that
    // are back as they were loaded do not prove that the PBX holds the same.
    EXPECT_TRUE(Frame->DataChanged);
    user.SetYes(false);
    Frame->RequestClose();
    QApplication::processEvents();
    EXPECT_EQ(Host->CloseRequests, 0);
    EXPECT_EQ(user.Texts.back(), MessageText(kxtda_consts::datachagedmsg));
    // The view is still usable: another send is refused again and reported again.
    Frame->RedoEdit();
    Frame->ApplyBtnClick();
    EXPECT_EQ(user.ProgressClosed, 2);
    EXPECT_TRUE(user.Texts.back().startsWith("Extensions: not stored: the PBX refused the write"));
    EXPECT_TRUE(Frame->DataChanged);
    EXPECT_EQ(Text(2, 2), "Not sent");
}

TEST_F(ExtensionsView, RowsThatTheTableWouldRefuseStopTheSendNamingThem) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Two rows given one new number through a workbook.
    TWorkbook book;
    TWorksheet& sheet = book.AddSheet("Extensions");
    // The sheet has no heading row. Column 0 holds the record number, one more than the list row,
    // so "3" goes with the name and COS of row 2, and only the extension number differs from what
    // the view holds.
    sheet.WriteText(0, 0, "3");
    sheet.WriteText(0, 1, "7990");
    sheet.WriteText(0, 2, Text(2, 2));
    sheet.WriteText(0, 3, Text(2, 3));
    sheet.WriteText(1, 0, "4");
    sheet.WriteText(1, 1, "7990");
    sheet.WriteText(1, 2, Text(3, 2));
    sheet.WriteText(1, 3, Text(3, 3));
    const std::string path = Host->Files.File("dup.xls");
    book.WriteToFile(path);
    // Replaces the file dialog, which would wait for input; the path is captured by value, so the
    // function stays valid whenever the frame calls it.
    TRowsFrame::FileChooser() = [path](QWidget*, bool, const QString&) { return QString::fromStdString(path); };
    TUserAnswers user;
    Frame->ReadBtnClick();
    ASSERT_EQ(user.Texts.size(), 1);
    // Loading accepts the clash; it is the send that checks the rows against each other.
    EXPECT_TRUE(user.Texts[0].contains("2 rows applied")) << user.Texts[0].toStdString();
    EXPECT_TRUE(Frame->DataChanged);
    Frame->ApplyBtnClick();
    ASSERT_EQ(user.Texts.size(), 2);
    EXPECT_TRUE(user.Texts[1].startsWith("Nothing was sent")) << user.Texts[1].toStdString();
    EXPECT_TRUE(user.Texts[1].contains("Extension record 3")) << user.Texts[1].toStdString();
    EXPECT_TRUE(user.Texts[1].contains("Extension record 4")) << user.Texts[1].toStdString();
    // No operation was begun, so the refusal came before anything was written to the PBX.
    EXPECT_EQ(Host->OperationsEver, 0);
    EXPECT_TRUE(Frame->DataChanged);
}

TEST_F(ExtensionsView, WorkbookSaveThenLoadChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string path = Host->Files.File("ext.xls");
    QString proposed;
    TRowsFrame::FileChooser() = [&](QWidget*, bool save, const QString& name) {
        // The same chooser serves the save and the load, and the name proposed for the save is the
        // one to keep.
        if (save) proposed = name;
        return QString::fromStdString(path);
    };
    TUserAnswers user;
    Frame->SaveBtnClick();
    EXPECT_TRUE(proposed.startsWith("Extensions ") && proposed.endsWith(".xls")) << proposed.toStdString();
    ASSERT_EQ(user.Texts.size(), 1);
    EXPECT_EQ(user.Texts[0], "Done.");
    const TMainExtDSlist before = Frame->Rows();
    Frame->ReadBtnClick();
    ASSERT_EQ(user.Texts.size(), 2);
    // The leading line break and the comma pin the count to 0; without the line break "10 rows
    // applied," would match too.
    EXPECT_TRUE(user.Texts[1].contains("\n0 rows applied,")) << user.Texts[1].toStdString();
    EXPECT_TRUE(user.Texts[1].contains("sheet \"Extensions\"")) << user.Texts[1].toStdString();
    EXPECT_FALSE(Frame->DataChanged);
    for (size_t i = 0; i < before.Count(); ++i) EXPECT_EQ(Frame->Rows().Row(i), before.Row(i));
}

TEST_F(ExtensionsView, BadWorkbooksAreReportedByNameAndChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string notBook = Host->Files.File("not.xls");
    std::ofstream(notBook) << "this is no workbook\n";
    const std::string saved = Host->Files.File("whole.xls");
    Frame->Rows().SaveToWorkbook(saved);
    std::string bytes;
    {
        std::ifstream in(saved, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string cut = Host->Files.File("cut.xls");
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    // A sheet of 65536 rows, none of which names a row of the view.
    const std::string big = Host->Files.File("big.xls");
    {
        TWorkbook book;
        TWorksheet& sheet = book.AddSheet("Extensions");
        // Rows 0 to 65535 are all that an .xls sheet can hold, so this is the largest one a user
        // could load. "x" is no record number, so no row can be applied.
        for (uint32_t r = 0; r < 65536; ++r) sheet.WriteText(r, 0, "x");
        book.WriteToFile(big);
    }
    const TMainExtDSlist before = Frame->Rows();
    for (const std::string& path : {notBook, cut, big}) {
        TRowsFrame::FileChooser() = [path](QWidget*, bool, const QString&) { return QString::fromStdString(path); };
        // A new helper for each file, so that exactly one box per load can be checked.
        TUserAnswers user;
        Frame->ReadBtnClick();
        ASSERT_EQ(user.Texts.size(), 1) << path;
        EXPECT_TRUE(user.Texts[0].contains(QString::fromStdString(path))) << user.Texts[0].toStdString();
        EXPECT_FALSE(Frame->DataChanged) << path;
    }
    for (size_t i = 0; i < before.Count(); ++i) EXPECT_EQ(Frame->Rows().Row(i), before.Row(i));
}

TEST_F(ExtensionsView, UndoRedoAndFindAsYouType) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Type(1, 2, "First"));
    ASSERT_TRUE(Type(1, 2, "Second"));
    Frame->Grid()->setFocus();
    QTest::keyClick(Frame->Grid(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(1, 2), "First");
    // The second undo takes back the remaining edit; with no failed send before it, the flag
    // clears this time.
    QTest::keyClick(Frame->Grid(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(Frame->DataChanged);
    // Redo replays one step, so "First" returns and not "Second".
    QTest::keyClick(Frame->Grid(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Text(1, 2), "First");
    EXPECT_TRUE(Frame->DataChanged);
    // The last extension found by typing its number.
    const size_t last = Frame->Rows().Count() - 1;
    std::string number;
    // The loop below goes upward from the last row, not further than row 1, and stops at the first
    // extension that has a number, since a row may have none.
    size_t row = last;
    while (number.empty() && row > 0) number = Text(static_cast<int>(row--), 1);
    ASSERT_FALSE(number.empty());
    auto* find = Frame->findChild<QLineEdit*>("FindEdit");
    ASSERT_NE(find, nullptr);
    QTest::keyClicks(find, QString::fromStdString(number));
    ASSERT_GE(Frame->Proxy()->rowCount(), 1);
    // Other rows may contain the typed digits as well, so more than one row may be left, but the
    // first shown has to be the extension itself.
    EXPECT_EQ(Frame->Proxy()->index(0, 1).data().toString().toStdString(), number);
    find->clear();
    EXPECT_EQ(Frame->Proxy()->rowCount(), static_cast<int>(Frame->Rows().Count()));
}

// The model-5 programme: record 1352 of 1352 found by typing its number.
TEST_F(ExtensionsView, FindsTheLastOfThirteenHundredFiftyTwoExtensions) {
    ASSERT_NO_FATAL_FAILURE(Open({}, 5));
    ASSERT_EQ(Frame->Rows().Count(), 1352u);
    const std::string number = Text(1351, 1);
    ASSERT_FALSE(number.empty());
    auto* find = Frame->findChild<QLineEdit*>("FindEdit");
    find->setFocus();
    QTest::keyClicks(find, QString::fromStdString(number));
    ASSERT_EQ(Frame->Proxy()->rowCount(), 1);
    EXPECT_EQ(Frame->Proxy()->index(0, 0).data().toString(), "1352");
    EXPECT_EQ(Frame->Proxy()->index(0, 1).data().toString().toStdString(), number);
    // By name too.
    find->clear();
    find->setText(QString::fromStdString(Text(1351, 2)));  // pasted: QTest types ASCII only
    // A name can match several rows, so the record is looked for among all that are shown.
    bool shown = false;
    for (int r = 0; r < Frame->Proxy()->rowCount(); ++r) shown = shown || Frame->Proxy()->index(r, 0).data() == "1352";
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace pbx
