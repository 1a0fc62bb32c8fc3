// Flexible keys: block offsets of the key records and labels, MaxButtons,
// ExtCount after reads, the record codec with its errors, and the guards for
// extensions and slots the blocks do not hold.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "support/counted_text.h"
#include "support/fake_comm.h"
#include "support/request_checks.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/table_registry.h"

namespace pbx {
namespace {

using test::Counted;
using test::FakeOp;
using test::TFakeComm;

// Turns an exception into its text so that a test can compare the whole message. The text "(no
// error)" lets the same comparison check that nothing was thrown. Exceptions not derived from
// std::exception pass through.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Extensions 101, 102 and 103 in records 0..2; key blocks for two slots only.
class FlexKeys : public ::testing::Test {
protected:
    // Model 4 has all three key blocks. Comm and Registry must be declared before the tables:
    // members are built in this order and destroyed in reverse, and the tables are constructed
    // with both.
    TFakeComm Comm{4};
    TTableRegistry Registry;
    TFlexNumber Flex{Comm, &Registry};
    TMainExtParameters Ext{Comm, &Registry};
    TFlexButtons Keys{Comm, &Registry};

    void SetUp() override {
        ByteString plan;
        for (int j = 1; j <= 64; ++j) {
            // Here j counts from 1, while the stored form counts from 0: lead "6" is plan entry 22
            // and appears in the records as 21.
            plan += Counted(j == 1 ? "1" : j == 22 ? "6" : "", 4);
            plan += static_cast<char>(j == 1 || j == 22 ? 2 : 0);
            plan += ByteString(3, '\0');
        }
        Flex.Blocks[0] = plan;
        Flex.Blocks[1] = ByteString(1024, static_cast<char>(0xFF));
        Ext.ExtCount = 3;
        Ext.Blocks[0] = ByteString(3 * 80, '\0');
        Ext.Blocks[1] = ByteString(3 * 16, '\0');
        // The last digit rises with the record: 101, 102, 103. The extension's record index is
        // also its slot in the key blocks.
        for (int i = 0; i < 3; ++i) Ext.Blocks[0].replace(i * 80, 4, Bytes({0x00, '0', '1' + i, 0}));
        // The key table is given only the registry; through these pointers it reaches the plan and
        // the extensions it needs to turn numbers into slots and records.
        Registry.FlexNumber = &Flex;
        Registry.ExtParameters = &Ext;
        Registry.FlexButtons = &Keys;
        // The layout of a record: function code, ParamB, ParamW in two bytes, two numbers of four
        // bytes each, and four last bytes. Those four get distinct values so that a write touching
        // them would show.
        ByteString empty = Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xA, 0xB, 0xC, 0xD});
        // One slot takes 36 * 16 = 576 bytes in block 0 and 48 * 16 = 768 bytes in each of the
        // other two. Extension 103 has a record but no slot here, which the tests of the guards
        // use.
        for (int k = 0; k < 2 * 36; ++k) Keys.Blocks[0] += empty;
        for (int k = 0; k < 2 * 48; ++k) Keys.Blocks[1] += empty;
        for (int k = 0; k < 2 * 48; ++k) Keys.Blocks[2] += Counted("", 16);
        ASSERT_TRUE(Keys.IsValid());
    }
};

