// The table base: block list, working copy, validity of fresh tables, and the
// class references of the seven tables.
#include <gtest/gtest.h>

#include <memory>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "support/fake_comm.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/table_registry.h"

namespace pbx {
namespace {

using test::TFakeComm;

const TPbxDataClass* const AllClasses[] = {&TFlexNumber::Class,   &TMainExtParameters::Class, &TSpeedDials::Class,
                                           &TICDgroups::Class,    &TDialStrings::Class,       &TNDSSkeyTable::Class,
                                           &TFlexButtons::Class};

TEST(TablesBase, FreshTablesAreNotValidExceptIcdGroups) {
    TFakeComm comm(4);
    TTableRegistry registry;
    for (const TPbxDataClass* cls : AllClasses) {
        std::unique_ptr<TPbxBaseData> table = cls->Create(comm, &registry);
        SCOPED_TRACE(cls->ClassName);
        EXPECT_EQ(&table->ClassType(), cls);
        EXPECT_EQ(table->IsValid(), cls == &TICDgroups::Class);
        EXPECT_FALSE(table->Editing);
        EXPECT_FALSE(table->IsEdited());
        EXPECT_GE(table->Blocks.size(), 1u);
        for (const ByteString& b : table->Blocks) EXPECT_TRUE(b.empty());
    }
}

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
    EXPECT_EQ(table.Blocks.size(), 1u);
    EXPECT_EQ(table.Blocks[0], "new");
}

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

}  // namespace
}  // namespace pbx
