// The row list, its sort helpers, the text routines of the workbook exchange,
// and the import rules on sheets built in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "support/temp_folder.h"
#include "views/list_of_stringlist.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

// Runs one library routine at a time on small row lists, texts and sheets built in memory, mostly
// through tables of input and expected result. ListOf turns literal rows into a list and RowsOf
// turns a list back into vectors, so a whole list is compared in one expectation. The import cases
// write cells into a fresh sheet and import it over three known rows, where a row that must not be
// touched shows by its old cells. Only the last test goes through files, in a temporary folder.
TDoubleStringList ListOf(std::initializer_list<TStringList> rows) {
    TDoubleStringList l;
    for (const auto& r : rows) l.Add(r);
    return l;
}

// The rows are copied out, so a result taken before an operation stays as a snapshot to compare
// with afterwards.
std::vector<TStringList> RowsOf(const TDoubleStringList& l) {
    std::vector<TStringList> out;
    for (size_t i = 0; i < l.Count(); ++i) out.push_back(l.Row(i));
    return out;
}

TEST(DoubleStringList, RowsAreOwnedAndCopyColumnClearsTheDestination) {
    TDoubleStringList l = ListOf({{"1", "101"}, {"2"}, {"3", "103", "x"}});
    EXPECT_EQ(l.Count(), 3u);
    // Row gives access to the stored row itself: the cell added here is the "102" that column 1
    // must show below.
    l.Row(1).push_back("102");
    // Starts with a text in it, so a copy that appended instead of replacing would give four
    // entries and fail.
    TStringList col{"stale"};
    l.CopyColumn(col, 1);
    EXPECT_EQ(col, (TStringList{"101", "102", "103"}));
    l.CopyColumn(col, 2);  // rows without the cell give ""
    EXPECT_EQ(col, (TStringList{"", "", "x"}));
    l.Clear();
    EXPECT_EQ(l.Count(), 0u);
    // col still holds three texts here; copying from a list without rows must empty it as well.
    l.CopyColumn(col, 0);
    EXPECT_TRUE(col.empty());
    EXPECT_THROW(l.Row(0), std::out_of_range);
}

// Text that is no whole number in the int range counts as 0: "abc" equals "0", and "1.5" comes
// before "1". The pair 2147483647 and -2147483648 differs by 4294967295, which no int holds, so a
// bare subtraction could not give the right sign.
TEST(DoubleStringList, CompareAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"10", "9", 1},  {"9", "10", -1}, {"7", "7", 0},      {"-3", "2", -1}, {"abc", "0", 0},
        {"", "5", -1},   {"5", "", 1},    {"1.5", "1", -1},  {"+4", "4", 0},  {"99999999999999999999", "1", -1},
        {"2147483647", "-2147483648", 1}, {"-2147483648", "2147483647", -1},
    };
    for (const auto& c : cases) {
        const int r = CompareAsNumbers(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because the table fixes only the sign and not the
        // size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    // For numbers this close the result is the difference itself, not just its sign.
    EXPECT_EQ(CompareAsNumbers("205", "200"), 5);
}

TEST(DoubleStringList, CompareTextEmptyLastKeepsEmptyCellsAtTheBottom) {
    EXPECT_EQ(CompareTextEmptyLast("", "a"), 1);
    EXPECT_EQ(CompareTextEmptyLast("a", ""), -1);
    EXPECT_EQ(CompareTextEmptyLast("", ""), 0);  // equal both ways: a strict weak order
    EXPECT_LT(CompareTextEmptyLast("B", "a"), 0);  // byte-wise, case-sensitive
    EXPECT_LT(CompareTextEmptyLast("ab", "abc"), 0);
    EXPECT_GT(CompareTextEmptyLast("abd", "abc"), 0);
    EXPECT_EQ(CompareTextEmptyLast("x", "x"), 0);

    // Sorting as the views do: descending negates when one text is empty, and
    // the grid inverts for descending order.
    std::vector<std::string> v{"b", "", "a", "c", ""};
    for (bool descending : {false, true}) {
        // Each direction sorts its own copy, so both start from the same mixed order.
        auto w = v;
        std::stable_sort(w.begin(), w.end(), [&](const std::string& x, const std::string& y) {
            int r = CompareTextEmptyLast(x, y);
            // For "" against "a" the comparison gives 1, this line makes it -1 and the next one 1
            // again, so the empty text stays last. For "a" against "c" only the next line applies,
            // -1 becomes 1, and "c" comes first.
            if (descending && (x.empty() || y.empty())) r = -r;
            if (descending) r = -r;
            // Equal texts must give false here, since stable_sort needs a strict order; two empty
            // texts stay at 0 through both negations.
            return r < 0;
        });
        EXPECT_EQ(w, descending ? (std::vector<std::string>{"c", "b", "a", "", ""})
                                : (std::vector<std::string>{"a", "b", "c", "", ""}));
    }
}

// The whole text has to be a decimal number with an optional sign and fit an int. Blanks,
// hexadecimal forms, fractions and 2147483648, one above the largest int, all give -1.
TEST(WorkbookTexts, StrToIntOrMinusOne) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"0", 0},   {"12", 12},   {"+4", 4},         {"-3", -3},        {"", -1},   {"#", -1},
                 {"1.0", -1}, {" 1", -1}, {"1 ", -1},        {"0x10", -1},      {"$1F", -1}, {"-", -1},
                 {"2147483647", 2147483647}, {"2147483648", -1}, {"99999999999999999999", -1}, {"6.5", -1},
                 {"2013-12-31", -1}};
    for (const auto& c : cases) EXPECT_EQ(StrToIntOrMinusOne(c.text), c.value) << '"' << c.text << '"';
}