// Keys 1 to 36 lie in block 0 and 37 to 84 in block 1, while labels exist for keys 1 to 48. The
// two ranges overlap without matching: keys 37 to 48 have their record in the upper block and also
// a label.
TEST_F(FlexKeys, RecordAndLabelOffsetsOfEveryKey) {
    // Put a recognisable record for every key of slot 1 where the layout says it lives.
    for (int b = 1; b <= 84; ++b) {
        int block = b <= 36 ? 0 : 1;
        // Slot 1 starts one slot length into the block, and the key number restarts at 37 in block
        // 1. Key 84 lands at 768 + 47 * 16 = 1520, the last record of the slot.
        size_t at = b <= 36 ? 576 + (b - 1) * 16 : 768 + (b - 37) * 16;
        ASSERT_EQ(static_cast<int>(at), TFlexButtons::RecordOffset(1, b));
        // ParamW is stored high byte first, so 0x01 followed by b reads as 256 + b.
        Keys.Blocks[block].replace(at, 4, Bytes({b, 100 + b, 0x01, b}));
        if (b <= 48) {
            ASSERT_EQ(TFlexButtons::LabelOffset(1, b), 768 + (b - 1) * 16);
            Keys.Blocks[2].replace(768 + (b - 1) * 16, 16, Counted("L" + std::to_string(b), 16));
        } else {
            EXPECT_EQ(TFlexButtons::LabelOffset(1, b), -1);
        }
    }
    EXPECT_EQ(TFlexButtons::RecordOffset(1, 40), 768 + 48);
    // For the same key the label offset counts from key 1, (40 - 1) * 16 = 624, but the record
    // offset counts from key 37, (40 - 37) * 16 = 48.
    EXPECT_EQ(TFlexButtons::LabelOffset(1, 40), 768 + 624);
    for (int b = 1; b <= 84; ++b) {
        TFBFbinData rec(99);
        Keys.GetButton("102", b, rec);
        // GetButton does not set BtnNumber; the caller's value stays.
        EXPECT_EQ(rec.BtnNumber, 99);
        EXPECT_EQ(rec.FuncCode, b);
        EXPECT_EQ(rec.ParamB, 100 + b);
        EXPECT_EQ(rec.ParamW, 256 + b);
        EXPECT_EQ(rec.BtnLabel, b <= 48 ? "L" + std::to_string(b) : "");
        EXPECT_FALSE(rec.Locked);
        // Slot 0 is untouched.
        Keys.GetButton("101", b, rec);
        EXPECT_EQ(rec.FuncCode, 0);
        // A key with function code 0 comes back as locked, one with a code does not.
        EXPECT_TRUE(rec.Locked);
    }
}

TEST_F(FlexKeys, SetButtonChangesOnlyItsRecordAndLabel) {
    // The keys at the edges: first and last of block 0, first of block 1, last with a label, first
    // without, and the last key.
    for (int b : {1, 36, 37, 48, 49, 84}) {
        SCOPED_TRACE(b);
        ByteString before[3] = {Keys.Blocks[0], Keys.Blocks[1], Keys.Blocks[2]};
        TFBFbinData rec(b);
        rec.FuncCode = 17;
        rec.Ext1 = "101";
        rec.BtnLabel = "Key";
        Keys.SetButton("102", b, rec);
        int block = b <= 36 ? 0 : 1;
        size_t at = static_cast<size_t>(TFlexButtons::RecordOffset(1, b));
        EXPECT_EQ(Keys.Blocks[block].substr(at, 16),
                  Bytes({17, 0, 0, 0, 0x00, '0', '1', 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xA, 0xB, 0xC, 0xD}));
        // The written record is pasted into the old block and the result compared in full, so a
        // stray change anywhere else in the block fails the test.
        ByteString expected = before[block];
        expected.replace(at, 16, Keys.Blocks[block].substr(at, 16));
        EXPECT_TRUE(Keys.Blocks[block] == expected);
        EXPECT_TRUE(Keys.Blocks[1 - block] == before[1 - block]);
        ByteString labels = before[2];
        if (b <= 48) labels.replace(static_cast<size_t>(TFlexButtons::LabelOffset(1, b)), 16, Counted("Key", 16));
        EXPECT_TRUE(Keys.Blocks[2] == labels);
    }
}

// Both upper blocks are needed for keys above 36; with either one missing the table offers only
// the lower 36, even on a model that has them.
TEST_F(FlexKeys, MaxButtonsFollowsTheUpperBlocks) {
    EXPECT_EQ(Keys.MaxButtons(), 84);
    ByteString upper = Keys.Blocks[1];
    Keys.Blocks[1].clear();
    EXPECT_EQ(Keys.MaxButtons(), 36);
    EXPECT_FALSE(Keys.IsValid());
    Keys.Blocks[1] = upper;
    Keys.Blocks[2].clear();
    EXPECT_EQ(Keys.MaxButtons(), 36);
}

