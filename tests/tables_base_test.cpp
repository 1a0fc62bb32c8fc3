// The table base: block list, working copy, validity of fresh tables, the
// class references of the seven tables, and the PBX's image of a block.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "support/fake_comm.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/pbx_image.h"
#include "tables/record_transfers.h"
#include "tables/table_registry.h"

namespace pbx {
namespace {

using test::TFakeComm;

// Pointers to the class objects themselves, so a test can create a table of each kind through
// Create and compare the pointer that ClassType gives back.
const TPbxDataClass* const AllClasses[] = {&TFlexNumber::Class,   &TMainExtParameters::Class, &TSpeedDials::Class,
                                           &TICDgroups::Class,    &TDialStrings::Class,       &TNDSSkeyTable::Class,
                                           &TFlexButtons::Class};

// Emptiness is not the same as invalidity: a fresh table has at least one block and each is empty,
// yet the ICD group table already counts as valid in that state.
TEST(TablesBase, FreshTablesAreNotValidExceptIcdGroups) {
    TFakeComm comm(4);
    TTableRegistry registry;
    for (const TPbxDataClass* cls : AllClasses) {
        std::unique_ptr<TPbxBaseData> table = cls->Create(comm, &registry);
        SCOPED_TRACE(cls->ClassName);
        EXPECT_EQ(&table->ClassType(), cls);
        // The right side is true for one class of the seven, so this single line checks both the
        // exception and the rule.
        EXPECT_EQ(table->IsValid(), cls == &TICDgroups::Class);
        EXPECT_FALSE(table->Editing);
        EXPECT_FALSE(table->IsEdited());
        EXPECT_GE(table->Blocks.size(), 1u);
        for (const ByteString& b : table->Blocks) EXPECT_TRUE(b.empty());
    }
}

// EnsureBlockCount only grows the list. From 1 block it goes to 3, and the later call with 1 keeps
// all 3, so index 3 is the first one past the end.
TEST(TablesBase, BlockCountsOfTheTables) {
    TFakeComm comm;
    EXPECT_EQ(TFlexNumber(comm).Blocks.size(), 2u);
    EXPECT_EQ(TMainExtParameters(comm).Blocks.size(), 2u);
    EXPECT_EQ(TSpeedDials(comm).Blocks.size(), 1u);
    EXPECT_EQ(TFlexButtons(comm).Blocks.size(), 3u);
    TSpeedDials table(comm);
    table.EnsureBlockCount(3);
    table.EnsureBlockCount(1);
    EXPECT_EQ(table.Blocks.size(), 3u);
    EXPECT_THROW(table.GetBlock(3), std::out_of_range);
    EXPECT_THROW(table.SetBlock(-1, "x"), std::out_of_range);
}

// Follows one table through a cancelled and a committed edit. While an edit is in force SetBlock
// and GetBlock work on the copy and Blocks keeps the old bytes; outside an edit GetBlock reads
// Blocks.
TEST(TablesBase, WorkingCopyCommitAndCancel) {
    TFakeComm comm;
    TSpeedDials table(comm);
    table.Blocks[0] = "old";
    table.BeginEdit();
    EXPECT_TRUE(table.Editing);
    EXPECT_FALSE(table.IsEdited());
    table.SetBlock(0, "new");
    EXPECT_EQ(table.Blocks[0], "old");
    EXPECT_EQ(table.GetBlock(0), "new");
    EXPECT_TRUE(table.IsEdited());
    table.CancelEdit();
    EXPECT_FALSE(table.Editing);
    EXPECT_EQ(table.GetBlock(0), "old");
    EXPECT_FALSE(table.IsEdited());

    table.BeginEdit();
    table.SetBlock(0, "first");
    table.BeginEdit();  // starts again from Blocks
    EXPECT_EQ(table.GetBlock(0), "old");
    table.SetBlock(0, "new");
    table.CommitEdit();
    EXPECT_FALSE(table.Editing);
    EXPECT_EQ(table.Blocks[0], "new");
    EXPECT_TRUE(table.EditCopy.empty());
    // A second commit, with no working copy in force, keeps Blocks.
    table.CommitEdit();
    // A commit that took the empty EditCopy as the new content would leave no blocks here.
    EXPECT_EQ(table.Blocks.size(), 1u);
    EXPECT_EQ(table.Blocks[0], "new");
}

// The working copy is made block by block: EditCopy holds an optional for each block, filled at
// the first change. Unfilled entries fall through to Blocks, both for reading and at the commit.
TEST(TablesBase, EditingCopiesOnlyTheBlocksThatChange) {
    TFakeComm comm(5);
    TFlexButtons table(comm);
    table.Blocks = {"aaaa", "bbbb", "cccc"};
    table.BeginEdit();
    // Nothing is copied until a change: the view reads the table's own blocks.
    EXPECT_EQ(&table.GetBlock(1), &table.Blocks[1]);
    EXPECT_FALSE(table.IsEdited());
    table.BlockToChange(1)[0] = 'X';
    EXPECT_EQ(table.Blocks[1], "bbbb");
    EXPECT_EQ(table.GetBlock(1), "Xbbb");
    EXPECT_FALSE(table.EditCopy[0].has_value());
    EXPECT_FALSE(table.EditCopy[2].has_value());
    EXPECT_EQ((table.WorkingBlocks()), (std::vector<ByteString>{"aaaa", "Xbbb", "cccc"}));
    EXPECT_TRUE(table.IsEdited());
    // IsEdited compares bytes, so a block that has been copied but equals the original again does
    // not count as an edit.
    table.BlockToChange(1)[0] = 'b';  // typed back: nothing differs
    EXPECT_FALSE(table.IsEdited());
    table.BlockToChange(1)[3] = 'Y';
    // A block the view never changed is not written back over at the commit.
    table.Blocks[2] = "zzzz";
    table.CommitEdit();
    // Block 1 went from Xbbb back to bbbb and then to bbbY. Block 2 keeps zzzz because its
    // EditCopy entry was never filled.
    EXPECT_EQ(table.Blocks, (std::vector<ByteString>{"aaaa", "bbbY", "zzzz"}));
}

// BeginEdit copies nothing, so a read in the middle of an edit has to keep the old bytes for the
// working copy before it replaces Blocks. Otherwise the user's view would change under the edit.
TEST(TablesBase, ReadDuringEditChangesBlocksNotTheWorkingCopy) {
    TFakeComm comm(2);
    ByteString image(68000, '\0');
    comm.Store[Bytes({0x42, 0x01, 0x04, 0x00})] = image;
    TSpeedDials table(comm);
    table.Blocks[0] = "before";
    table.BeginEdit();
    ASSERT_TRUE(table.ReadFromPBX());
    EXPECT_TRUE(table.Blocks[0] == image);
    EXPECT_EQ(table.GetBlock(0), "before");
    EXPECT_TRUE(table.IsValid());
}

// The PBX's image of a block, one hash per record: which records a write
// sends for the table's bytes now.
TEST(PbxImage, ChangedRecordsAgainstTheImage) {
    // Ten records of four bytes each, so byte r * 4 is the first of record r.
    const ByteString held(10 * 4, 'a');
    struct Case {
        const char* Name;
        std::function<void(ByteString& now, TPbxImage& image)> Change;
        // Each run is the first record and the number of records, so {4, 2} means records 4 and 5.
        std::vector<TRecordRun> Sent;
    };
    const Case cases[] = {
        {"nothing changed", [](ByteString&, TPbxImage&) {}, {}},
        {"one byte of record 3", [](ByteString& now, TPbxImage&) { now[3 * 4 + 2] = 'b'; }, {{3, 1}}},
        {"changed and changed back",
         [](ByteString& now, TPbxImage&) {
             now[5 * 4] = 'b';
             now[5 * 4] = 'a';
         },
         {}},
        {"neighbours form one run and the last record counts",
         [](ByteString& now, TPbxImage&) {
             // Records 4 and 5 touch and join into one run. Byte 39 is the last byte of the block
             // and belongs to record 9, which stands alone.
             now[4 * 4] = now[5 * 4] = now[9 * 4 + 3] = 'b';
         },
         {{4, 2}, {9, 1}}},
        {"a record a failed request left unsure", [](ByteString&, TPbxImage& image) { image.MarkUnsure(7, 1); }, {{7, 1}}},
        {"unsure, then acknowledged as it is now",
         [](ByteString& now, TPbxImage& image) {
             image.MarkUnsure(6, 2);
             now[7 * 4] = 'b';
             // Took renews the hashes of records 6 and 7 from the bytes as they are now and also
             // ends their unsure state, so the changed record 7 need not be sent.
             image.Took(now, 6, 2);
         },
         {}},
        {"acknowledged records take the new bytes, the others keep the old",
         [](ByteString& now, TPbxImage& image) {
             now[1 * 4] = now[2 * 4] = 'b';
             // Only record 1 is acknowledged. Record 2 was changed in the same way but its hash is
             // still the old one, so it remains to be sent.
             image.Took(now, 1, 1);
         },
         {{2, 1}}},
        {"the block changed its size", [](ByteString& now, TPbxImage&) { now += "aaaa"; }, {{0, 11}}},
        {"an image cut into other records",
         [](ByteString& now, TPbxImage& image) { image = TPbxImage::Of(now, 8, false); }, {{0, 10}}},
        {"no image", [](ByteString&, TPbxImage& image) { image = TPbxImage{}; }, {{0, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ByteString now = held;
        TPbxImage image = TPbxImage::Of(held, 4, false);
        c.Change(now, image);
        // When the image does not match the block in size or record length, or is missing, the
        // answer is one run over the whole block: 44 bytes give {0, 11}, 40 bytes give {0, 10}.
        EXPECT_EQ(image.ChangedRuns(now, 4), c.Sent);
    }
}

}  // namespace
}  // namespace pbx
