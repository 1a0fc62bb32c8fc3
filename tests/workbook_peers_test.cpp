// Workbooks exchanged with real spreadsheet programs: what we write is read by
// python3-xlrd and SheetJS; what python3-xlwt and SheetJS write is read by us
// as those programs see it, and the import rules hold on it. The workbooks
// LibreOffice saved are read in workbook_fixtures_test.cpp.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/workbook_expect.h"
#include "support/workbook_peers.h"
#include "views/list_of_stringlist.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

using nlohmann::json;
using test::ExpectReadAsJsonSays;
using test::ImportFirstSheet;
using test::LoadJson;
using test::Untouched;

// ---- Workbooks we write, read by the peers ----

// A "Save all" workbook plus a keys sheet with number cells and a sheet of
// long texts that the shared-string table must split.
void BuildOurWorkbook(TWorkbook& book, std::vector<std::vector<std::vector<std::string>>>& texts) {
    TWorksheet& ext = book.AddSheet("Extensions");
    WriteHeaderRow(ext, "#,Extension,Name,COS", 0);
    TDoubleStringList rows;
    for (int i = 0; i < 304; ++i)
        rows.Add({std::to_string(i + 1), std::to_string(100 + i),
                  i % 5 == 0 ? "" : (i % 3 ? "Caf\xC3\xA9 " : "\xE2\x98\x8E \xF0\x9F\x93\x9E ") + std::to_string(i),
                  std::to_string(i % 16)});
    uint32_t row = 1;
    WriteRows(ext, rows, row);

    TWorksheet& spd = book.AddSheet("Speed dials");
    WriteHeaderRow(spd, "#,Name,Number", 0);
    TDoubleStringList dials;
    for (int i = 0; i < 1000; ++i) dials.Add({std::to_string(i), i % 2 ? "Name " + std::to_string(i) : "", std::to_string(5550000 + i)});
    row = 1;
    WriteRows(spd, dials, row);

    TWorksheet& keys = book.AddSheet("101");
    WriteHeaderRow(keys, "Btn,Function,Param1,Param2,Param3,Label", 0);
    for (uint32_t b = 1; b <= 84; ++b) {
        keys.WriteNumber(b, 0, b);
        keys.WriteText(b, 1, b % 2 ? "DSS" : "One touch");
        keys.WriteText(b, 2, std::to_string(200 + b));
        keys.WriteText(b, 3, "");
        keys.WriteText(b, 4, "");
        keys.WriteText(b, 5, "Label " + std::to_string(b));
    }

    TWorksheet& longs = book.AddSheet("Long texts");
    std::string narrow, wide;
    for (int i = 0; i < 2000; ++i) narrow += "narrow" + std::to_string(i) + " ";
    for (int i = 0; i < 2000; ++i) wide += "\xE4\xB8\xAD" + std::to_string(i);  // CJK: stored as UTF-16
    longs.WriteText(0, 0, narrow);
    longs.WriteText(1, 0, wide);
    longs.WriteText(2, 0, narrow.substr(0, 8000) + "\xE2\x98\x8E");  // wide, begins in a filled record

    texts.clear();
    for (size_t s = 0; s < book.SheetCount(); ++s) {
        TDoubleStringList l;
        ReadSheet(book.Sheet(s), l);
        std::vector<std::vector<std::string>> sheet;
        for (size_t r = 0; r < l.Count(); ++r) sheet.push_back(l.Row(r));
        texts.push_back(sheet);
    }
}

// Our workbook of BuildOurWorkbook, written to a file in a folder of its own.
struct OurWorkbookFile {
    OurWorkbookFile() : Path(Temp.File("ours.xls")) {
        BuildOurWorkbook(Book, Texts);
        Book.WriteToFile(Path);
    }
    test::TempFolder Temp;
    TWorkbook Book;
    std::vector<std::vector<std::vector<std::string>>> Texts;
    std::string Path;
};