// The model decides, not the blocks: they are still filled here, yet writes to key 40 and to
// labels are dropped without an error and reads of them give nothing.
TEST_F(FlexKeys, SmallModelsHaveNoUpperKeysNorLabels) {
    for (int model : {0, 1, 2, 3}) {
        Comm.PbxModel = model;
        const ByteString labels = Keys.Blocks[2], upper = Keys.Blocks[1];
        TFBFbinData rec(40);
        rec.FuncCode = 5;
        rec.BtnLabel = "x";
        Keys.SetButton("101", 40, rec);
        Keys.SetButton("101", 3, rec);
        EXPECT_TRUE(Keys.Blocks[1] == upper);
        EXPECT_TRUE(Keys.Blocks[2] == labels);
        // A code other than 0 is set first, so that the 0 below must come from GetButton.
        rec.FuncCode = 77;
        Keys.GetButton("101", 40, rec);
        EXPECT_EQ(rec.FuncCode, 0);
        EXPECT_TRUE(rec.Locked);
        EXPECT_EQ(rec.BtnNumber, 40);
        Keys.GetButton("101", 3, rec);
        // Key 3 lies in block 0, so its code was stored; only its label was dropped.
        EXPECT_EQ(rec.FuncCode, 5);
        EXPECT_EQ(rec.BtnLabel, "");
    }
}

TEST_F(FlexKeys, LabelsAreCountedTextsOf16ReadWithCap15) {
    TFBFbinData rec(2);
    rec.FuncCode = 48;
    rec.BtnLabel = "ABCDEFGHIJKLMNOPQRST";
    Keys.SetButton("101", 2, rec);
    EXPECT_EQ(Keys.Blocks[2].substr(16, 16), Bytes({15}) + "ABCDEFGHIJKLMNO");  // cut: the length says what is stored
    Keys.GetButton("101", 2, rec);
    EXPECT_EQ(rec.BtnLabel, "ABCDEFGHIJKLMNO");
    // A length byte of 200 on key 3 claims more than the 16-byte field can hold. Reading stops at
    // 15 characters and so stays out of the next label.
    Keys.Blocks[2][32] = static_cast<char>(200);
    Keys.Blocks[2].replace(33, 15, std::string(15, 'z'));
    Keys.GetButton("101", 3, rec);
    EXPECT_EQ(rec.BtnLabel, std::string(15, 'z'));
}

// The function code decides how the second number is stored: code 8 refers to the extension's
// record, code 2 uses the plan form. Reading needs no code for this, since the first byte of the
// number tells the form.
TEST_F(FlexKeys, NumbersInBothFormsAndUntouchedBytes) {
    TFBFbinData rec(1);
    rec.FuncCode = 8;  // SDN: the second number points to the extension record
    rec.ParamB = 4;
    rec.ParamW = 255;
    rec.Ext2 = "102";
    Keys.SetButton("101", 1, rec);
    // ParamW 255 is stored as 00 FF, and 102 is the extension in record 1.
    EXPECT_EQ(Keys.Blocks[0].substr(0, 16),
              Bytes({8, 4, 0, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0x00, 0x00, 0x01, 0xA, 0xB, 0xC, 0xD}));
    TFBFbinData back;
    Keys.GetButton("101", 1, back);
    EXPECT_EQ(back.Ext2, "102");
    EXPECT_EQ(back.Ext1, "");
    EXPECT_EQ(back.ParamW, 255);

    // Another code encodes the second number in the plan form; an ICD group number too.
    rec.FuncCode = 2;
    rec.Ext1 = "664";
    rec.Ext2 = "103";
    Keys.SetButton("101", 1, rec);
    // 664 splits into lead "6" and the digits 64 of the plan entry with index 21, so a number that
    // belongs to no extension record can still be stored in the plan form.
    EXPECT_EQ(Keys.Blocks[0].substr(4, 8), Bytes({0x00, '6', '4', 21, 0x00, '0', '3', 0}));
    // Empty numbers leave their four bytes as they were.
    rec.Ext1.clear();
    rec.Ext2.clear();
    rec.FuncCode = 3;
    rec.ParamW = -1;  // stored as 0xFFFF
    Keys.SetButton("101", 1, rec);
    EXPECT_EQ(Keys.Blocks[0].substr(0, 16),
              Bytes({3, 4, 0xFF, 0xFF, 0x00, '6', '4', 21, 0x00, '0', '3', 0, 0xA, 0xB, 0xC, 0xD}));
    Keys.GetButton("101", 1, back);
    // The old numbers are still there, so an empty number in the record means leave alone and
    // cannot be used to remove a number.
    EXPECT_EQ(back.Ext1, "664");
    EXPECT_EQ(back.Ext2, "103");
    // The word is read back without a sign: -1 went in and 65535 comes out.
    EXPECT_EQ(back.ParamW, 65535);

    // Code -1 writes the record back unchanged.
    ByteString block = Keys.Blocks[0];
    // The position counts bytes from 1, so 1 is the first record of the block and 17 the second.
    // With code -1 the numbers and parameters passed along are ignored.
    Keys.SetFlexFunc(block, 1, -1, "101", "101", 7, 7);
    EXPECT_TRUE(block == Keys.Blocks[0]);
}