// Slashes and backslashes both become dots, while a date written with dashes passes unchanged.
// ShortDateText pads the month and day to two digits, so 2024, 2, 9 gives 2024-02-09.
TEST(WorkbookTexts, ProposedFileNamesUseTheShortDateWithoutSlashes) {
    EXPECT_EQ(SanitizeFileName("12/31/2013 a\\b"), "12.31.2013 a.b");
    EXPECT_EQ(ProposedFileName(ExtensionsFileNamePattern, "31/12/2013"), "Extensions 31.12.2013.xls");
    EXPECT_EQ(ProposedFileName(PbxDataFileNamePattern, "31/12/2013"), "PBX data 31.12.2013.xls");
    EXPECT_EQ(ProposedFileName(SpeedDialsFileNamePattern, ShortDateText(2013, 12, 31)), "Speed dials 2013-12-31.xls");
    EXPECT_EQ(ProposedFileName(FlexButtonsFileNamePattern, ShortDateText(2024, 2, 9)), "Flex buttons 2024-02-09.xls");

    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char today[48];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions. Local time is used, so
    // the expected name follows the time zone of the machine.
    std::snprintf(today, sizeof today, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    const std::string got = ProposedFileName(PbxDataFileNamePattern);
    // (A run across midnight may see the next day.)
    EXPECT_TRUE(got == "PBX data " + std::string(today) + ".xls" || ShortDateText() != today) << got;
}

TEST(WorkbookTexts, SharedMessages) {
    EXPECT_EQ(kxtda_consts::donemsg, "Done.");
    EXPECT_EQ(kxtda_consts::datachagedmsg, "Data were changed.\rClose without uploading to the PBX?");
    // A caption shorter than two characters would fail as well: size() - 2 wraps to a huge
    // position and substr throws.
    for (auto caption : {kxtda_consts::flexnumbermsg, kxtda_consts::extensionsmsg, kxtda_consts::speeddialsmsg,
                         kxtda_consts::icdgroupsmsg, kxtda_consts::dialstringsmsg, kxtda_consts::ndsskeytblmsg,
                         kxtda_consts::flexbuttonsmsg})
        EXPECT_EQ(caption.substr(caption.size() - 2), "..") << caption;
    EXPECT_EQ(kxtda_consts::icdgroupsmsg, "ICD groups..");
    EXPECT_EQ(kxtda_consts::ndsskeytblmsg, "NDSS key table..");
}

// Enough digits are written to tell the value from its neighbours, up to the 17 of
// 0.30000000000000004. Large values are written out up to 1e20 and take an exponent at 1e21; small
// ones keep the plain form at 0.0001 and take an exponent at 1e-05. Negative zero loses its sign.
TEST(WorkbookTexts, NumbersInTheGeneralDecimalForm) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {{1, "1"},         {2.5, "2.5"},       {6.5, "6.5"},         {-7, "-7"},
                 {0.1, "0.1"},     {0.0001, "0.0001"}, {1e-05, "1e-05"},     {123456789012, "123456789012"},
                 {1e15, "1000000000000000"}, {1e20, "100000000000000000000"}, {1e21, "1e+21"},
                 {1.5e16, "15000000000000000"}, {0.30000000000000004, "0.30000000000000004"},
                 {-0.0, "0"},      {1.0 / 3, "0.3333333333333333"}, {123.456, "123.456"}, {-2.5e-7, "-2.5e-07"}};
    for (const auto& c : cases) EXPECT_EQ(GeneralNumberText(c.v), c.text) << c.v;
}

