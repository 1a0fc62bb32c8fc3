// Tables that hold less than their layout: no blocks at all, empty blocks, or
// blocks cut inside a record (a damaged programme file, a read that stopped,
// blocks cleared by a caller). Every getter gives "nothing", every setter
// stores nothing it has no room for, IsValid says no, and nothing throws
// outside the documented refusals of the keys table.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <stdexcept>
#include <string>

#include "flexbuttons/dial_string_slots.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "support/keys_tables.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/record_transfers.h"

namespace pbx {
namespace {

enum class Shape { NoBlocks, EmptyBlocks, CutInARecord };

const char* ShapeName(Shape s) {
    switch (s) {
        case Shape::NoBlocks: return "no blocks";
        case Shape::EmptyBlocks: return "empty blocks";
        case Shape::CutInARecord: return "blocks cut inside the second record";
    }
    return "?";
}

// Brings the table into the shape; `recordSize` per block says where the cut goes.
void Reshape(TPbxBaseData& table, Shape shape, const std::vector<int>& recordSize) {
    switch (shape) {
        case Shape::NoBlocks: table.Blocks.clear(); break;
        case Shape::EmptyBlocks:
            for (ByteString& b : table.Blocks) b.clear();
            break;
        case Shape::CutInARecord:
            for (std::size_t i = 0; i < table.Blocks.size(); ++i) {
                const std::size_t cut = static_cast<std::size_t>(recordSize[i] + recordSize[i] / 2);
                if (table.Blocks[i].size() > cut) table.Blocks[i].resize(cut);
            }
            break;
    }
}

struct Case {
    const char* Table;
    Shape Form;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Table << ", " << ShapeName(c.Form); }

class TablesMissingBlocks : public ::testing::TestWithParam<Case> {
protected:
    // The table's getters and setters over the first records and beyond, outside
    // an edit and inside one.
    // A table is valid only whole; the keys table also takes blocks that end
    // inside a slot (the slots it holds are read, the rest is nothing stored).
    void Exercise(TPbxBaseData& table, const std::function<void()>& calls, bool valid = false) {
        // Inside an edit first: the setters then change only the working copy,
        // which is dropped, and the round outside sees the blocks as shaped.
        for (bool editing : {true, false}) {
            SCOPED_TRACE(editing ? "while editing" : "outside an edit");
            if (editing) table.BeginEdit();
            EXPECT_NO_THROW(calls());
            EXPECT_EQ(table.IsValid(), valid);
            if (editing) table.CancelEdit();
        }
    }
    test::KeysTables T{4};
};

TEST_P(TablesMissingBlocks, GettersGiveNothingAndSettersStoreNothingTheyHaveNoRoomFor) {
    const Case& c = GetParam();
    const std::string table = c.Table;
    if (table == "speed dials") {
        TSpeedDials spd(T.Comm, &T.Registry);
        spd.Blocks[0] = ByteString(TSpeedDials::EntryCount * TSpeedDials::RecSize, '\xFF');
        spd.SetSpeedDial(0, "0123", "First");
        spd.SetSpeedDial(1, "0456", "Second");
        Reshape(spd, c.Form, {TSpeedDials::RecSize});
        Exercise(spd, [&] {
            for (int i : {-1, 0, 1, 2, 999, 1000}) {
                std::string number = "x", name = "x";
                spd.GetSpeedDial(i, number, name);
                if (i == 0 && c.Form == Shape::CutInARecord) {
                    EXPECT_EQ(name, "First");  // the whole first record is still there
                    EXPECT_EQ(number, "0123");
                } else if (i == 1 && c.Form == Shape::CutInARecord) {
                    EXPECT_EQ(name, "Second");  // both texts lie before the cut
                    EXPECT_EQ(number, "0456");
                } else {
                    EXPECT_EQ(number, "") << i;
                    EXPECT_EQ(name, "") << i;
                }
                const std::size_t before = spd.Blocks.empty() ? 0 : spd.GetBlock(0).size();
                spd.SetSpeedDial(i, "999", "New");
                EXPECT_EQ(spd.Blocks.empty() ? 0 : spd.GetBlock(0).size(), before) << "a setter grew the block";
            }
        });
        EXPECT_FALSE(spd.WriteToPBX());
        EXPECT_TRUE(T.Comm.Requests.empty());
    } else if (table == "extensions") {
        Reshape(*T.Ext, c.Form, {80, 16});
        Exercise(*T.Ext, [&] {
            for (int i : {-1, 0, 1, 3, 4}) {
                std::string text = "x";
                int cos = 7;
                EXPECT_EQ(T.Ext->GetExtNumber(*T.Flex, i, text), erNotValid) << i;
                EXPECT_EQ(text, "");
                EXPECT_EQ(T.Ext->GetExtName(i, text), erNotValid);
                EXPECT_EQ(text, "");
                EXPECT_EQ(T.Ext->GetCOS(i, cos), erNotValid);
                EXPECT_EQ(cos, 0);
                EXPECT_EQ(T.Ext->SetExtNumber(*T.Flex, i, "150"), erNotValid);
                EXPECT_EQ(T.Ext->SetExtName(i, "New"), erNotValid);
                EXPECT_EQ(T.Ext->SetCOS(i, 3), erNotValid);
            }
            int index = 0;
            EXPECT_EQ(T.Ext->FindExtension(*T.Flex, "101", index), erNumber);
            EXPECT_EQ(index, -1);
        });
    } else if (table == "numbering plan") {
        Reshape(*T.Flex, c.Form, {8, 8});
        Exercise(*T.Flex, [&] {
            for (int j : {0, 1, 2, 22, 1000}) {
                EXPECT_EQ(T.Flex->LeadingDigits(j), "");
                EXPECT_EQ(T.Flex->AdditionalDigits(j), 0);
                EXPECT_EQ(T.Flex->FeatureNumber(j), "");
            }
            int entry = 5;
            std::string trailing;
            EXPECT_EQ(T.Flex->FindPlan("101"), 0);
            EXPECT_FALSE(T.Flex->SplitNumber("101", entry, trailing));
            EXPECT_EQ(entry, 0);
            // The tables that decode numbers through the plan give nothing either.
            std::string text = "x";
            EXPECT_EQ(T.Ext->GetExtNumber(*T.Flex, 0, text), erNotValid);
            EXPECT_EQ(T.Ndss->GetKeyNumber(1), "");
        });
    } else if (table == "dial strings") {
        T.Dial->SetDialString(0, "123");
        T.Dial->SetDialString(1, "456");
        Reshape(*T.Dial, c.Form, {36});
        Exercise(*T.Dial, [&] {
            for (int i : {-1, 0, 1, 2, 15, 16}) {
                const std::string got = T.Dial->GetDialString(i);
                // A slot cut after its text still reads; it is not held (no whole record).
                const bool cut = c.Form == Shape::CutInARecord;
                EXPECT_EQ(got, cut && i == 0 ? "123" : cut && i == 1 ? "456" : "") << i;
                T.Dial->SetDialString(i, "789");
                T.Dial->ClearDialString(i);
            }
        });
        // No slot to give: the documented refusal, not a step outside the blocks.
        if (c.Form != Shape::CutInARecord) {
            EXPECT_THROW(T.Dial->GetEmptySlot(), std::runtime_error);
            EXPECT_THROW(FreeDialStringSlot(T.Registry), std::runtime_error);
        }
    } else if (table == "NDSS keys") {
        T.SetNdssKey(1, "201");
        Reshape(*T.Ndss, c.Form, {48});
        Exercise(*T.Ndss, [&] {
            // Key 1 is the second record: cut after its number, it still reads.
            const bool kept = c.Form == Shape::CutInARecord;
            for (int k : {-1, 0, 1, 2, 250, 251}) {
                EXPECT_EQ(T.Ndss->IsKeyUsed(k), kept && k == 1) << k;
                EXPECT_EQ(T.Ndss->GetKeyNumber(k), kept && k == 1 ? "7201" : "") << k;
            }
            EXPECT_EQ(T.Ndss->FindKey("7201"), kept ? 1 : -1);
        });
    } else if (table == "ICD groups") {
        TICDgroups groups(T.Comm, &T.Registry);
        groups.GroupCount = 64;
        groups.Blocks[0] = ByteString(64 * TICDgroups::RecSize, '\0');
        Reshape(groups, c.Form, {TICDgroups::RecSize});
        Exercise(groups, [] {});
        EXPECT_FALSE(groups.WriteToPBX());
    } else if (table == "flexible keys") {
        Reshape(*T.Keys, c.Form, {TFlexButtons::SlotSize, TFlexButtons::UpperSlotSize, TFlexButtons::UpperSlotSize});
        Exercise(*T.Keys, [&] {
            EXPECT_EQ(T.Keys->MaxButtons(), c.Form == Shape::CutInARecord ? 84 : 36);
            for (int slot : {0, 1, 3}) {
                EXPECT_EQ(T.Keys->HasKeySlot(slot), c.Form == Shape::CutInARecord && slot == 0) << slot;
                for (int b : {1, 36, 37, 84}) {
                    TFBFbinData rec;
                    rec.BtnLabel = "x";
                    T.Keys->GetButtonInSlot(slot, b, rec);
                    if (!(c.Form == Shape::CutInARecord && slot == 0)) {
                        EXPECT_EQ(rec.BtnLabel, "") << slot << "/" << b;
                        EXPECT_TRUE(rec.Locked) << slot << "/" << b;  // nothing stored: not editable
                    }
                    TFBFbinData none;
                    if (slot == 0 && c.Form == Shape::CutInARecord) continue;
                    const std::vector<ByteString> before = T.Keys->WorkingBlocks();
                    EXPECT_THROW(T.Keys->SetButtonInSlot(slot, b, none), std::runtime_error) << slot << "/" << b;
                    EXPECT_EQ(T.Keys->WorkingBlocks(), before);
                }
            }
            TFBFbinData rec;
            T.Keys->GetButton("101", 1, rec);
            EXPECT_TRUE(DialStringReferences(*T.Keys).empty());
        }, c.Form == Shape::CutInARecord);
    } else {
        FAIL() << "no such table: " << table;
    }
}

const Case kCases[] = {
    {"speed dials", Shape::NoBlocks},      {"speed dials", Shape::EmptyBlocks},      {"speed dials", Shape::CutInARecord},
    {"extensions", Shape::NoBlocks},       {"extensions", Shape::EmptyBlocks},       {"extensions", Shape::CutInARecord},
    {"numbering plan", Shape::NoBlocks},   {"numbering plan", Shape::EmptyBlocks},   {"numbering plan", Shape::CutInARecord},
    {"dial strings", Shape::NoBlocks},     {"dial strings", Shape::EmptyBlocks},     {"dial strings", Shape::CutInARecord},
    {"NDSS keys", Shape::NoBlocks},        {"NDSS keys", Shape::EmptyBlocks},        {"NDSS keys", Shape::CutInARecord},
    {"ICD groups", Shape::NoBlocks},       {"ICD groups", Shape::CutInARecord},
    {"flexible keys", Shape::NoBlocks},    {"flexible keys", Shape::EmptyBlocks},    {"flexible keys", Shape::CutInARecord},
};

INSTANTIATE_TEST_SUITE_P(EveryTable, TablesMissingBlocks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = std::string(info.param.Table) + "_" + ShapeName(info.param.Form);
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A read into a table whose blocks were cleared fills fresh blocks.
TEST(TablesMissingBlocksRead, AReadRestoresTheBlocks) {
    test::TFakeComm comm(2);
    TSpeedDials spd(comm);
    comm.Store[BlockIdOf(TSpeedDials::Address)] = ByteString(TSpeedDials::EntryCount * TSpeedDials::RecSize, '\xFF');
    spd.Blocks.clear();
    EXPECT_TRUE(spd.ReadFromPBX());
    ASSERT_EQ(spd.Blocks.size(), 1u);
    EXPECT_TRUE(spd.IsValid());
}

}  // namespace
}  // namespace pbx
