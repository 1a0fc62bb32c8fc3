/*
 * Compares a workbook read by TWorkbook with a JSON description, sheet by sheet and row by row,
 * after turning each JSON cell into the text the reader should give. The other helpers build
 * numbered rows and import a sheet over them, so a test can tell replaced rows from those left
 * alone.
 */
#include "support/workbook_expect.h"

#include <gtest/gtest.h>

#include <fstream>

#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace pbx::test {

using nlohmann::json;

json LoadJson(const std::string& path) {
    std::ifstream in(path);
    return json::parse(in);
}

namespace {

// The text a reader must give for a cell of a fixture's JSON.
std::string ExpectedText(const json& cell) {
    // Only strings and date objects are accepted. A number or null in the JSON fails the test and
    // yields an empty text.
    if (cell.is_string()) return cell.get<std::string>();
    if (cell.is_object() && cell.contains("date")) {
        const std::string d = cell["date"].get<std::string>();
        // "2024-03-09" is cut by position into 2024, 3 and 9, so the month and day need their
        // leading zeros.
        return ShortDateText(std::stoi(d.substr(0, 4)), static_cast<unsigned>(std::stoi(d.substr(5, 2))),
                             static_cast<unsigned>(std::stoi(d.substr(8, 2))));
    }
    ADD_FAILURE() << "unexpected cell in JSON: " << cell.dump();
    return {};
}

}  // namespace

void ExpectReadAsJsonSays(const std::string& xls, const json& expected) {
    SCOPED_TRACE(xls);
    TWorkbook book;
    ASSERT_NO_THROW(book.ReadFromFile(xls));
    const json& sheets = expected["sheets"];
    // The counts are asserted, not just expected, because the loops index both sides with the same
    // number.
    ASSERT_EQ(book.SheetCount(), sheets.size());
    for (size_t s = 0; s < sheets.size(); ++s) {
        const TWorksheet& sheet = book.Sheet(s);
        EXPECT_EQ(sheet.Name(), sheets[s]["name"].get<std::string>());
        TDoubleStringList rows;
        ReadSheet(sheet, rows);
        const json& want = sheets[s]["rows"];
        ASSERT_EQ(rows.Count(), want.size()) << "sheet " << sheet.Name();
        for (size_t r = 0; r < rows.Count(); ++r) {
            std::vector<std::string> w;
            for (const auto& cell : want[r]) w.push_back(ExpectedText(cell));
            // Whole rows are compared, so a missing or extra trailing cell fails too.
            EXPECT_EQ(rows.Row(r), w) << "sheet " << sheet.Name() << ", row " << r;
        }
    }
}

TDoubleStringList Numbered(size_t count, size_t width, size_t base) {
    TDoubleStringList l;
    for (size_t i = 0; i < count; ++i) {
        // Numbered(2, 3, 1) gives "1", "old", "old" and "2", "old", "old". The number cell is
        // there even for width 0.
        TStringList row{std::to_string(i + base)};
        while (row.size() < width) row.push_back("old");
        l.Add(row);
    }
    return l;
}

TStringList Untouched(size_t n, size_t width) {
    TStringList row{std::to_string(n)};
    while (row.size() < width) row.push_back("old");
    return row;
}

TDoubleStringList ImportFirstSheet(const std::string& xls, size_t count, size_t width, bool zero_based) {
    // The numbering base must agree with the zero_based flag handed to ImportSheet.
    TDoubleStringList target = Numbered(count, width, zero_based ? 0 : 1);
    TWorkbook book;
    book.ReadFromFile(xls);
    ImportSheet(*book.FirstSheet(), target, zero_based);
    return target;
}

}  // namespace pbx::test