// The serial counts days with 1 as 1900-01-01, and the time of day is dropped, so 41639.75 shows
// the same date as 41639. Serial 60 is 1900-02-29, a day the calendar never had but the numbering
// of workbooks counts; without it, 61 and every later date would be a day off.
TEST(WorkbookTexts, DateCellsInTheShortDateForm) {
    struct Case {
        double serial;
        const char* text;
    } cases[] = {{41639, "2013-12-31"}, {41639.75, "2013-12-31"}, {1, "1900-01-01"}, {59, "1900-02-28"},
                 {60, "1900-02-29"},    {61, "1900-03-01"},       {2958465, "9999-12-31"},
                 {0.5, "0.5"},  // no day: the number is shown
                 {-3, "-3"}};
    for (const auto& c : cases) {
        TCell cell;
        cell.Kind = TCellKind::Number;
        // The flag alone makes a number show as a date; its value is stored the same way either
        // way.
        cell.IsDate = true;
        cell.Number = c.serial;
        EXPECT_EQ(CellText(cell), c.text) << c.serial;
    }
    TCell b;
    b.Kind = TCellKind::Boolean;
    // Booleans and error codes are held in Number too, and Kind decides how the value is turned
    // into text.
    b.Number = 1;
    EXPECT_EQ(CellText(b), "TRUE");
    b.Kind = TCellKind::Error;
    b.Number = 0x2A;
    EXPECT_EQ(CellText(b), "#N/A");
}

TEST(WorkbookRows, HeaderAndRowsAreWrittenAsFormattedTextCells) {
    TWorkbook book;
    TWorksheet& sheet = book.AddSheet("Extensions");
    WriteHeaderRow(sheet, "#,Extension,Name,COS", 0);
    TDoubleStringList rows = ListOf({{"1", "101", "Reception", ""}, {"2", "102", "", "3"}});
    // WriteRows takes this by reference and moves it on to the next free row: it starts below the
    // header at 1 and ends at 3 after two rows.
    uint32_t row = 1;
    WriteRows(sheet, rows, row);
    EXPECT_EQ(row, 3u);
    // One header row and two data rows of four columns each make 12.
    ASSERT_EQ(sheet.Cells().size(), 12u);  // empty texts are cells too
    for (uint32_t c = 0; c < 4; ++c) {
        const TCell* h = sheet.FindCell(0, c);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->Kind, TCellKind::Text);
        EXPECT_EQ(h->Format, cfBold | cfGreyFill);
        // Data cells carry no format bits, so the bold and grey must not run on below the header.
        EXPECT_EQ(sheet.FindCell(1, c)->Format, 0);
    }
    EXPECT_EQ(sheet.ReadAsText(0, 3), "COS");
    EXPECT_EQ(sheet.FindCell(1, 3)->Kind, TCellKind::Text);
    EXPECT_EQ(sheet.ReadAsText(2, 1), "102");
    // Reading a place where no cell exists gives an empty text, not an error.
    EXPECT_EQ(sheet.ReadAsText(7, 7), "");

    TDoubleStringList back;
    // ReadSheet must replace what the list held. The header comes back as an ordinary first row,
    // because telling it from data is left to the import.
    back.Add({"stale"});
    ReadSheet(sheet, back);
    EXPECT_EQ(RowsOf(back), (std::vector<TStringList>{
                                {"#", "Extension", "Name", "COS"}, {"1", "101", "Reception", ""}, {"2", "102", "", "3"}}));
}