TEST_F(FlexKeys, NumbersThatCannotBeEncodedOrDecodedRaiseTheirTexts) {
    ByteString block = Keys.Blocks[0];
    struct Case {
        int Code;
        std::string Ext1, Ext2, Error;
    } cases[] = {
        {17, "99", "", "SetFlexFunc:Ext1=99, shift=17"},
        {8, "", "199", "SetFlexFunc:11-Ext2=199, shift=17"},  // in the plan but no extension
        {5, "", "99", "SetFlexFunc:00-Ext2=99, shift=17"},
        {17, "102", "9", "SetFlexFunc:00-Ext2=9, shift=17"},  // the first number is not stored either
    };
    for (const Case& c : cases) {
        // In the message, 11 stands for the reference form and 00 for the plan form, matching the
        // first byte of the stored number.
        EXPECT_EQ(ErrorOf([&] { Keys.SetFlexFunc(block, 17, c.Code, c.Ext1, c.Ext2, 0, 0); }), c.Error);
        // Both numbers must be encoded before the first byte is written. In the last case 102 is
        // fine and 9 is not, and still nothing may change.
        EXPECT_TRUE(block == Keys.Blocks[0]) << c.Error;
    }
    Keys.Blocks[0].replace(16 + 4, 4, Bytes({0x00, '1', '2', 99}));  // plan entry 100
    TFBFbinData rec;
    EXPECT_EQ(ErrorOf([&] { Keys.GetButton("101", 2, rec); }), "GetFlexFunc:Ext1, shift=17");
    // The first number now starts with 0xFF and counts as no number despite the zeros after it, so
    // decoding gets as far as the second number and fails there.
    Keys.Blocks[0].replace(16 + 4, 8, Bytes({0xFF, 0, 0, 0, 0x11, 0, 0x00, 0x07}));  // record 7 does not exist
    EXPECT_EQ(ErrorOf([&] { Keys.GetButton("101", 2, rec); }), "GetFlexFunc:Ext2, shift=17");
}

// Writing is stricter than reading: a slot the blocks do not hold raises on a write but reads as
// an empty key. An unknown extension or a key outside 1 to 84 raises on a read as well.
TEST_F(FlexKeys, UnknownExtensionsAndSlotsBeyondTheBlocksRaise) {
    TFBFbinData rec;
    rec.FuncCode = 5;
    EXPECT_EQ(ErrorOf([&] { Keys.GetButton("555", 1, rec); }),
              "Flexible keys: extension \"555\" is not in the extension table");
    EXPECT_EQ(ErrorOf([&] { Keys.SetButton("", 1, rec); }),
              "Flexible keys: extension \"\" is not in the extension table");
    const ByteString before = Keys.Blocks[0];
    // Extension 103 is record 2, so its slot would start at 2 * 576 = 1152, exactly where block 0
    // ends.
    EXPECT_EQ(ErrorOf([&] { Keys.SetButton("103", 1, rec); }),
              "Flexible keys: the slot of extension \"103\" lies beyond block 0 (1152 bytes)");
    // Reading takes what the blocks hold: a key beyond them is nothing stored.
    EXPECT_EQ(ErrorOf([&] { Keys.GetButton("103", 50, rec); }), "(no error)");
    EXPECT_EQ(rec.FuncCode, 0);
    rec.FuncCode = 5;
    EXPECT_EQ(ErrorOf([&] { Keys.GetButton("101", 85, rec); }), "Flexible keys: key 85 is outside 1..84");
    EXPECT_EQ(ErrorOf([&] { Keys.GetButton("101", 0, rec); }), "Flexible keys: key 0 is outside 1..84");
    EXPECT_TRUE(Keys.Blocks[0] == before);
    // A block 0 that covers the slot but whose label block does not: nothing is written.
    Keys.Blocks[0] += before.substr(0, 576);
    EXPECT_EQ(ErrorOf([&] { Keys.SetButton("103", 1, rec); }),
              "Flexible keys: the slot of extension \"103\" lies beyond block 2 (1536 bytes)");
    EXPECT_EQ(Keys.Blocks[0].substr(1152), before.substr(0, 576));
}