// A sheet as a peer read it (name, rows) against the sheet we wrote and the
// texts of its cells: numbers as numbers, the rest as the texts.
void ExpectPeerSheet(const json& got, const TWorksheet& sheet, const std::vector<std::vector<std::string>>& texts) {
    EXPECT_EQ(got["name"].get<std::string>(), sheet.Name());
    const json& rows = got["rows"];
    ASSERT_EQ(rows.size(), texts.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), texts[r].size()) << "row " << r;
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const TCell* cell = sheet.FindCell(static_cast<uint32_t>(r), static_cast<uint32_t>(c));
            ASSERT_NE(cell, nullptr);
            if (cell->Kind == TCellKind::Number)
                EXPECT_EQ(rows[r][c].get<double>(), cell->Number) << r << "," << c;
            else
                EXPECT_EQ(rows[r][c].get<std::string>(), texts[r][c]) << r << "," << c;
        }
    }
}

TEST(WorkbookPeers, XlrdReadsWhatWeWrite) {
    if (const std::string why = test::PythonPeersMissing(); !why.empty()) GTEST_SKIP() << why;
    const OurWorkbookFile ours;
    const TWorkbook& book = ours.Book;
    const std::vector<std::vector<std::vector<std::string>>>& texts = ours.Texts;
    const test::PeerRun run = test::RunPython(test::XlrdDumpScript, {ours.Path});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const json got = json::parse(run.out);
    ASSERT_EQ(got.size(), book.SheetCount());
    for (size_t s = 0; s < got.size(); ++s) {
        SCOPED_TRACE(book.Sheet(s).Name());
        ASSERT_NO_FATAL_FAILURE(ExpectPeerSheet(got[s], book.Sheet(s), texts[s]));
        // Header cells: bold on a solid 10 % grey fill.
        const json& header = got[s]["header"];
        if (s < 3) {
            ASSERT_FALSE(header.empty());
            for (const auto& h : header) {
                EXPECT_TRUE(h[0].get<bool>());
                EXPECT_EQ(h[1], json::array({0xE6, 0xE6, 0xE6}));
                EXPECT_EQ(h[2].get<int>(), 1);
            }
        } else {
            EXPECT_FALSE(header[0][0].get<bool>());
            EXPECT_EQ(header[0][2].get<int>(), 0);
        }
    }
}

TEST(WorkbookPeers, SheetJSReadsWhatWeWrite) {
    if (const std::string why = test::SheetJSMissing(); !why.empty()) GTEST_SKIP() << why;
    const OurWorkbookFile ours;
    const TWorkbook& book = ours.Book;
    const std::vector<std::vector<std::vector<std::string>>>& texts = ours.Texts;
    const test::PeerRun run = test::RunNode("read_xls.js", {ours.Path});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const json got = json::parse(run.out);
    ASSERT_EQ(got.size(), book.SheetCount());
    for (size_t s = 0; s < got.size(); ++s) {
        SCOPED_TRACE(book.Sheet(s).Name());
        ASSERT_NO_FATAL_FAILURE(ExpectPeerSheet(got[s], book.Sheet(s), texts[s]));
        if (s < 3) {
            for (const auto& fill : got[s]["fills"]) EXPECT_EQ(fill, "E6E6E6");
        }
    }
}

TEST(WorkbookPeers, ManySheetsAreReadByBothPeers) {
    const std::string no_python = test::PythonPeersMissing(), no_sheetjs = test::SheetJSMissing();
    if (!no_python.empty() && !no_sheetjs.empty()) GTEST_SKIP() << no_python << "; " << no_sheetjs;
    test::TempFolder temp;
    TWorkbook book;
    for (int i = 0; i < 1352; ++i) {
        TWorksheet& s = book.AddSheet(std::to_string(1000 + i));
        WriteHeaderRow(s, "Btn,Function,Param1,Param2,Param3,Label", 0);
        s.WriteNumber(1, 0, i);
    }
    const std::string path = temp.File("many.xls");
    book.WriteToFile(path);
    std::vector<test::PeerRun> runs;
    if (no_python.empty()) runs.push_back(test::RunPython(test::XlrdDumpScript, {path}));
    if (no_sheetjs.empty()) runs.push_back(test::RunNode("read_xls.js", {path}));
    for (const auto& run : runs) {
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const json got = json::parse(run.out);
        ASSERT_EQ(got.size(), 1352u);
        for (size_t i = 0; i < got.size(); i += 97) {
            EXPECT_EQ(got[i]["name"].get<std::string>(), std::to_string(1000 + i));
            EXPECT_EQ(got[i]["rows"][1][0].get<double>(), static_cast<double>(i));
        }
        EXPECT_EQ(got[1351]["rows"][0][5].get<std::string>(), "Label");
    }
}