// Each row ends at its last existing cell. Row 3 has a cell only in column 2, so two empty texts
// come before "c"; row 2 has no cell at all and becomes an empty row instead of being left out.
TEST(WorkbookRows, ReadSheetGivesRaggedRowsWithEmptyTextsForMissingCells) {
    TWorkbook book;
    TWorksheet& s = book.AddSheet("S");
    s.WriteText(3, 2, "c");   // written out of order on purpose
    s.WriteNumber(0, 1, 2.5);
    s.GetCell(1, 0);          // an empty (blank) cell
    TDoubleStringList l;
    ReadSheet(s, l);
    EXPECT_EQ(RowsOf(l), (std::vector<TStringList>{{"", "2.5"}, {""}, {}, {"", "", "c"}}));
}

// ImportSheet on a sheet given as rows (nullptr = no cell; "" = an empty cell).
struct ImportCase {
    const char* what;
    std::vector<std::vector<const char*>> sheet;
    // Says whether the number n in the first cell names the target's row n or its row n - 1.
    bool zero_based;
    std::vector<TStringList> expected;
};

// A sheet row replaces a target row only if its number names one and it has exactly as many cells.
// With 1-based numbers "3" goes to index 2; with 0-based ones "0" goes to index 0 and "2" to index
// 2, which leaves the old "2", "b", "y" at index 1.
TEST(WorkbookRows, ImportSheetMatchesRowsByTheirNumber) {
    const std::vector<TStringList> target3 = {{"1", "a", "x"}, {"2", "b", "y"}, {"3", "c", "z"}};
    const ImportCase cases[] = {
        {"header skipped, rows in any order, 1-based",
         {{"#", "Name", "Number"}, {"3", "C", "33"}, {"1", "A", "11"}},
         false,
         {{"1", "A", "11"}, {"2", "b", "y"}, {"3", "C", "33"}}},
        {"no header: row 0 is data",
         {{"2", "B", "22"}},
         false,
         {{"1", "a", "x"}, {"2", "B", "22"}, {"3", "c", "z"}}},
        {"0-based",
         {{"#", "Name", "Number"}, {"0", "Zero", "0"}, {"2", "Two", "2"}},
         true,
         {{"0", "Zero", "0"}, {"2", "b", "y"}, {"2", "Two", "2"}}},
        {"0 names no row when 1-based; out of range and non-numbers skipped",
         {{"0", "Z", "0"}, {"4", "D", "4"}, {"-1", "M", "1"}, {"x", "X", "1"}, {"1.0", "F", "1"}, {"", "E", "1"}},
         false,
         target3},
        {"exact width: one short, one long, one with a gap",
         {{"1", "A"}, {"2", "B", "22", "extra"}, {"3", nullptr, "33"}},
         false,
         {{"1", "a", "x"}, {"2", "b", "y"}, {"3", "", "33"}}},
        {"last row wins, \"#\" kept as read",
         {{"#"}, {"2", "first", "1"}, {"+2", "second", "2"}},
         false,
         {{"1", "a", "x"}, {"+2", "second", "2"}, {"3", "c", "z"}}},
        {"a header row without cells is no header",
         {{}, {"1", "A", "1"}},
         false,
         {{"1", "A", "1"}, {"2", "b", "y"}, {"3", "c", "z"}}},
        {"empty sheet", {}, false, target3},
    };
    for (const auto& c : cases) {
        TWorkbook book;
        TWorksheet& sheet = book.AddSheet("S");
        // A nullptr writes no cell: in the gap case the row still reaches column 2 and is three
        // wide, while a row given as {} leaves nothing in the sheet.
        for (size_t r = 0; r < c.sheet.size(); ++r)
            for (size_t col = 0; col < c.sheet[r].size(); ++col)
                if (c.sheet[r][col]) sheet.WriteText(static_cast<uint32_t>(r), static_cast<uint32_t>(col), c.sheet[r][col]);
        TDoubleStringList target;
        for (const auto& r : target3) target.Add(r);
        ImportSheet(sheet, target, c.zero_based);
        EXPECT_EQ(RowsOf(target), c.expected) << c.what;
    }
    // A numeric "#" column reads the same as text.
    TWorkbook book;
    TWorksheet& sheet = book.AddSheet("S");
    sheet.WriteNumber(0, 0, 2);
    sheet.WriteText(0, 1, "N");
    sheet.WriteNumber(0, 2, 5);
    TDoubleStringList target;
    for (const auto& r : target3) target.Add(r);
    // Row 0 is data here because its first cell is not "#"; the number 2, counted from 1, names
    // index 1.
    ImportSheet(sheet, target, false);
    EXPECT_EQ(target.Row(1), (TStringList{"2", "N", "5"}));
    // A target without rows takes nothing.
    TDoubleStringList none;
    ImportSheet(sheet, none, false);
    EXPECT_EQ(none.Count(), 0u);
}

