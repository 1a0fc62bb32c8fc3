// The workbooks LibreOffice saved (tests/data/workbooks, each with a JSON of
// what its sheets hold) read as LibreOffice shows them, and the import rules
// holding on their sheets. Needs no peer program, so it runs on every system
// (on Windows the compound file comes through the system's own reader).
#include <gtest/gtest.h>

#include <filesystem>

#include "support/paths.h"
#include "support/workbook_expect.h"

namespace pbx {
namespace {

using test::ExpectReadAsJsonSays;
using test::ImportFirstSheet;
using test::LoadJson;
using test::Untouched;
namespace fs = std::filesystem;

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

}  // namespace
}  // namespace pbx
