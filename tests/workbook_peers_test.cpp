// Workbooks exchanged with real spreadsheet programs: what we write is read by
// python3-xlrd and SheetJS; what LibreOffice, python3-xlwt and SheetJS write is
// read by us as those programs see it, and the import rules hold on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/paths.h"
#include "support/workbook_peers.h"
#include "views/list_of_stringlist.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

json LoadJson(const std::string& path) {
    std::ifstream in(path);
    return json::parse(in);
}

// The text a reader must give for a cell of a fixture's JSON.
std::string ExpectedText(const json& cell) {
    if (cell.is_string()) return cell.get<std::string>();
    if (cell.is_object() && cell.contains("date")) {
        const std::string d = cell["date"].get<std::string>();
        return ShortDateText(std::stoi(d.substr(0, 4)), static_cast<unsigned>(std::stoi(d.substr(5, 2))),
                             static_cast<unsigned>(std::stoi(d.substr(8, 2))));
    }
    ADD_FAILURE() << "unexpected cell in JSON: " << cell.dump();
    return {};
}

// Reads the workbook and compares every sheet with the JSON's "sheets".
void ExpectReadAsJsonSays(const std::string& xls, const json& expected) {
    SCOPED_TRACE(xls);
    TWorkbook book;
    ASSERT_NO_THROW(book.ReadFromFile(xls));
    const json& sheets = expected["sheets"];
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
            EXPECT_EQ(rows.Row(r), w) << "sheet " << sheet.Name() << ", row " << r;
        }
    }
}

TDoubleStringList Numbered(size_t count, size_t width, size_t base) {
    TDoubleStringList l;
    for (size_t i = 0; i < count; ++i) {
        TStringList row{std::to_string(i + base)};
        while (row.size() < width) row.push_back("old");
        l.Add(row);
    }
    return l;
}

TDoubleStringList ImportFirstSheet(const std::string& xls, size_t count, size_t width, bool zero_based) {
    TDoubleStringList target = Numbered(count, width, zero_based ? 0 : 1);
    TWorkbook book;
    book.ReadFromFile(xls);
    ImportSheet(*book.FirstSheet(), target, zero_based);
    return target;
}

TStringList Untouched(size_t n, size_t width) {
    TStringList row{std::to_string(n)};
    while (row.size() < width) row.push_back("old");
    return row;
}

// ---- LibreOffice fixtures ----

TEST(WorkbookFixtures, EveryFixtureReadsAsItsJsonSays) {
    const std::string folder = test::TestDataDir() + "/workbooks";
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".xls") continue;
        fs::path json_path = entry.path();
        json_path.replace_extension(".json");
        ASSERT_TRUE(fs::exists(json_path)) << json_path;
        ExpectReadAsJsonSays(entry.path().string(), LoadJson(json_path.string()));
        ++count;
    }
    EXPECT_GE(count, 4u);
}

TEST(WorkbookFixtures, ImportRulesHoldOnLibreOfficeSheets) {
    const std::string folder = test::TestDataDir() + "/workbooks/";
    // The extensions view: 1-based, four columns.
    const TDoubleStringList ext = ImportFirstSheet(folder + "lo_extensions.xls", 304, 4, false);
    EXPECT_EQ(ext.Row(0), (TStringList{"1", "101", "Reception", "1"}));
    EXPECT_EQ(ext.Row(1), (TStringList{"2", "102", "Caf\xC3\xA9 M\xC3\xBCller", "2"}));
    EXPECT_EQ(ext.Row(2), Untouched(3, 4));  // one cell short
    EXPECT_EQ(ext.Row(3), Untouched(4, 4));  // one cell too many
    EXPECT_EQ(ext.Row(4), (TStringList{"5", "105", "Formula row", "3"}));
    EXPECT_EQ(ext.Row(5), Untouched(6, 4));  // 6.5
    EXPECT_EQ(ext.Row(6), Untouched(7, 4));  // a date
    EXPECT_EQ(ext.Row(7), (TStringList{"8", "", "Empty extension", "4"}));
    EXPECT_EQ(ext.Row(8), (TStringList{"9", "119", "Nine again, last wins", "9"}));
    EXPECT_EQ(ext.Row(9), (TStringList{"10", "110", "Trailing blank", ""}));
    for (size_t i = 10; i < 304; ++i) EXPECT_EQ(ext.Row(i), Untouched(i + 1, 4));

    // The speed-dial view: 0-based, three columns, "#" as numbers.
    const TDoubleStringList spd = ImportFirstSheet(folder + "lo_speed_dials.xls", 1000, 3, true);
    for (size_t i = 0; i < 1000; ++i) {
        if (i == 999) EXPECT_EQ(spd.Row(i), (TStringList{"999", "Last", std::string(32, '0')}));
        else if (i % 37 == 0) EXPECT_EQ(spd.Row(i), (TStringList{std::to_string(i), "Name " + std::to_string(i), std::to_string(1000 + i)}));
        else EXPECT_EQ(spd.Row(i), Untouched(i, 3));
    }
    // An extensions sheet does not fit the speed-dial view: only its row that
    // is one cell short has the three cells of a speed dial.
    const TDoubleStringList none = ImportFirstSheet(folder + "lo_extensions.xls", 1000, 3, true);
    for (size_t i = 0; i < 1000; ++i)
        EXPECT_EQ(none.Row(i), i == 3 ? (TStringList{"3", "103", "Lab"}) : Untouched(i, 3));
}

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
