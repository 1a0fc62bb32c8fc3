// The row logic of the extensions and speed-dial views without a window: sort
// order and its header cycle, the change flag, undo and redo, the text rules
// of the cells, find as you type and the workbook import with its report.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "support/keys_tables.h"
#include "tables/ansi_codepage.h"
#include "views/extension_number_check.h"
#include "views/extension_rows.h"
#include "views/list_of_stringlist.h"
#include "views/row_find.h"
#include "views/record_store.h"
#include "views/row_import.h"
#include "views/sort_cycle.h"
#include "views/speed_dial_rows.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

TEST(ViewsSort, HeaderClicksCycleAscendingDescendingThenNumberOrder) {
    TSortCycle cycle;
    EXPECT_EQ(cycle.Column(), 0);
    ASSERT_TRUE(cycle.Click(2));
    EXPECT_EQ(cycle.Column(), 2);
    EXPECT_TRUE(cycle.Ascending());
    ASSERT_TRUE(cycle.Click(2));
    EXPECT_FALSE(cycle.Ascending());
    ASSERT_TRUE(cycle.Click(2));
    EXPECT_EQ(cycle.Column(), 0);
    EXPECT_TRUE(cycle.Ascending());
    // Another column restarts ascending.
    cycle.Click(1);
    cycle.Click(1);
    cycle.Click(3);
    EXPECT_EQ(cycle.Column(), 3);
    EXPECT_TRUE(cycle.Ascending());

    TSortCycle fixedFirst(false);
    EXPECT_FALSE(fixedFirst.Click(0));
    EXPECT_EQ(fixedFirst.Column(), 0);
    EXPECT_TRUE(fixedFirst.Ascending());
    fixedFirst.Click(1);
    EXPECT_FALSE(fixedFirst.Click(0));
    EXPECT_EQ(fixedFirst.Column(), 1);
}

TEST(ViewsSort, EmptyTextsCompareEqualBothWays) {
    EXPECT_EQ(CompareTextEmptyLast("", ""), 0);
    EXPECT_GT(CompareTextEmptyLast("", "1"), 0);
    EXPECT_LT(CompareTextEmptyLast("1", ""), 0);
    EXPECT_LT(CompareTextEmptyLast("10", "9"), 0);
    for (bool ascending : {true, false}) {
        EXPECT_FALSE(CellBefore("", "", TSortKind::TextEmptyLast, ascending));
        EXPECT_TRUE(CellBefore("x", "", TSortKind::TextEmptyLast, ascending));
        EXPECT_FALSE(CellBefore("", "x", TSortKind::TextEmptyLast, ascending));
    }
}

// Hundreds of empty cells among texts: a sort with the grid's comparison must
// give texts in order and every empty cell at the bottom, in both directions.
TEST(ViewsSort, HundredsOfEmptyCellsStayLastAscendingAndDescending) {
    std::vector<std::string> cells;
    for (int i = 0; i < 700; ++i) cells.push_back(i % 3 == 0 ? std::to_string(i * 7919 % 1000) : std::string());
    for (bool ascending : {true, false}) {
        std::vector<std::string> sorted = cells;
        std::sort(sorted.begin(), sorted.end(), [ascending](const std::string& a, const std::string& b) {
            return CellBefore(a, b, TSortKind::TextEmptyLast, ascending);
        });
        const auto firstEmpty = std::find(sorted.begin(), sorted.end(), std::string());
        ASSERT_TRUE(std::all_of(firstEmpty, sorted.end(), [](const std::string& s) { return s.empty(); }));
        EXPECT_EQ(sorted.end() - firstEmpty, 466);
        EXPECT_TRUE(std::is_sorted(sorted.begin(), firstEmpty, [ascending](const std::string& a, const std::string& b) {
            return ascending ? a < b : a > b;
        }));
    }
}