// Access by number finds the slot through the extension table first; access by slot skips that
// step, and both must reach the same bytes.
TEST_F(FlexKeys, SlotAccessMatchesAccessByNumber) {
    TFBFbinData rec(5);
    rec.FuncCode = 17;
    rec.Ext1 = "103";
    rec.BtnLabel = "By slot";
    Keys.SetButtonInSlot(1, 5, rec);
    TFBFbinData back;
    Keys.GetButton("102", 5, back);
    EXPECT_EQ(back.FuncCode, 17);
    EXPECT_EQ(back.Ext1, "103");
    EXPECT_EQ(back.BtnLabel, "By slot");
    EXPECT_EQ(Keys.ExtensionSlot("102"), 1);
    // Slot 2 lies behind the two stored ones: reading it gives code 0, while writing it raises
    // just below.
    EXPECT_EQ(ErrorOf([&] { Keys.GetButtonInSlot(2, 5, back); }), "(no error)");  // nothing stored
    EXPECT_EQ(back.FuncCode, 0);
    EXPECT_EQ(ErrorOf([&] { Keys.SetButtonInSlot(2, 5, rec); }),
              "Flexible keys: extension slot 2 lies beyond block 0 (1152 bytes)");
    EXPECT_EQ(ErrorOf([&] { Keys.SetButtonInSlot(-1, 5, rec); }), "Flexible keys: extension slot -1 does not exist");
}

TEST_F(FlexKeys, RecordsCutByTheBlockEnd) {
    int code, w, b;
    std::string e1, e2;
    // Three bytes of a 16-byte record. Fields that are whole are read; a field cut in the middle
    // gives 0 or an empty text instead of a value made from half its bytes.
    ByteString tail = Bytes({21, 7, 0x12});  // the word parameter is not whole
    // The outputs take the word parameter before the byte parameter, the reverse of their order in
    // the record.
    Keys.GetFlexFunc(tail, 1, code, e1, e2, w, b);
    EXPECT_EQ(code, 21);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(e1 + e2, "");
    // A position wholly behind the end reads as an empty key and raises nothing.
    Keys.GetFlexFunc(tail, 40, code, e1, e2, w, b);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ErrorOf([&] { Keys.SetFlexFunc(tail, 1, 5, "", "", 0, 0); }),
              "SetFlexFunc: the record at shift=1 lies beyond the block (3 bytes)");
    // The refused write changed nothing and did not lengthen the block.
    EXPECT_EQ(tail, Bytes({21, 7, 0x12}));
}

TEST_F(FlexKeys, WorkingCopyTakesTheEdits) {
    Keys.BeginEdit();
    TFBFbinData rec(1);
    rec.FuncCode = 64;
    Keys.SetButton("102", 1, rec);
    // Slot 1 begins at byte 576. The table's own block still has code 0 there, and only the
    // working copy has 64.
    EXPECT_EQ(ByteAt(Keys.Blocks[0], 576), 0);
    EXPECT_EQ(ByteAt(Keys.GetBlock(0), 576), 64);
    TFBFbinData back;
    Keys.GetButton("102", 1, back);
    EXPECT_EQ(back.FuncCode, 64);
    EXPECT_TRUE(Keys.IsEdited());
    Keys.CommitEdit();
    EXPECT_EQ(ByteAt(Keys.Blocks[0], 576), 64);
}