TEST(WorkbookRows, SavedListLoadsBackUnchangedAndAFailedLoadChangesNothing) {
    test::TempFolder temp;
    TDoubleStringList list;
    // Every seventh name is empty and the others hold a two-byte UTF-8 letter, so both blank and
    // non-ASCII cells go through the file. The blank after \xA9 also ends the hexadecimal escape,
    // which would otherwise take in following hex digits.
    for (int i = 0; i < 304; ++i)
        list.Add({std::to_string(i + 1), std::to_string(100 + i), i % 7 ? "Name \xC3\xA9 " + std::to_string(i) : "",
                  std::to_string(i % 16)});
    const std::string path = temp.File("Extensions 2013-12-31.xls");
    SaveListToWorkbook(path, "Extensions", "#,Extension,Name,COS", list);

    // Starts from the full list because loading only fills rows that already exist; the spoiled
    // names show that the load really brings the texts back.
    TDoubleStringList loaded = list;
    for (size_t i = 0; i < loaded.Count(); ++i) loaded.Row(i)[2] = "changed";
    LoadListFromWorkbook(path, loaded, false);
    EXPECT_EQ(RowsOf(loaded), RowsOf(list));

    // Speed dials are 0-based; an extensions file does not fit their three columns.
    TDoubleStringList speed;
    for (int i = 0; i < 1000; ++i) speed.Add({std::to_string(i), "", ""});
    const auto before = RowsOf(speed);
    // The file's rows have four cells and the target's three, so every row is passed over, and
    // this is not an error: nothing is thrown.
    LoadListFromWorkbook(path, speed, true);
    EXPECT_EQ(RowsOf(speed), before);

    const std::string bad = temp.File("bad.xls");
    FILE* f = std::fopen(bad.c_str(), "wb");
    std::fputs("not a workbook", f);
    std::fclose(f);
    EXPECT_THROW(LoadListFromWorkbook(bad, loaded, false), EWorkbookError);
    EXPECT_THROW(LoadListFromWorkbook(temp.File("missing.xls"), loaded, false), EWorkbookError);
    // loaded matched the list before the two failed loads, so a match now shows that neither left
    // a partial result.
    EXPECT_EQ(RowsOf(loaded), RowsOf(list));
}

}  // namespace
}  // namespace pbx