// ---- Workbooks the peers write, read by us ----

TEST(WorkbookPeers, XlwtWorkbooksReadAndImport) {
    if (const std::string why = test::PythonPeersMissing(); !why.empty()) GTEST_SKIP() << why;
    test::TempFolder temp;
    const test::PeerRun run = test::RunPython(test::XlwtCasesScript, {temp.Path()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const char* name : {"xlwt_cases", "xlwt_1352_sheets"})
        ExpectReadAsJsonSays(temp.File(std::string(name) + ".xls"), LoadJson(temp.File(std::string(name) + ".json")));

    // Numbers in "#" and COS, a blank cell, a row one cell short, a formula,
    // a row named twice, a 0, a negative number.
    const TDoubleStringList ext = ImportFirstSheet(temp.File("xlwt_cases.xls"), 8, 4, false);
    EXPECT_EQ(ext.Row(0), (TStringList{"1", "101", "Reception", "1"}));
    EXPECT_EQ(ext.Row(1), (TStringList{"2", "202", "Last wins", "5"}));
    EXPECT_EQ(ext.Row(2), Untouched(3, 4));
    // xlwt stores no result of its formula: read as empty it would erase the
    // cell's value, so the row is not imported.
    EXPECT_EQ(ext.Row(3), Untouched(4, 4));
    EXPECT_EQ(ext.Row(4), Untouched(5, 4));
    EXPECT_EQ(ext.Row(5)[0], "6");
    EXPECT_EQ(ext.Row(5)[2].size(), 10500u);
    EXPECT_EQ(ext.Row(6)[0], "7");
    EXPECT_EQ(ext.Row(7), Untouched(8, 4));

    // 0-based, the same sheet: the header is skipped, "0" names row 0.
    const TDoubleStringList zero = ImportFirstSheet(temp.File("xlwt_cases.xls"), 3, 4, true);
    EXPECT_EQ(zero.Row(0), (TStringList{"0", "100", "Zero", "1"}));
    EXPECT_EQ(zero.Row(1), (TStringList{"1", "101", "Reception", "1"}));
    EXPECT_EQ(zero.Row(2), (TStringList{"2", "202", "Last wins", "5"}));
}

TEST(WorkbookPeers, SheetJSWorkbooksReadAndImport) {
    if (const std::string why = test::SheetJSMissing(); !why.empty()) GTEST_SKIP() << why;
    test::TempFolder temp;
    const test::PeerRun run = test::RunNode("write_cases.js", {temp.Path()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const char* name : {"sheetjs_cases", "sheetjs_1352_sheets"})
        ExpectReadAsJsonSays(temp.File(std::string(name) + ".xls"), LoadJson(temp.File(std::string(name) + ".json")));

    const TDoubleStringList spd = ImportFirstSheet(temp.File("sheetjs_cases.xls"), 6, 3, true);
    EXPECT_EQ(spd.Row(0), (TStringList{"0", "Zero", "-7"}));
    EXPECT_EQ(spd.Row(1), (TStringList{"1", "Reception", "100"}));
    EXPECT_EQ(spd.Row(2), (TStringList{"2", "Last wins", "200"}));
    EXPECT_EQ(spd.Row(3), Untouched(3, 3));
    EXPECT_EQ(spd.Row(4)[1], "Caf\xC3\xA9 \xE2\x98\x8E");
    EXPECT_EQ(spd.Row(5), Untouched(5, 3));

    const TDoubleStringList one = ImportFirstSheet(temp.File("sheetjs_cases.xls"), 3, 3, false);
    EXPECT_EQ(one.Row(0), (TStringList{"1", "Reception", "100"}));
    EXPECT_EQ(one.Row(1), (TStringList{"2", "Last wins", "200"}));
    EXPECT_EQ(one.Row(2), Untouched(3, 3));
}

}  // namespace
}  // namespace pbx