// Models 0 and 1 read block 0 by records, using the model's count; the others read it whole and
// take the count from what arrives. The two upper blocks are read only from model 4 on.
TEST(FlexKeysRead, ExtCountAndTransfersByModel) {
    const ByteString id = Bytes({0x43, 0x08, 0x01, 0x00});
    struct Case {
        int Model;
        // 113 records are 65088 bytes, and one more would make 65664. So 128 extensions go as 113
        // + 15, and 304 as 113 + 113 + 78.
        std::vector<int> Parts;  // records of 576 bytes per request; empty: whole-block read
    } cases[] = {{0, {113, 15}}, {1, {113, 113, 78}}, {2, {}}, {3, {}}, {4, {}}, {6, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Model);
        TFakeComm comm(c.Model);
        comm.Store[id] = ByteString(576u * 200, '\0');  // more than any model's count for the whole-block reads
        // The models that read by records get a store of exactly their count.
        if (c.Model <= 1) comm.Store[id].resize(576u * TFlexButtons::FlexBtnExtCounts[c.Model]);
        comm.Store[Bytes({0xC4, 0x03, 0x01, 0x01})] = ByteString(768u * 200, '\0');
        comm.Store[Bytes({0xC4, 0x03, 0x01, 0x00})] = ByteString(768u * 200, '\0');
        TFlexButtons keys(comm);
        EXPECT_EQ(keys.ExtCount, TFlexButtons::FlexBtnExtCounts[c.Model]);
        // Old bytes in the upper blocks, so that the read has to leave a valid table whatever was
        // there before, even on models that never ask for these blocks.
        keys.Blocks[1] = "stale";
        keys.Blocks[2] = "stale";
        ASSERT_TRUE(keys.ReadFromPBX()) << comm.Log();
        // 200 is the length of the block divided by 576, which replaces the count the model
        // started with.
        EXPECT_EQ(keys.ExtCount, c.Model <= 1 ? TFlexButtons::FlexBtnExtCounts[c.Model] : 200);
        EXPECT_TRUE(keys.IsValid());
        EXPECT_EQ(keys.MaxButtons(), c.Model >= 4 ? 84 : 36);
        EXPECT_EQ(comm.Oversized, 0);
        if (c.Parts.empty()) {
            size_t expected = c.Model >= 4 ? 3 : 1;
            ASSERT_EQ(comm.Requests.size(), expected);
            for (const auto& r : comm.Requests) EXPECT_EQ(r.Op, FakeOp::ReadWholeBlock);
            EXPECT_EQ(comm.Requests[0].Address, id);
            if (c.Model >= 4) {
                EXPECT_EQ(comm.Requests[1].Address, Bytes({0xC4, 0x03, 0x01, 0x01}));
                EXPECT_EQ(comm.Requests[2].Address, Bytes({0xC4, 0x03, 0x01, 0x00}));
            }
        } else {
            // A fatal failure inside the helper leaves only the helper; this wrapper ends the test
            // too.
            ASSERT_NO_FATAL_FAILURE(test::ExpectRecordParts(comm.Requests, Bytes({0x02, 0x01, 0x43, 0x08, 0x01, 0x00}), c.Parts, 576));
        }
    }
}

// The blocks are read in order and the first refusal ends the read. The count changes only once
// block 0 has arrived, so a failed first request keeps the model's own count.
TEST(FlexKeysRead, FailuresKeepTheModelCountAndStopTheUpperReads) {
    TFakeComm comm(5);
    const ByteString id = Bytes({0x43, 0x08, 0x01, 0x00});
    comm.Store[id] = ByteString(576u * 10, '\0');
    comm.Store[Bytes({0xC4, 0x03, 0x01, 0x01})] = ByteString(768u * 10, '\0');
    comm.Store[Bytes({0xC4, 0x03, 0x01, 0x00})] = ByteString(768u * 10, '\0');
    comm.Refuse(FakeOp::ReadWholeBlock, id, 1);
    TFlexButtons keys(comm);
    EXPECT_FALSE(keys.ReadFromPBX());
    EXPECT_EQ(keys.ExtCount, 1352);
    EXPECT_EQ(comm.Requests.size(), 1u);
    comm.Refuse(FakeOp::ReadWholeBlock, Bytes({0xC4, 0x03, 0x01, 0x01}), 1);
    EXPECT_FALSE(keys.ReadFromPBX());
    EXPECT_EQ(keys.ExtCount, 10);
    // One request from the first attempt and two from the second: block 0, then the refused key
    // block.
    EXPECT_EQ(comm.Requests.size(), 3u);  // the label block is not asked for
    EXPECT_TRUE(keys.Blocks[1].empty());
    EXPECT_TRUE(keys.Blocks[2].empty());
    EXPECT_FALSE(keys.IsValid());
    // After a partial read the table is not valid, and writing is refused.
    EXPECT_FALSE(keys.WriteToPBX());
}

}  // namespace
}  // namespace pbx
