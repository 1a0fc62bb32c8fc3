// The keys view's row logic without a window: the rows of an extension,
// leaving an extension with an invalid row, the change flag, undo and redo of
// edits and copies, and the "To" list of a copy.
#include <gtest/gtest.h>

#include "flexbuttons/keys_rows.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "support/keys_tables.h"
#include "tables/pbx_data_dial_strings.h"

namespace pbx {
namespace {

// Commas and line ends separate numbers, but a blank is just dropped: "101 105" becomes the one
// number "101105". Empty pieces between separators, as in "101,,105", give no entry.
TEST(KeysToList, BlanksCommasAndLinesSplitTheNumbers) {
    struct Case {
        const char* Text;
        std::vector<std::string> Numbers;
    } cases[] = {{"101, 105", {"101", "105"}},
                 {"101\n105", {"101", "105"}},
                 {"101\r\n105\r\n", {"101", "105"}},
                 {"101,,105", {"101", "105"}},
                 {"101 105", {"101105"}},
                 {" , \n", {}},
                 {"", {}}};
    for (const Case& c : cases) EXPECT_EQ(SplitExtensionList(c.Text), c.Numbers) << c.Text;
}

// The parts are joined with \r. An error alone is shown without counts when the report is empty;
// once rows were counted, the counts follow it, so the user learns what was done before the stop.
TEST(KeysLoadMessage, RefusalsFirstThenTheCountsWithTheFirstTenSkippedRows) {
    TImportReport none;
    TImportReport counted;
    counted.Applied = 3;
    counted.Unchanged = 80;
    TImportReport troubled = counted;
    troubled.Refused = {"101, btn 4, wrong parameters", "Wrong extension number: 999"};
    // Rows 2 to 13 make 12 skipped rows. The message names ten of them, 2 to 11, and ends with ",
    // ..." for the other two.
    for (int r = 2; r < 14; ++r) troubled.Skip("sheet 101 row " + std::to_string(r) + " (Btn '99')");
    const std::string counts = "Loaded \"k.xls\":\r3 rows applied, 80 unchanged, 0 skipped, 0 refused.";
    std::string skipped = "Skipped sheet rows (no key of this PBX): ";
    for (int r = 2; r < 12; ++r) skipped += (r > 2 ? ", " : "") + std::string("sheet 101 row ") + std::to_string(r) + " (Btn '99')";
    // Report is a reference, so the reports must be declared before this array and outlive it.
    struct Case {
        const char* Name;
        const TImportReport& Report;
        std::string Error, Text;
    } cases[] = {
        {"clean load", counted, "", counts},
        {"an empty workbook", none, "", "Loaded \"k.xls\":\r0 rows applied, 0 unchanged, 0 skipped, 0 refused."},
        {"refused and skipped rows", troubled, "",
         "There were errors:\r\r101, btn 4, wrong parameters\rWrong extension number: 999\r\r"
         "Loaded \"k.xls\":\r3 rows applied, 80 unchanged, 12 skipped, 2 refused.\r" + skipped + ", ..."},
        {"stopped before any row", none, "no workbook", "no workbook"},
        {"stopped part-way", counted, "101, btn 9: no free dial string", "101, btn 9: no free dial string\r\r" + counts},
    };
    for (const Case& c : cases) EXPECT_EQ(KeysLoadMessage("k.xls", c.Report, c.Error), c.Text) << c.Name;
}

class KeysRows : public ::testing::Test {
protected:
    test::KeysTables T{4};
    // Key 3 of extension 102 gets a function the view does not know. Keys count from 1 and rows
    // from 0, so it shows up as row 2.
    void SetUp() override { T.PutKey("102", 3, 255, 7, 9); }
    // Returned by value: a caller keeps a snapshot that later edits do not alter.
    std::vector<ByteString> Working() const { return T.Keys->WorkingBlocks(); }
};

// Constructing the rows object already puts both tables into editing, before an extension is
// chosen; until SetExtension there are no rows. A locked key refuses edits in each column by
// returning false, and the refused attempt leaves the change flag clear.
TEST_F(KeysRows, RowsByModelLockedKeysAndTheFirstEditsAsWorkingCopies) {
    TKeysRows rows(T.Registry);
    EXPECT_TRUE(T.Keys->Editing);
    EXPECT_TRUE(T.Dial->Editing);
    EXPECT_EQ(rows.RowCount(), 0);
    rows.SetExtension("102");
    EXPECT_EQ(rows.RowCount(), 84);
    EXPECT_TRUE(rows.Locked(2));
    EXPECT_EQ(rows.Text(2, TKeysRows::colType), "* Unknown function *");
    for (int col = 0; col < TKeysRows::ColumnCount; ++col) EXPECT_FALSE(rows.Editable(2, col));
    EXPECT_FALSE(rows.SetText(2, TKeysRows::colLabel, "x"));
    EXPECT_FALSE(rows.Editable(0, TKeysRows::colNumber));
    EXPECT_TRUE(rows.Editable(0, TKeysRows::colType));
    EXPECT_EQ(rows.Choices(0, TKeysRows::colType).size(), 46u);
    EXPECT_FALSE(rows.DataChanged());

    // A second set of tables built with 1 instead of 4 gives 36 rows where the first gave 84, so
    // the row count follows the tables and is not fixed.
    test::KeysTables small{1};
    TKeysRows fewer(small.Registry);
    fewer.SetExtension("101");
    EXPECT_EQ(fewer.RowCount(), 36);
}

TEST_F(KeysRows, AnInvalidRowBlocksLeavingAndCountsAsChanged) {
    TKeysRows rows(T.Registry);
    rows.SetExtension("101");
    ASSERT_TRUE(rows.SetText(4, TKeysRows::colType, "Call park"));
    // SetText accepts "abc" and returns true. Validity is a separate question, answered by
    // CellValid and AllValid, so a wrong entry stays visible for correction while Leave refuses to
    // go on.
    ASSERT_TRUE(rows.SetText(4, TKeysRows::colParam1, "abc"));
    EXPECT_FALSE(rows.CellValid(4, TKeysRows::colParam1));
    EXPECT_FALSE(rows.AllValid());
    EXPECT_TRUE(rows.DataChanged());
    EXPECT_FALSE(rows.Leave());
    // Undo the parameter and the function: valid again, nothing changed.
    ASSERT_TRUE(rows.Undo());
    // The first undo took back just the parameter, so the function is still there; it needs an
    // undo of its own.
    EXPECT_EQ(rows.Text(4, TKeysRows::colType), "Call park");
    ASSERT_TRUE(rows.Undo());
    EXPECT_TRUE(rows.AllValid());
    EXPECT_TRUE(rows.Leave());
    EXPECT_FALSE(rows.DataChanged());
    // A label: stored at once, cut to its field, undone and redone.
    ASSERT_TRUE(rows.SetText(0, TKeysRows::colLabel, "A label far too long"));
    EXPECT_EQ(rows.Text(0, TKeysRows::colLabel), "A label far too");
    EXPECT_TRUE(rows.DataChanged());
    rows.Undo();
    EXPECT_FALSE(rows.DataChanged());
    rows.Redo();
    EXPECT_EQ(rows.Text(0, TKeysRows::colLabel), "A label far too");
}

TEST_F(KeysRows, CopiesAreOneUndoStepEachAndGiveTheBytesBack) {
    TKeysRows rows(T.Registry);
    rows.SetExtension("101");
    // This label is an unsent edit, yet the copy below carries it over, so copying reads the
    // working copies.
    ASSERT_TRUE(rows.SetText(0, TKeysRows::colLabel, "Source"));
    rows.SetExtension("103");
    // The snapshot already contains the "Source" edit of 101. Undoing the copy must return to this
    // state and not beyond it.
    const std::vector<ByteString> before = Working();
    rows.CopyFrom("101");
    EXPECT_EQ(rows.Text(0, TKeysRows::colLabel), "Source");
    // Compared inside EXPECT_TRUE, so a failure prints the condition and not the blocks' bytes.
    EXPECT_TRUE(Working() != before);
    EXPECT_EQ(rows.Edits().UndoName(), "copy keys from 101");
    rows.Undo();
    EXPECT_TRUE(Working() == before);
    EXPECT_NE(rows.Text(0, TKeysRows::colLabel), "Source");
    rows.Redo();
    EXPECT_EQ(rows.Text(0, TKeysRows::colLabel), "Source");
    // To a list: unknown numbers stop it, with all of them named.
    try {
        rows.CopyTo("101", {"104", "999", "998"});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // Both unknown numbers are named in the order given, not sorted, and the valid 104 is left
        // out of the message.
        EXPECT_STREQ(e.what(), "Wrong extension(s): 999,998");
    }
    // The source may stand in its own target list without an error. Key 1 of 104, which is row 0,
    // then shows the label.
    rows.CopyTo("101", {"101", "104"});
    EXPECT_EQ(T.Key("104", 1).BtnLabel, "Source");
    EXPECT_THROW(rows.CopyFrom(""), std::runtime_error);
    // Undo of an edit of another extension shows that extension again.
    rows.SetExtension("101");
    ASSERT_TRUE(rows.SetText(1, TKeysRows::colLabel, "Two"));
    // Moves away from the edited extension, so the undo below has to switch back to 101 by itself
    // to show what it changed.
    rows.SetExtension("102");
    rows.Undo();
    EXPECT_EQ(rows.Extension(), "101");
    EXPECT_NE(rows.Text(1, TKeysRows::colLabel), "Two");
}

TEST_F(KeysRows, ClosingDropsTheWorkingCopies) {
    // A copy of the table's own block, which edits must not touch while they live in the working
    // copies.
    const ByteString held = T.Keys->Blocks[0];
    {
        TKeysRows rows(T.Registry);
        rows.SetExtension("101");
        rows.SetText(0, TKeysRows::colLabel, "Gone");
        EXPECT_TRUE(rows.DataChanged());
    }
    // Checked after the inner block: destroying the rows object ends editing, and the unsent label
    // goes with the working copies.
    EXPECT_FALSE(T.Keys->Editing);
    EXPECT_EQ(T.Keys->Blocks[0], held);
}

}  // namespace
}  // namespace pbx