TEST(ViewsSort, NumbersSortByValueTextsByBytes) {
    EXPECT_TRUE(CellBefore("2", "10", TSortKind::Number, true));
    EXPECT_FALSE(CellBefore("2", "10", TSortKind::Number, false));
    EXPECT_TRUE(CellBefore("10", "9", TSortKind::TextEmptyLast, true));
    EXPECT_TRUE(CellBefore("100", "20", TSortKind::TextEmptyLast, true));
    EXPECT_TRUE(CellBefore("9", "10", TSortKind::TextEmptyLast, false));
}

// Speed dial rows of a small list, with undo and the change flag.
class SpeedDialRows : public ::testing::Test {
protected:
    TSpeedDialDSlist Rows;
    std::unique_ptr<TSpeedDialRowsEditor> Editor;
    void SetUp() override {
        for (int i = 0; i < 1000; ++i) Rows.Add({std::to_string(i), "", ""});
        Rows.Row(3) = {"3", "Reception", "100"};
        Editor = std::make_unique<TSpeedDialRowsEditor>(Rows);
    }
    std::string Cell(size_t r, size_t c) { return Rows.Row(r)[c]; }
};

TEST_F(SpeedDialRows, NumbersLoseOnlySeparatorsAndRefuseWhatWouldChangeThem) {
    // A number is never turned into another one: the separators of a written
    // number go, a '+' or a letter refuses the text with its reason.
    const std::string plus = "the PBX dials digits, * and #; write the international prefix";
    struct Case {
        const char* Typed;
        const char* Stored;  // nullptr: refused, the cell keeps "100"
        std::string Why;
    } cases[] = {{"12P3#", "12P3#", ""},
                 {"T[0]F*9", "T[0]F*9", ""},
                 {" 1-2 ", "12", ""},
                 {"(044) 123.45/67", "0441234567", ""},
                 {"", "", ""},
                 {"0123456789012345678901234567890123456", "01234567890123456789012345678901", ""},
                 {"+41 44-123", nullptr, "'+': " + plus},
                 {"0041+44", nullptr, "'+': " + plus},
                 {"12a", nullptr, "'a': the PBX dials digits, * and #, with T, P, F, [ and ] (upper case); 'a' is none of them"},
                 {"12A", nullptr, "'A': "},
                 {"12p3", nullptr, "'p': "},
                 {"1\xC5\x81", nullptr, "'\xC5\x81': "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        Rows.Row(5)[TSpeedDialDSlist::colDial] = "100";
        const TEditResult result = Editor->SetCell(5, TSpeedDialDSlist::colDial, c.Typed);
        if (c.Stored != nullptr) {
            EXPECT_NE(result, TEditResult::Refused) << Editor->LastError();
            EXPECT_EQ(Cell(5, TSpeedDialDSlist::colDial), c.Stored);
        } else {
            EXPECT_EQ(result, TEditResult::Refused);
            EXPECT_EQ(Cell(5, TSpeedDialDSlist::colDial), "100");
            EXPECT_EQ(Editor->LastError().rfind(c.Why, 0), 0u) << Editor->LastError();
        }
    }
}

TEST_F(SpeedDialRows, NamesTheCodePageCannotHoldAreRefusedWithTheReason) {
    SetAnsiCodePage("CP1252");
    EXPECT_EQ(Editor->SetCell(5, TSpeedDialDSlist::colName, "\xC5\x81ukasz"), TEditResult::Refused);
    EXPECT_EQ(Editor->LastError(), "the code page CP1252 has no character '\xC5\x81'");
    EXPECT_EQ(Cell(5, TSpeedDialDSlist::colName), "");
    EXPECT_EQ(Editor->SetCell(5, TSpeedDialDSlist::colName, "Zo\xC3\xAB"), TEditResult::Stored);  // ë is in CP1252
    // Blanks at the ends are dropped by every read of the field: left out, not refused.
    EXPECT_EQ(Editor->SetCell(5, TSpeedDialDSlist::colName, " Bob "), TEditResult::Stored);
    EXPECT_EQ(Cell(5, TSpeedDialDSlist::colName), "Bob");
    EXPECT_EQ(Editor->SetCell(5, TSpeedDialDSlist::colName, "Bob\tSmith"), TEditResult::Refused);
    EXPECT_NE(Editor->LastError().find("control character"), std::string::npos) << Editor->LastError();
    // Another code page holds it.
    SetAnsiCodePage("CP1250");
    EXPECT_EQ(Editor->SetCell(5, TSpeedDialDSlist::colName, "\xC5\x81ukasz"), TEditResult::Stored);
    SetAnsiCodePage("CP1252");
}

TEST_F(SpeedDialRows, LongNamesAreCutToTheirField) {
    // Cut to its field; the blank the cut leaves at the end goes too, as the PBX would drop it.
    Editor->SetCell(5, TSpeedDialDSlist::colName, "A name that is far too long for its field");
    EXPECT_EQ(Cell(5, TSpeedDialDSlist::colName), "A name that is far too");
    // Characters, not bytes: 23 letters with accents stay 23 characters.
    std::string accented;
    for (int i = 0; i < 30; ++i) accented += "\xC3\xA9";
    Editor->SetCell(6, TSpeedDialDSlist::colName, accented);
    EXPECT_EQ(Cell(6, TSpeedDialDSlist::colName).size(), 46u);
}

TEST_F(SpeedDialRows, ChangeFlagFollowsEditsUndoAndSend) {
    EXPECT_FALSE(Editor->DataChanged());
    EXPECT_EQ(Editor->SetCell(3, 1, "Reception"), TEditResult::Unchanged);
    EXPECT_FALSE(Editor->DataChanged());
    EXPECT_EQ(Editor->SetCell(3, 1, "Desk"), TEditResult::Stored);
    EXPECT_TRUE(Editor->DataChanged());
    // Typed back to its first text: still a change the PBX has not seen.
    EXPECT_EQ(Editor->SetCell(3, 1, "Reception"), TEditResult::Stored);
    EXPECT_TRUE(Editor->DataChanged());
    EXPECT_EQ(Editor->Edits().UndoName(), "edit Name");
    // Undo back to the state the PBX holds clears the flag; redo sets it.
    ASSERT_TRUE(Editor->Undo());
    EXPECT_EQ(Cell(3, 1), "Desk");
    ASSERT_TRUE(Editor->Undo());
    EXPECT_EQ(Cell(3, 1), "Reception");
    EXPECT_FALSE(Editor->DataChanged());
    EXPECT_FALSE(Editor->Undo());
    ASSERT_TRUE(Editor->Redo());
    EXPECT_EQ(Cell(3, 1), "Desk");
    EXPECT_TRUE(Editor->DataChanged());
    // A failed send: changed whatever is undone afterwards.
    Editor->Sent(false);
    Editor->Undo();
    EXPECT_TRUE(Editor->DataChanged());
    // A successful one: nothing unsent, nothing to undo.
    Editor->Sent(true);
    EXPECT_FALSE(Editor->DataChanged());
    EXPECT_FALSE(Editor->Edits().CanUndo());
    // A new edit after undoing drops the redo list.
    Editor->SetCell(1, 2, "5");
    Editor->Undo();
    Editor->SetCell(1, 2, "6");
    EXPECT_FALSE(Editor->Edits().CanRedo());
    // Column 0 is never edited.
    EXPECT_EQ(Editor->SetCell(1, 0, "7"), TEditResult::Refused);
}

TEST_F(SpeedDialRows, ImportWithReportIsOneUndoStep) {
    TWorksheet sheet("Speed dials");
    WriteHeaderRow(sheet, "#,Name,Number", 0);
    TDoubleStringList rows;
    rows.Add({"0", "Reception", "100"});
    rows.Add({"3", "Reception", "100"});  // as it stands
    rows.Add({"1000", "Out", "1"});       // no such row
    rows.Add({"7", "Short"});             // a cell short
    rows.Add({"8", "Letters", "12ab3"});  // refused, naming the cell
    rows.Add({"9", "Abroad", "+41 44-123"});  // refused, naming the cell
    rows.Add({"10", "Written", "044 123-45"});  // separators left out
    uint32_t r = 1;
    WriteRows(sheet, rows, r);
    const TRowsImportReport report = ImportIntoRows(sheet, *Editor, true);
    EXPECT_EQ(report.Applied, 2u);
    EXPECT_EQ(report.Unchanged, 1u);
    EXPECT_EQ(report.SkippedSheetRows, (std::vector<uint32_t>{4, 5}));
    ASSERT_EQ(report.Refused.size(), 2u);
    EXPECT_EQ(report.Refused[0].rfind("cell C6 (# 8, Number) '12ab3': 'a': ", 0), 0u) << report.Refused[0];
    EXPECT_EQ(report.Refused[1], "cell C7 (# 9, Number) '+41 44-123': '+': the PBX dials digits, * and #; write the "
                                 "international prefix");
    EXPECT_EQ(Cell(0, 1), "Reception");
    EXPECT_EQ(Cell(8, 2), "");
    EXPECT_EQ(Cell(9, 1), "");  // a refused row is taken whole or not at all
    EXPECT_EQ(Cell(10, 2), "04412345");
    EXPECT_TRUE(Editor->DataChanged());
    EXPECT_EQ(Editor->Edits().UndoName(), "load workbook");
    Editor->Undo();
    EXPECT_EQ(Cell(0, 1), "");
    EXPECT_EQ(Cell(10, 2), "");
    EXPECT_FALSE(Editor->DataChanged());
    const std::string text = report.Message();
    EXPECT_NE(text.find("2 rows applied, 1 unchanged, 2 skipped, 2 refused."), std::string::npos) << text;
    EXPECT_NE(text.find("\rcell C7 (# 9, Number) '+41 44-123': '+': "), std::string::npos) << text;
    // The same sheet again changes nothing and leaves the flag alone.
    Editor->Redo();
    Editor->Sent(true);
    EXPECT_EQ(ImportIntoRows(sheet, *Editor, true).Applied, 0u);
    EXPECT_FALSE(Editor->DataChanged());
}

TEST(ViewsImport, TheViewsSheetIsTakenWhenTheWorkbookHasIt) {
    TWorkbook book;
    book.AddSheet("Extensions");
    book.AddSheet("Speed dials");
    EXPECT_EQ(SheetForView(book, "Speed dials")->Name(), "Speed dials");
    EXPECT_EQ(SheetForView(book, "Flex")->Name(), "Extensions");
    TWorkbook empty;
    EXPECT_EQ(SheetForView(empty, "Speed dials"), nullptr);
}

TEST(ViewsFind, MatchesNumberOrNameIgnoringCase) {
    const TStringList row{"12", "1352", "Reception Desk", "3"};
    EXPECT_TRUE(RowMatchesFind(row, "", {1, 2}));
    EXPECT_TRUE(RowMatchesFind(row, "1352", {1, 2}));
    EXPECT_TRUE(RowMatchesFind(row, "desk", {1, 2}));
    EXPECT_FALSE(RowMatchesFind(row, "Z", {1, 2}));
    EXPECT_FALSE(RowMatchesFind(row, "3 ", {1, 2}));
    EXPECT_FALSE(RowMatchesFind(row, "front", {1, 2}));
}

// The extensions rows over a small programme: plan entries "1"+2 and "10"+2.
class ExtensionRows : public ::testing::Test {
protected:
    test::KeysTables T{4, {"105", "102", "103", "104"}};
    TMainExtDSlist Rows;
    std::unique_ptr<TExtensionRowsEditor> Editor;
    void SetUp() override {
        T.SetPlan(2, "10", 2);
        Rows.LoadFromTable(*T.Ext, *T.Flex);
        Editor = std::make_unique<TExtensionRowsEditor>(Rows, *T.Ext, *T.Flex);
    }
};

TEST_F(ExtensionRows, NumbersAgainstThePlanAndTheOtherRows) {
    // A refusal names what the number clashes with.
    struct Case {
        const char* Text;
        TEditResult Result;
        const char* Why;
    } cases[] = {
        {"1050", TEditResult::Refused, "105 (record 1) is a prefix of 1050."},
        {"10", TEditResult::Refused, "10 fits no entry of the numbering plan (its leading digits and length)."},
        {"1A", TEditResult::Refused, "1A is not digits only."},
        {"103", TEditResult::Refused, "103 is already the number of record 3."},
        {"1060", TEditResult::Stored, ""},
        {"", TEditResult::Stored, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Editor->SetCell(1, TMainExtDSlist::colExtension, c.Text), c.Result) << c.Text;
        if (c.Result == TEditResult::Refused) {
            EXPECT_EQ(Editor->LastError(), std::string("Wrong Extension number!\r\r") + c.Why) << c.Text;
        }
    }
    // A number that is the beginning of another row's.
    EXPECT_EQ(Editor->SetCell(2, TMainExtDSlist::colExtension, "1070"), TEditResult::Stored);
    EXPECT_EQ(Editor->SetCell(3, TMainExtDSlist::colExtension, "107"), TEditResult::Refused);
    EXPECT_EQ(Editor->LastError(), "Wrong Extension number!\r\r107 is a prefix of 1070 (record 3).");
    // An emptied cell keeps the number the table holds (102), so 102 is still taken.
    EXPECT_EQ(Editor->SetCell(2, TMainExtDSlist::colExtension, "102"), TEditResult::Refused);
    // The row's own number again: accepted and no change.
    EXPECT_EQ(Editor->SetCell(0, TMainExtDSlist::colExtension, "105"), TEditResult::Unchanged);
}

TEST_F(ExtensionRows, CosOneToSixtyFourOnly) {
    for (const char* bad : {"0", "65", "65537", "-1", "01", "1a", ""})
        EXPECT_EQ(Editor->SetCell(0, TMainExtDSlist::colCOS, bad), TEditResult::Refused) << bad;
    for (const char* good : {"9", "64", "1"})
        EXPECT_EQ(Editor->SetCell(0, TMainExtDSlist::colCOS, good), TEditResult::Stored) << good;
    // Imported: refused by row, named in the report.
    TWorksheet sheet("Extensions");
    TDoubleStringList rows;
    rows.Add({"1", "105", "Front", "65537"});
    rows.Add({"2", "1A2", "Back", "2"});
    rows.Add({"3", "103", "Side", "3"});
    uint32_t r = 0;
    WriteRows(sheet, rows, r);
    const TRowsImportReport report = ImportIntoRows(sheet, *Editor, false);
    EXPECT_EQ(report.Applied, 1u);
    ASSERT_EQ(report.Refused.size(), 2u);
    EXPECT_EQ(report.Refused[0].rfind("cell D1 (# 1, COS) '65537': ", 0), 0u) << report.Refused[0];
    EXPECT_NE(report.Refused[1].find("not digits only"), std::string::npos) << report.Refused[1];
    EXPECT_EQ(Rows.Row(2)[TMainExtDSlist::colName], "Side");
    EXPECT_EQ(Rows.Row(0)[TMainExtDSlist::colCOS], "1");  // its row was refused
}

TEST_F(ExtensionRows, NamesTheCodePageCannotHoldAreRefusedTypedAndLoaded) {
    SetAnsiCodePage("CP1252");
    const std::string lukasz = "\xC5\x81ukasz";
    EXPECT_EQ(Editor->SetCell(1, TMainExtDSlist::colName, lukasz), TEditResult::Refused);
    EXPECT_EQ(Editor->LastError(), "the code page CP1252 has no character '\xC5\x81'");
    EXPECT_EQ(Editor->SetCell(1, TMainExtDSlist::colName, "Andr\xC3\xA9"), TEditResult::Stored);
    // Loaded: the cell is named, its row is not taken, the other rows are.
    TWorksheet sheet("Extensions");
    TDoubleStringList rows;
    rows.Add({"#", "Extension", "Name", "COS"});
    rows.Add({"1", "105", lukasz, "1"});
    rows.Add({"3", "103", "Side", "3"});
    uint32_t r = 0;
    WriteRows(sheet, rows, r);
    const TRowsImportReport report = ImportIntoRows(sheet, *Editor, false);
    EXPECT_EQ(report.Applied, 1u);
    ASSERT_EQ(report.Refused.size(), 1u);
    EXPECT_EQ(report.Refused[0], "cell C2 (# 1, Name) '" + lukasz + "': the code page CP1252 has no character '\xC5\x81'");
    EXPECT_NE(Rows.Row(0)[TMainExtDSlist::colName], lukasz);
    EXPECT_EQ(Rows.Row(2)[TMainExtDSlist::colName], "Side");
}

TEST_F(ExtensionRows, AtSendARefusedRecordIsSetBackAloneAndTheOthersAreStored) {
    // Names the editor never saw (kept edits put back after a crash) reach the store.
    SetAnsiCodePage("CP1252");
    const std::string lukasz = "\xC5\x81ukasz";
    Editor->SetCell(0, TMainExtDSlist::colName, "First");
    Editor->SetCell(2, TMainExtDSlist::colName, "Third");
    Editor->SetCell(3, TMainExtDSlist::colCOS, "7");
    Rows.Row(1)[TMainExtDSlist::colName] = lukasz;
    Rows.Row(1)[TMainExtDSlist::colCOS] = "9";  // the same record: refused with it
    TMainExtDSlist work = Rows;
    const TRecordsStored stored =
        StoreRecordByRecord(*T.Ext, work, *Editor, [&] { return work.SaveToTable(*T.Ext, *T.Flex); });
    ASSERT_TRUE(T.Ext->Editing);
    T.Ext->CommitEdit();
    EXPECT_TRUE(stored.AnyStored);
    ASSERT_EQ(stored.Refused.size(), 1u);
    EXPECT_EQ(stored.Refused[0].rfind("Extension record 2: the name '" + lukasz + "' was refused (the code page CP1252", 0),
              0u)
        << stored.Refused[0];
    ASSERT_EQ(stored.KeptRows.size(), 1u);
    EXPECT_EQ(stored.KeptRows[0].Row, 1u);
    EXPECT_EQ(stored.KeptRows[0].Cells[TMainExtDSlist::colName], lukasz);
    std::string name;
    int cos = 0;
    T.Ext->GetExtName(0, name);
    EXPECT_EQ(name, "First");
    T.Ext->GetExtName(2, name);
    EXPECT_EQ(name, "Third");
    T.Ext->GetCOS(3, cos);
    EXPECT_EQ(cos, 7);
    // The refused record keeps what the PBX holds, its COS too.
    T.Ext->GetExtName(1, name);
    EXPECT_EQ(name, Editor->HeldCell(1, TMainExtDSlist::colName));
    T.Ext->GetCOS(1, cos);
    EXPECT_EQ(std::to_string(cos), Editor->HeldCell(1, TMainExtDSlist::colCOS));
}

TEST_F(ExtensionRows, SendProblemsNameTheRows) {
    EXPECT_TRUE(Editor->SendProblems().empty());
    // Two rows given the same new number through an import.
    Editor->ApplyRows({{2, {"3", "150", "", "1"}}, {3, {"4", "150", "", "1"}}}, "load workbook");
    Rows.Row(0)[TMainExtDSlist::colCOS] = "99";
    const std::vector<std::string> lines = Editor->SendProblems();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("Extension record 3"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Extension record 4"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("Extension record 1: the COS '99'"), std::string::npos) << lines[2];
}

}  // namespace
}  // namespace pbx
