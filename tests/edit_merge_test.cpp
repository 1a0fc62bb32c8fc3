// Putting unsent edits back on top of what the PBX holds now, against what it
// held when they were made: per record of every table kind (per key inside a
// key slot), for a record only the user changed, only the PBX changed, both
// changed alike, both changed differently (with each choice), and with the
// PBX's old bytes lost to a failed send. Conflicts are named as the views
// name the records. The merge counts as the views count (rows, keys).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flexbuttons/key_changes.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/edit_merge.h"
#include "programme/programme_tables.h"
#include "programme/shown_record.h"
#include "programme/unsent_edits.h"
#include "simulator/programme_generator.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"

namespace pbx {
namespace {

// The seven tables of a generated programme, as a read leaves them (with the
// PBX's image remembered).
struct Programme {
    Programme(int model, uint32_t seed) {
        TProgrammeFile file;
        file.Model = model;
        file.Blocks = MakeProgrammeBlocks(model, seed);
        Tables = std::make_unique<TOfflineProgramme>(std::move(file), "generated");
        for (const TProgrammeTable& t : ProgrammeTables(Tables->Registry(), model)) t.Table->RememberPbxImage(true);
    }
    TTableRegistry& Registry() { return Tables->Registry(); }
    TPbxBaseData& Table(const std::string& name) {
        for (const TProgrammeTable& t : ProgrammeTables(Registry(), Tables->Model()))
            if (t.Name == name) return *t.Table;
        throw std::logic_error("no table " + name);
    }
    std::unique_ptr<TOfflineProgramme> Tables;
};

TPbxIdentity Pbx(int model) { return {model, "127.0.0.1:1", Bytes({1, 2, 3}), "SIM 1.0000"}; }

// Changes one byte of a block (the working copy while editing).
void Touch(TPbxBaseData& table, int block, std::size_t at, char value) { table.BlockToChange(block)[at] = value; }

// Where a test edits: a table block and a byte in it.
struct Spot {
    std::string Table;
    int Block;
    std::size_t Offset;  // a byte that holds no length or flag the views read across records
};

struct KindCase {
    const char* Name;
    int Model;
    Spot At;
    Spot Neighbour;      // another byte of the same record of the PBX's image (the same key slot for keys)
    std::size_t Record;  // the size of that record: At + Record lies in the next one
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.Name; }

class MergeKinds : public ::testing::TestWithParam<KindCase> {
protected:
    // Old: as read when the user edited; Now: as read again after the PBX changed.
    void Prepare(const std::function<void(TPbxBaseData& mine, TPbxBaseData& now)>& change) {
        const KindCase& c = GetParam();
        Old = std::make_unique<Programme>(c.Model, 5);
        Now = std::make_unique<Programme>(c.Model, 5);
        TPbxBaseData& mine = Old->Table(c.At.Table);
        mine.BeginEdit();
        change(mine, Now->Table(c.At.Table));
        Now->Table(c.At.Table).RememberPbxImage(true);
        Edits = CollectUnsentEdits(Old->Registry(), Pbx(c.Model));
    }
    char At(const std::vector<ByteString>& blocks, const Spot& s) { return blocks[static_cast<std::size_t>(s.Block)][s.Offset]; }
    std::vector<ByteString> Merged(TEditMerge& merge) {
        merge.Apply(Now->Registry());
        return Now->Table(GetParam().At.Table).WorkingBlocks();
    }
    std::unique_ptr<Programme> Old, Now;
    TUnsentEdits Edits;
};

TEST_P(MergeKinds, OnlyMineKeepsMine) {
    const Spot& at = GetParam().At;
    Prepare([&](TPbxBaseData& mine, TPbxBaseData&) { Touch(mine, at.Block, at.Offset, '\x01'); });
    ASSERT_EQ(Edits.RecordCount(), 1);
    TEditMerge merge(Edits, Now->Registry());
    EXPECT_TRUE(merge.Conflicts().empty());
    EXPECT_EQ(merge.KeptMine(), 1);
    EXPECT_EQ(merge.Apply(Now->Registry()), std::vector<std::string>{at.Table});
    EXPECT_EQ(At(Now->Table(at.Table).WorkingBlocks(), at), '\x01');
    // What the PBX holds is untouched: the result is a working copy.
    EXPECT_NE(At(Now->Table(at.Table).Blocks, at), '\x01');
}

TEST_P(MergeKinds, OnlyThePbxKeepsThePbxs) {
    const Spot& at = GetParam().At;
    const Spot other{at.Table, at.Block, at.Offset + GetParam().Record};
    Prepare([&](TPbxBaseData& mine, TPbxBaseData& now) {
        Touch(mine, other.Block, other.Offset, '\x01');  // an edit elsewhere, so that there is something to merge
        Touch(now, at.Block, at.Offset, '\x02');
    });
    TEditMerge merge(Edits, Now->Registry());
    EXPECT_TRUE(merge.Conflicts().empty());
    const auto merged = Merged(merge);
    EXPECT_EQ(At(merged, at), '\x02');
    EXPECT_EQ(At(merged, other), '\x01');
}

TEST_P(MergeKinds, BothAlikeIsNoConflict) {
    const Spot& at = GetParam().At;
    Prepare([&](TPbxBaseData& mine, TPbxBaseData& now) {
        Touch(mine, at.Block, at.Offset, '\x03');
        Touch(now, at.Block, at.Offset, '\x03');
    });
    TEditMerge merge(Edits, Now->Registry());
    EXPECT_TRUE(merge.Conflicts().empty());
    EXPECT_TRUE(merge.Apply(Now->Registry()).empty());  // the PBX holds the edit already
}

TEST_P(MergeKinds, BothDifferentIsAConflictDecidedByTheChoice) {
    const Spot& at = GetParam().At;
    for (TMergeChoice choice : {TMergeChoice::Mine, TMergeChoice::Pbx, TMergeChoice::Undecided}) {
        Prepare([&](TPbxBaseData& mine, TPbxBaseData& now) {
            Touch(mine, at.Block, at.Offset, '\x01');
            Touch(now, at.Block, at.Offset, '\x02');
        });
        TEditMerge merge(Edits, Now->Registry());
        ASSERT_EQ(merge.Conflicts().size(), 1u);
        EXPECT_EQ(merge.Conflicts()[0].Table, at.Table);
        EXPECT_FALSE(merge.Conflicts()[0].What.empty());
        EXPECT_NE(merge.Conflicts()[0].Mine, merge.Conflicts()[0].Pbx);
        EXPECT_FALSE(merge.AllChosen());
        merge.ChooseAll(choice);
        EXPECT_EQ(merge.AllChosen(), choice != TMergeChoice::Undecided);
        // Undecided takes the PBX's value: nothing unasked goes to the PBX.
        EXPECT_EQ(At(Merged(merge), at), choice == TMergeChoice::Mine ? '\x01' : '\x02');
    }
}

TEST_P(MergeKinds, BothInOneRecordMergeOnlyPerKey) {
    const KindCase& c = GetParam();
    if (c.Neighbour.Offset == c.At.Offset) GTEST_SKIP() << "no second byte in the record";
    Prepare([&](TPbxBaseData& mine, TPbxBaseData& now) {
        Touch(mine, c.At.Block, c.At.Offset, '\x01');
        Touch(now, c.Neighbour.Block, c.Neighbour.Offset, '\x02');
    });
    TEditMerge merge(Edits, Now->Registry());
    if (MergeGrain(c.At.Table, c.At.Block) == 0) {
        // A record is decided whole: the user's and the PBX's change of it are one conflict.
        ASSERT_EQ(merge.Conflicts().size(), 1u);
        merge.ChooseAll(TMergeChoice::Mine);
        const auto merged = Merged(merge);
        EXPECT_EQ(At(merged, c.At), '\x01');
        EXPECT_NE(At(merged, c.Neighbour), '\x02');
        return;
    }
    // Two keys of one extension: each side keeps its own.
    EXPECT_TRUE(merge.Conflicts().empty());
    const auto merged = Merged(merge);
    EXPECT_EQ(At(merged, c.At), '\x01');
    EXPECT_EQ(At(merged, c.Neighbour), '\x02');
}

TEST_P(MergeKinds, AfterAFailedSendTheOldBytesAreGoneAndDifferencesAreConflicts) {
    const KindCase& c = GetParam();
    if (c.Neighbour.Offset == c.At.Offset) GTEST_SKIP() << "one merge record";
    Prepare([&](TPbxBaseData& mine, TPbxBaseData& now) {
        Touch(mine, c.At.Block, c.At.Offset, '\x01');
        // The send put the edit into Blocks, and its request failed: the PBX's
        // image keeps only the old hash.
        mine.CommitEdit();
        mine.PbxImage[static_cast<std::size_t>(c.At.Block)].MarkUnsure(0, 1 << 20);
        Touch(now, c.Neighbour.Block, c.Neighbour.Offset, '\x02');
    });
    ASSERT_EQ(Edits.RecordCount(), 1);
    EXPECT_TRUE(Edits.Tables[0].Blocks[0].Records[0].Base.empty());
    TEditMerge merge(Edits, Now->Registry());
    // Which side changed which part cannot be known: every part that differs is asked.
    EXPECT_EQ(merge.Conflicts().size(), MergeGrain(c.At.Table, c.At.Block) == 0 ? 1u : 2u);
}

// Offsets: a name character of an extension record (byte 10 of 80), a name
// character of a speed dial (byte 5 of 68), the byte parameter of a key
// (byte 1 of a 16-byte key record), a label character, a dial string
// character, the trailing bytes of a numbering record.
INSTANTIATE_TEST_SUITE_P(
    Tables, MergeKinds,
    ::testing::Values(
        KindCase{"extension_name_model1", 1, {"Extensions", 0, 3 * 80 + 10}, {"Extensions", 0, 3 * 80 + 11}, 80},
        KindCase{"extension_cos_model5", 5, {"Extensions", 1, 7 * 16 + 1}, {"Extensions", 1, 7 * 16 + 1}, 16},
        KindCase{"speed_dial_model1", 1, {"Speed dials", 0, 12 * 68 + 5}, {"Speed dials", 0, 12 * 68 + 6}, 68},
        KindCase{"key_model1", 1, {"Flex buttons", 0, 2 * 576 + 2 * 16 + 1}, {"Flex buttons", 0, 2 * 576 + 5 * 16 + 1}, 576},
        KindCase{"upper_key_model5", 5, {"Flex buttons", 1, 4 * 768 + 1}, {"Flex buttons", 1, 4 * 768 + 16 + 1}, 768},
        KindCase{"label_model5", 5, {"Flex buttons", 2, 4 * 768 + 3}, {"Flex buttons", 2, 4 * 768 + 32 + 3}, 768},
        KindCase{"dial_string_model5", 5, {"Dial strings", 0, 9 * 36 + 2}, {"Dial strings", 0, 9 * 36 + 3}, 36},
        KindCase{"numbering_model1", 1, {"Flex numbering", 0, 5 * 8 + 6}, {"Flex numbering", 0, 5 * 8 + 7}, 8},
        KindCase{"ndss_model5", 5, {"NDSS key table", 0, 3 * 48 + 9}, {"NDSS key table", 0, 3 * 48 + 10}, 48},
        KindCase{"icd_group_model1", 1, {"ICD groups", 0, 2 * 52 + 9}, {"ICD groups", 0, 2 * 52 + 9}, 52}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.Name); });

// Conflicts in the user's terms, through the tables' own setters.
TEST(MergeConflicts, AreNamedAsTheViewsNameTheRecords) {
    Programme old(1, 5), now(1, 5);
    TMainExtParameters& mineExt = *old.Registry().ExtParameters;
    TMainExtParameters& pbxExt = *now.Registry().ExtParameters;
    std::string number;
    ASSERT_EQ(mineExt.GetExtNumber(*old.Registry().FlexNumber, 4, number), erDone);
    mineExt.BeginEdit();
    mineExt.SetExtName(4, "Mine");
    pbxExt.SetExtName(4, "Theirs");
    TSpeedDials& mineDials = *old.Registry().SpeedDials;
    mineDials.BeginEdit();
    mineDials.SetSpeedDial(12, "0301234", "Mine");
    now.Registry().SpeedDials->SetSpeedDial(12, "0309999", "Mine");
    for (TPbxBaseData* t : std::vector<TPbxBaseData*>{&pbxExt, now.Registry().SpeedDials}) t->RememberPbxImage(true);

    TEditMerge merge(CollectUnsentEdits(old.Registry(), Pbx(1)), now.Registry());
    ASSERT_EQ(merge.Conflicts().size(), 2u);
    const TMergeConflict& ext = merge.Conflicts()[0];
    EXPECT_EQ(ext.Table, "Extensions");
    EXPECT_EQ(ext.What, "extension " + number);
    EXPECT_EQ(ext.Field, "name");
    EXPECT_EQ(ext.Mine, "\"Mine\"");
    EXPECT_EQ(ext.Pbx, "\"Theirs\"");
    const TMergeConflict& dial = merge.Conflicts()[1];
    EXPECT_EQ(dial.What, "speed dial 12");
    EXPECT_EQ(dial.Field, "number");
    EXPECT_EQ(dial.Mine, "0301234");
    EXPECT_EQ(dial.Pbx, "0309999");
}

TEST(MergeIdentity, AnotherPbxIsToldByItsTypeReplyOrFirmware) {
    const TPbxIdentity first = Pbx(5);
    TPbxIdentity same = first;
    same.Place = "10.0.0.9:35300";  // reached another way: still the same PBX
    EXPECT_TRUE(same.SamePbx(first));
    TPbxIdentity type = first;
    type.PbxTypeReply = Bytes({9, 9});
    EXPECT_EQ(type.DifferenceFrom(first), "its PBX type reply differs");
    TPbxIdentity firmware = first;
    firmware.FirmwareText = "SIM 2.0000";
    EXPECT_EQ(firmware.DifferenceFrom(first), "its firmware is \"SIM 2.0000\" where it was \"SIM 1.0000\"");
}

TEST(MergeRefusal, ABlockThatChangedSizeIsNotMergedAndSaysSo) {
    Programme old(5, 5), now(5, 5);
    TPbxBaseData& mine = *old.Registry().DialStrings;
    mine.BeginEdit();
    Touch(mine, 0, 40, '\x01');
    TPbxBaseData& pbx = *now.Registry().DialStrings;
    pbx.Blocks[0].resize(pbx.Blocks[0].size() / 2);
    pbx.RememberPbxImage(true);
    TEditMerge merge(CollectUnsentEdits(old.Registry(), Pbx(5)), now.Registry());
    ASSERT_EQ(merge.Refused().size(), 1u);
    EXPECT_NE(merge.Refused()[0].find("Dial strings: the PBX's block"), std::string::npos) << merge.Refused()[0];
    EXPECT_TRUE(merge.Apply(now.Registry()).empty());
}

// Views that keep edits as rows get their blocks from a scratch edit that
// leaves the table as it was.
TEST(ScratchEdit, GivesTheEditedBlocksAndPutsTheTableBack) {
    Programme p(1, 5);
    TSpeedDials& dials = *p.Registry().SpeedDials;
    dials.BeginEdit();
    dials.SetSpeedDial(1, "111", "kept");
    const auto working = dials.WorkingBlocks();
    const auto blocks = dials.BlocksWith([](TPbxBaseData& t) { static_cast<TSpeedDials&>(t).SetSpeedDial(2, "222", "rows"); });
    EXPECT_TRUE(dials.Editing);
    EXPECT_EQ(dials.WorkingBlocks(), working);
    TSpeedDials check(dials.Comm, nullptr);
    check.Blocks = blocks;
    std::string number, name;
    check.GetSpeedDial(2, number, name);
    EXPECT_EQ(name, "rows");
    check.GetSpeedDial(1, number, name);
    EXPECT_EQ(name, "kept");
    EXPECT_THROW(dials.BlocksWith([](TPbxBaseData&) { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_EQ(dials.WorkingBlocks(), working);
}

// The counts of a merge are those of the views: an extension whose name and
// COS changed is one row (two records of two blocks), three keys of one
// extension are three keys (one 576-byte record). The PBX's change of another
// key of that extension is counted as the PBX's; a record the user did not
// edit is not compared, and the words say so.
struct CountCase {
    const char* Name;
    bool PbxChangedTheSpeedDial;  // to another number: a conflict
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.Name; }

class MergeCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(MergeCounts, AreRowsAndKeysAsTheViewsCountThem) {
    Programme old(5, 5), now(5, 5);
    TMainExtParameters& ext = *old.Registry().ExtParameters;
    ext.BeginEdit();
    ASSERT_EQ(ext.SetExtName(4, "Counted"), erDone);
    int cos = 0;
    ASSERT_EQ(ext.GetCOS(4, cos), erDone);
    ASSERT_EQ(ext.SetCOS(4, static_cast<int16_t>(cos % 64 + 1)), erDone);
    old.Registry().SpeedDials->BeginEdit();
    old.Registry().SpeedDials->SetSpeedDial(12, "0301234", "Counted");
    TPbxBaseData& keys = *old.Registry().FlexButtons;
    keys.BeginEdit();
    for (int b : {3, 5, 6}) keys.BlockToChange(0)[static_cast<std::size_t>(TFlexButtons::RecordOffset(2, b) + 1)] ^= 0x11;
    const TUnsentEdits edits = CollectUnsentEdits(old.Registry(), Pbx(5));
    ASSERT_EQ(edits.RecordCount(), 4);  // two extension records, a speed dial, a key slot

    // Meanwhile on the PBX: key 9 of the same extension, and extension 9's name.
    now.Registry().FlexButtons->Blocks[0][static_cast<std::size_t>(TFlexButtons::RecordOffset(2, 9) + 1)] ^= 0x22;
    now.Registry().ExtParameters->SetExtName(9, "Elsewhere");
    if (GetParam().PbxChangedTheSpeedDial) now.Registry().SpeedDials->SetSpeedDial(12, "0309999", "Counted");
    for (const TProgrammeTable& t : ProgrammeTables(now.Registry(), 5)) t.Table->RememberPbxImage(true);

    TEditMerge merge(edits, now.Registry());
    const TChangeCounts all{{"Extensions", 1, false}, {"Speed dials", 1, false}, {"Flex buttons", 3, true}};
    EXPECT_EQ(merge.AllChanges(), all);
    EXPECT_EQ(merge.PbxChanges(), (TChangeCounts{{"Flex buttons", 1, true}}));
    EXPECT_EQ(merge.TookPbx(), 1);
    if (GetParam().PbxChangedTheSpeedDial) {
        EXPECT_EQ(merge.ConflictChanges(), (TChangeCounts{{"Speed dials", 1, false}}));
        EXPECT_EQ(merge.MineChanges(), (TChangeCounts{{"Extensions", 1, false}, {"Flex buttons", 3, true}}));
        const std::string opening = "While the program was away from the PBX, 1 record of Speed dials you changed was "
                                    "changed on the PBX too.";
        EXPECT_EQ(MergeIntroText(merge).substr(0, opening.size()), opening);
    } else {
        EXPECT_TRUE(merge.ConflictChanges().empty());
        EXPECT_EQ(merge.MineChanges(), all);
        EXPECT_EQ(merge.KeptMine(), 5);
    }
    EXPECT_NE(MergeIntroText(merge).find("keeping the PBX's value: 1 key of Flex buttons.\n"
                                         "What you did not edit is as the PBX holds it now."),
              std::string::npos)
        << MergeIntroText(merge);
    EXPECT_EQ(ChangeCountsText(all), "1 changed record of Extensions, 1 changed record of Speed dials and 3 changed keys of Flex buttons");
    // Counting left the tables as the read left them.
    for (const TProgrammeTable& t : ProgrammeTables(now.Registry(), 5)) EXPECT_FALSE(t.Table->Editing) << t.Name;

    // Put back (the conflict as mine): the keys the keys view counts are those counted.
    merge.ChooseAll(TMergeChoice::Mine);
    merge.Apply(now.Registry());
    EXPECT_EQ(ChangedKeys(now.Registry()).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeCounts,
                         ::testing::Values(CountCase{"only_mine", false}, CountCase{"speed_dial_changed_on_both", true}),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pbx
