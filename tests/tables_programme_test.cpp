// The generated PBX programme: deterministic, and consistent enough that the
// PC's tables read it and decode every key through the other tables.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/Read_all.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "simulator/programme_generator.h"
#include "support/fake_comm.h"
#include "tables/ansi_codepage.h"
#include "tables/extension_list.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "views/progress_tracker.h"

namespace pbx {
namespace {

using test::TFakeComm;

// Generates PBX programmes from a model and a seed and checks that their parts agree with each
// other. The first two tests look at the generator alone: repeatable bytes, the number of blocks,
// and extension numbers and counts. The third runs for models 0 to 6. It puts the generated blocks
// in a fake PBX, lets TRAlist read them into tables reached through the registry, and then follows
// the fields of each key into the dial strings, the NDSS keys and the numbering plan.
TEST(Programme, SameSeedSameBytesOtherSeedOtherBytes) {
    for (int model : {1, 6}) {
        auto a = MakeProgrammeBlocks(model, 11), b = MakeProgrammeBlocks(model, 11), c = MakeProgrammeBlocks(model, 12);
        EXPECT_TRUE(a == b) << model;
        EXPECT_FALSE(a == c) << model;
        EXPECT_EQ(a.size(), model >= 4 ? 11u : 9u) << model;
    }
}

TEST(Programme, NumberPlanOfTheExtensions) {
    EXPECT_EQ(GeneratedExtensionNumber(0), "100");
    EXPECT_EQ(GeneratedExtensionNumber(499), "599");
    EXPECT_EQ(GeneratedExtensionNumber(500), "7000");
    // Indexes 0 to 499 give three digits counted from 100, and index 500 starts again at 7000, so
    // 1351 gives 7000 + 851. It is also the last index of model 3, which has 1352 extensions.
    EXPECT_EQ(GeneratedExtensionNumber(1351), "7851");
    EXPECT_EQ(GeneratedExtensionCount(0), 304);
    EXPECT_EQ(GeneratedExtensionCount(3), 1352);
    EXPECT_EQ(GeneratedExtensionCount(6), 234);
}

class ProgrammeByModel : public ::testing::TestWithParam<int> {};

TEST_P(ProgrammeByModel, EveryKeyDecodesThroughTheOtherTables) {
    const int model = GetParam();
    TFakeComm comm(model);
    comm.Store = MakeProgrammeBlocks(model, 3);
    TTableRegistry reg;
    TRAlist list(comm, reg);
    TProgressTracker progress(&comm, nullptr);
    // The registry's table pointers are dereferenced from here on, so a failed read has to end the
    // test.
    ASSERT_TRUE(list.ReadAll(progress));

    const TFlexNumber& flex = *reg.FlexNumber;
    EXPECT_EQ(flex.LeadingDigits(22), "6");
    EXPECT_EQ(flex.FeatureNumber(3), "*7");

    // Every extension with a key slot has its number; the others have none.
    TDoubleStringList rows;
    SetAnsiCodePage("CP1252");
    FillExtensionList(*reg.ExtParameters, flex, rows);
    const int keyed = TFlexButtons::FlexBtnExtCounts[model];
    ASSERT_EQ(static_cast<int>(rows.Count()), keyed);
    // Comparing every 97th row is enough to notice rows that are shifted or out of order, since
    // row i must hold extension i.
    for (int i = 0; i < keyed; i += 97) EXPECT_EQ(rows.Row(static_cast<size_t>(i))[0], GeneratedExtensionNumber(i));
    bool nonAscii = false;
    // The cast is needed because plain char may be signed; a byte of 0x80 or more would then be
    // negative and never pass the comparison.
    for (size_t r = 0; r < rows.Count(); ++r)
        for (char ch : rows.Row(r)[1]) nonAscii = nonAscii || static_cast<unsigned char>(ch) >= 0x80;
    EXPECT_TRUE(nonAscii);

    // Every key of every slot, by slot; a sample also by number (finding an
    // extension by number walks the table).
    std::set<int> codes;
    int oneTouch = 0, ndss = 0, sdn = 0, labels = 0;
    const TFlexButtons& keys = *reg.FlexButtons;
    for (int i = 0; i < keyed; ++i) {
        const std::string ext = GeneratedExtensionNumber(i);
        for (int b = 1; b <= keys.MaxButtons(); ++b) {
            TFBFbinData rec(b);
            ASSERT_NO_THROW(keys.GetButtonInSlot(i, b, rec)) << ext << " key " << b;
            // The first, middle and last slots are also read by extension number, which must lead
            // to the same key as the slot index.
            if (i == 0 || i == keyed / 2 || i == keyed - 1) {
                TFBFbinData byNumber(b);
                keys.GetButton(ext, b, byNumber);
                EXPECT_EQ(byNumber.FuncCode, rec.FuncCode);
                EXPECT_EQ(byNumber.Ext1, rec.Ext1);
                EXPECT_EQ(byNumber.Ext2, rec.Ext2);
            }
            codes.insert(rec.FuncCode);
            // For these two codes ParamW is a dial string slot, and an empty text would mean that
            // the key points at a slot with nothing in it.
            if (rec.FuncCode == 16 || rec.FuncCode == 80) {
                ++oneTouch;
                EXPECT_FALSE(reg.DialStrings->GetDialString(rec.ParamW).empty()) << ext << " key " << b;
            }
            if (rec.FuncCode == 21) {
                ++ndss;
                // GetKeyNumber answers empty for a key not in use, so a text here shows that
                // ParamB names a used NDSS key.
                EXPECT_FALSE(reg.NDSSkeyTable->GetKeyNumber(rec.ParamB).empty());
            }
            if (rec.FuncCode == 8) {
                ++sdn;
                // FindPlan returns 0 when no entry fits, so a result above 0 means the number can
                // be dialled under the plan.
                EXPECT_GT(flex.FindPlan(rec.Ext2), 0) << rec.Ext2;
            }
            if (!rec.Ext1.empty()) {
                EXPECT_GT(flex.FindPlan(rec.Ext1), 0) << rec.Ext1;
            }
            if (!rec.BtnLabel.empty()) ++labels;
        }
    }
    // The checks inside the loop run only for keys with certain codes. These codes and the
    // counters below make sure such keys were met, so the loop cannot pass by skipping them.
    for (int code : {0, 5, 3, 4, 17, 16, 2, 128, 50, 145, 144, 21, 8, 255, 200}) EXPECT_TRUE(codes.count(code)) << code;
    EXPECT_GE(codes.size(), 40u);
    EXPECT_GT(oneTouch, 0);
    EXPECT_GT(ndss, 0);
    EXPECT_GT(sdn, 0);
    // Labels must appear from model 4 on and must be absent below it; the equality tests both
    // directions.
    EXPECT_EQ(labels > 0, model >= 4);

    // Speed dials: partly filled.
    int filled = 0;
    for (int i = 0; i < 1000; ++i) {
        std::string number, name;
        reg.SpeedDials->GetSpeedDial(i, number, name);
        filled += !number.empty();
    }
    EXPECT_GT(filled, 300);
    EXPECT_LT(filled, 700);
}

INSTANTIATE_TEST_SUITE_P(Models, ProgrammeByModel, ::testing::Range(0, 7));

}  // namespace
}  // namespace pbx
