// What the extensions and speed dial rows store when they are sent: a value
// nobody changed stays byte for byte, a value that cannot be stored exactly is
// refused naming the record, the value and why, and what was stored of the rest.
#include <gtest/gtest.h>

#include <string>

#include "support/fake_comm.h"
#include "support/keys_tables.h"
#include "tables/ansi_codepage.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/frame_MainExtList.h"
#include "views/frame_SpeedDial.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

using test::KeysTables;

// Records 101, 102, (no number), 104; record 3 holds COS 100 (byte 99).
class ExtensionRows : public ::testing::Test {
protected:
    KeysTables T{4, {"101", "102", "103", "104"}};
    TMainExtDSlist Rows;

    void SetUp() override {
        // Names are converted with the process-wide code page, so it is set here rather than
        // inherited from whichever test ran before.
        SetAnsiCodePage("CP1252");
        // Number records are 80 bytes apart in block 0, so index 2 starts at byte 160; four 0xFF
        // bytes there read as no number.
        T.Ext->Blocks[0].replace(2 * 80, 4, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
        // COS bytes are 16 apart in block 1 and hold the COS less one: byte 99 at offset 48 shows
        // as "100".
        T.Ext->Blocks[1][3 * 16] = static_cast<char>(99);
        // The blocks must be patched before this load, or the rows would show the old values and
        // count as changed.
        Rows.LoadFromTable(*T.Ext, *T.Flex);
    }
    void Set(std::size_t row, std::size_t col, const std::string& text) { Rows.Row(row)[col] = text; }
};

// Record 4's COS of 100 is above the 64 that a typed value may reach. Saving must still pass over
// it, because the range applies to changed cells and not to what the table already holds.
TEST_F(ExtensionRows, UnchangedRowsStoreNothing) {
    ASSERT_EQ(Rows.Row(2)[TMainExtDSlist::colExtension], "");
    ASSERT_EQ(Rows.Row(3)[TMainExtDSlist::colCOS], "100");
    const std::vector<ByteString> before = T.Ext->Blocks;
    TImportReport report = Rows.SaveToTable(*T.Ext, *T.Flex);
    EXPECT_EQ(T.Ext->Blocks, before);
    EXPECT_TRUE(report.Refused.empty()) << report.Refused.front();
    EXPECT_EQ(report.Unchanged, 4);
    EXPECT_EQ(report.Applied, 0);
    // An emptied number cell never touches a stored number.
    Set(0, TMainExtDSlist::colExtension, "");
    report = Rows.SaveToTable(*T.Ext, *T.Flex);
    EXPECT_EQ(T.Ext->Blocks, before);
    EXPECT_EQ(report.Unchanged, 4);
}

// One cell of record 1 is changed per case. "65541" would turn into an acceptable 5 if it were cut
// to 16 bits (65541 - 65536), so the range has to be checked on the whole number. "15" fails where
// "150" passes, since the numbering plan also fixes the length.
TEST_F(ExtensionRows, WhatACellSaysIsStoredOrRefused) {
    using C = TMainExtDSlist;
    struct Case {
        std::size_t Col;
        const char* Text;
        const char* Line;  // "" when stored
    } cases[] = {
        {C::colExtension, "150", ""},
        {C::colExtension, "1 5", "the number '1 5' was refused (it is not digits only); the name and the COS were unchanged"},
        {C::colExtension, "10 ", "the number '10 ' was refused (it is not digits only)"},
        {C::colExtension, "1\t5", "the number '1\t5' was refused (it is not digits only)"},
        {C::colExtension, "1A5", "the number '1A5' was refused (it is not digits only)"},
        {C::colExtension, "1\xC3\xA9", "the number '1\xC3\xA9' was refused (it is not digits only)"},
        {C::colExtension, "15", "the number '15' was refused (it does not fit the numbering plan"},
        {C::colExtension, "102", "the number '102' was refused (it is also the number of extension record 2)"},
        {C::colCOS, "64", ""},
        {C::colCOS, "65541", "the COS '65541' was refused (it is not a whole number from 1 to 64)"},
        {C::colCOS, "0", "the COS '0' was refused"},
        {C::colCOS, "65", "the COS '65' was refused"},
        {C::colCOS, "-3", "the COS '-3' was refused"},
        {C::colCOS, "5 ", "the COS '5 ' was refused"},
        {C::colName, "Caf\xC3\xA9", ""},
        {C::colName, "\xC5\x81ukasz", "the name '\xC5\x81ukasz' was refused (the code page CP1252 has no character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("cell ") + std::to_string(c.Col) + " '" + c.Text + "'");
        // Fresh tables for each case keep a stored "150" from clashing with a later one. From the
        // fixture, the loop relies on the code page alone.
        KeysTables t{4, {"101", "102", "103", "104"}};
        TMainExtDSlist rows;
        rows.LoadFromTable(*t.Ext, *t.Flex);
        rows.Row(0)[c.Col] = c.Text;
        const std::vector<ByteString> before = t.Ext->Blocks;
        TImportReport report = rows.SaveToTable(*t.Ext, *t.Flex);
        if (*c.Line == '\0') {
            EXPECT_TRUE(report.Refused.empty());
            EXPECT_EQ(report.Applied, 1);
            // Reading back through new rows proves the round trip: the typed UTF-8 went into the
            // table's code page and came out as the same text.
            TMainExtDSlist back;
            back.LoadFromTable(*t.Ext, *t.Flex);
            EXPECT_EQ(back.Row(0)[c.Col], c.Text);
        } else {
            ASSERT_EQ(report.Refused.size(), 1u);
            // rfind with position 0 is a "starts with" test. Row 0 is reported as record 1,
            // because extension records count from 1 in messages.
            EXPECT_EQ(report.Refused[0].rfind("Extension record 1: ", 0), 0u) << report.Refused[0];
            EXPECT_NE(report.Refused[0].find(c.Line), std::string::npos) << report.Refused[0];
            // A row whose single change is refused must leave the blocks byte for byte as they
            // were.
            EXPECT_EQ(t.Ext->Blocks, before);
        }
    }
}

// Cells of a row are judged one by one here: a bad COS does not hold back the good number and name
// beside it.
TEST_F(ExtensionRows, ARefusalSaysWhatWasStoredOfTheRest) {
    Set(1, TMainExtDSlist::colExtension, "150");
    Set(1, TMainExtDSlist::colName, "Anna");
    Set(1, TMainExtDSlist::colCOS, "0");
    TImportReport report = Rows.SaveToTable(*T.Ext, *T.Flex);
    ASSERT_EQ(report.Refused.size(), 1u);
    EXPECT_EQ(report.Refused[0],
              "Extension record 2: the COS '0' was refused (it is not a whole number from 1 to 64); the number and the "
              "name were stored");
    EXPECT_EQ(report.PartlyStored, 1);
    std::string number, name;
    T.Ext->GetExtNumber(*T.Flex, 1, number);
    T.Ext->GetExtName(1, name);
    EXPECT_EQ(number, "150");
    EXPECT_EQ(name, "Anna");
    // The partly stored row counts as refused and not as applied, so the four rows add up as 0 + 3
    // + 1.
    EXPECT_EQ(report.Counts(), "0 rows applied, 3 unchanged, 1 refused, 0 skipped by the sheet rules");
}

// A new number is compared with what the other rows will hold after the save, not just with the
// table. Both rows typed as 160 are refused, since neither has the better claim.
TEST_F(ExtensionRows, NumbersThatWouldCollideAreRefusedAsTheGridRefusesThem) {
    Set(0, TMainExtDSlist::colExtension, "104");  // record 4 keeps 104
    Set(1, TMainExtDSlist::colExtension, "160");
    Set(2, TMainExtDSlist::colExtension, "160");  // the same new number twice
    TImportReport report = Rows.SaveToTable(*T.Ext, *T.Flex);
    ASSERT_EQ(report.Refused.size(), 3u);
    EXPECT_NE(report.Refused[0].find("the number '104' was refused (it is also the number of extension record 4)"),
              std::string::npos);
    // Each of the two equal rows names the other: row 1 points to record 3, and row 2 to record 2.
    EXPECT_NE(report.Refused[1].find("record 3"), std::string::npos) << report.Refused[1];
    EXPECT_NE(report.Refused[2].find("record 2"), std::string::npos) << report.Refused[2];
}

TEST(SpeedDialRows, WhatACellSaysIsStoredOrRefused) {
    SetAnsiCodePage("CP1252");
    using C = TSpeedDialDSlist;
    // Stored separates refusal from emptiness: nullptr means the text is refused, while "" is a
    // valid result, an erased number.
    struct Case {
        std::size_t Col;
        const char* Text;
        const char* Stored;  // the field's bytes, or nullptr when refused
        const char* Line;
    } cases[] = {
        {C::colDial, "0123456789*#TPF[]", "0123456789*#TPF[]", ""},
        {C::colDial, "", "", ""},
        {C::colDial, "12a", nullptr, "Speed dial 5: the number '12a' was refused ('a': the PBX dials digits, * and #"},
        {C::colDial, "+41 44", nullptr,
         "the number '+41 44' was refused ('+': the PBX dials digits, * and #; write the international prefix)"},
        {C::colDial, "1 2", nullptr, "the number '1 2' was refused"},
        {C::colDial, "\xC5\x81", nullptr, "the number '\xC5\x81' was refused (the code page CP1252 has no"},
        {C::colName, "Taxi \xE2\x82\xAC", "Taxi \x80", ""},
        {C::colName, "\xE6\x97\xA5", nullptr, "Speed dial 5: the name '\xE6\x97\xA5' was refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        test::TFakeComm comm;
        TSpeedDials dials(comm);
        dials.Blocks[0] = ByteString(1000 * 68, '\xFF');
        // Each entry starts with the same number and name, so the cell typed below is a real
        // change, even when it is empty, and the other 999 rows count as unchanged.
        for (int i = 0; i < 1000; ++i) dials.SetSpeedDial(i, "100", "Old");
        TSpeedDialDSlist rows;
        rows.LoadFromTable(dials);
        // Speed dials are named by their index from 0, so row 5 is "Speed dial 5" in the messages,
        // unlike extension records.
        rows.Row(5)[c.Col] = c.Text;
        const ByteString before = dials.Blocks[0];
        TImportReport report = rows.SaveToTable(dials);
        std::string number, name;
        dials.GetSpeedDial(5, number, name);
        if (c.Stored) {
            EXPECT_TRUE(report.Refused.empty());
            // The comparison is with the stored code page bytes, not UTF-8: the three bytes of the
            // euro sign become the single byte 0x80 in CP1252.
            EXPECT_EQ(c.Col == C::colDial ? number : name, c.Stored);
            EXPECT_EQ(report.Applied, 1);
            EXPECT_EQ(report.Unchanged, 999);
        } else {
            ASSERT_EQ(report.Refused.size(), 1u);
            EXPECT_NE(report.Refused[0].find(c.Line), std::string::npos) << report.Refused[0];
            EXPECT_EQ(dials.Blocks[0], before);
        }
    }
}

TEST(SheetRules, SkippedRowsAreCountedAndFormulasWithoutAResultRefused) {
    TWorksheet sheet("Speed dials");
    WriteHeaderRow(sheet, "#,Name,Number", 0);
    // A null number leaves the third cell unwritten, which makes the row a cell short; an empty
    // string still writes a cell.
    auto row = [&](uint32_t r, const char* n, const char* name, const char* number) {
        sheet.WriteText(r, 0, n);
        sheet.WriteText(r, 1, name);
        if (number) sheet.WriteText(r, 2, number);
    };
    row(1, "0", "A", "100");
    row(2, "1000", "B", "200");  // no such row
    row(3, "x", "C", "300");     // no number
    row(4, "3", "D", nullptr);   // a cell short
    row(5, "4", "E", "");
    // The cell's text is empty, and taking it at face value would erase the number in row 4. The
    // formula mark is what gets it refused instead.
    sheet.GetCell(5, 2).IsFormula = true;  // as a writer that computes nothing stores it
    row(6, "5", "F", "500");
    TSpeedDialDSlist rows;
    // Ten rows, 0 to 9, with a known old number: "1000" and "x" match none of them, and a value
    // that was left alone still reads "999".
    for (int i = 0; i < 10; ++i) rows.Add({std::to_string(i), "old", "999"});
    TImportReport report;
    rows.ImportFrom(sheet, &report);
    EXPECT_EQ(rows.Row(0)[2], "100");
    EXPECT_EQ(rows.Row(4)[2], "999");  // not erased
    EXPECT_EQ(rows.Row(5)[2], "500");
    // The three are "1000", "x" and the short row. The formula row is counted under Refused
    // instead, because its data was meant for an existing row.
    EXPECT_EQ(report.Skipped, 3);
    ASSERT_EQ(report.SkippedNamed.size(), 3u);
    // Messages count sheet rows from 1, so the row written at index 2 is named 3. In the same way,
    // column 2 of row 5 is cell C6 below.
    EXPECT_EQ(report.SkippedNamed[0], "sheet row 3: the \"#\" cell '1000' names no row");
    EXPECT_EQ(report.SkippedNamed[2], "sheet row 5: 2 cells where 3 are expected");
    ASSERT_EQ(report.Refused.size(), 1u);
    EXPECT_EQ(report.Refused[0].rfind("Speed dial 4: cell C6 holds a formula without a stored result", 0), 0u)
        << report.Refused[0];
}

}  // namespace
}  // namespace pbx
