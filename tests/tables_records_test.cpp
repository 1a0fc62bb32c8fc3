// Speed dials, ICD groups, dial strings and the NDSS key table: record
// layouts, counted texts at their widths and caps, and reads by model.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/fake_comm.h"
#include "support/request_checks.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/table_registry.h"

namespace pbx {
namespace {

using test::FakeOp;
using test::TFakeComm;

// Puts known bytes into a table, either straight into Blocks or through the fake PBX's Store and a
// read, then checks what the getters return and which bytes the setters change. The ids here are
// the keys of that Store and also name the block whose request is to be refused. Record reads send
// an id with two more bytes in front, while the whole-block read of the dial strings sends it
// bare. Which kind is used can depend on the PBX model, so the read tests compare the list of
// requests as well as the data.
const ByteString SpeedId = Bytes({0x42, 0x01, 0x04, 0x00});
const ByteString DialId = Bytes({0x43, 0x0A, 0x00, 0x00});
const ByteString NdssId = Bytes({0xC2, 0x03, 0x02, 0x00});
const ByteString IcdId = Bytes({0x25, 0x04, 0x01, 0x00});

TEST(SpeedDials, FieldWidthsAndCaps) {
    TFakeComm comm;
    TSpeedDials sd(comm);
    // The setters write nothing into an empty block, so all 1000 records of 68 bytes must be there
    // first.
    sd.Blocks[0] = ByteString(68000, '\x33');
    const std::string n31(31, '5'), name23 = "Abcdefghijklmnopqrstuvw";
    sd.SetSpeedDial(10, n31, name23);
    std::string number, name;
    sd.GetSpeedDial(10, number, name);
    EXPECT_EQ(number, n31);
    EXPECT_EQ(name, name23);
    // A 32-character number is stored whole and reads back as 31 characters.
    sd.SetSpeedDial(11, n31 + "9", name23 + "XY");
    // The number's count is at offset 24 of the record and its text starts at 25. The stored count
    // is 32; the cap of 31 applies only when reading.
    EXPECT_EQ(ByteAt(sd.Blocks[0], 11 * 68 + 24), 32);
    EXPECT_EQ(sd.Blocks[0].substr(11 * 68 + 25, 32), n31 + "9");
    sd.GetSpeedDial(11, number, name);
    EXPECT_EQ(number, n31);
    EXPECT_EQ(name, name23);
    // Entry 999 touches bytes 67932..67988 only.
    const ByteString before = sd.Blocks[0];
    sd.SetSpeedDial(999, "1", "");
    // Record 999 starts at 999 * 68 = 67932, and 67988 is offset 56, the last byte of the number's
    // text. The eleven bytes after it belong to the record but must keep their content.
    for (size_t i = 0; i < before.size(); ++i)
        if (sd.Blocks[0][i] != before[i]) {
            EXPECT_GE(i, 67932u);
            EXPECT_LE(i, 67988u);
        }
    // An empty name is a zero count followed by 0xFF. The byte after the one-digit number is 0xFF
    // too, so the old fill does not remain directly behind a shorter text.
    EXPECT_EQ(sd.Blocks[0].substr(67932, 2), Bytes({0x00, 0xFF}));
    EXPECT_EQ(sd.Blocks[0].substr(67956, 3), Bytes({0x01, '1', 0xFF}));
    // Entries outside 0..999 read empty and write nothing.
    sd.SetSpeedDial(1000, "1", "x");
    sd.SetSpeedDial(-1, "1", "x");
    sd.GetSpeedDial(-1, number, name);
    EXPECT_EQ(number + name, "");
    EXPECT_EQ(sd.Blocks[0].size(), 68000u);
}

TEST(SpeedDials, NeverReadTableReadsEmptyAndWritesNothing) {
    TFakeComm comm;
    TSpeedDials sd(comm);
    // The starting texts show that the getter clears its outputs instead of leaving them as they
    // were.
    std::string number = "x", name = "y";
    for (int i : {0, 500, 999}) {
        sd.SetSpeedDial(i, "123", "Name");
        sd.GetSpeedDial(i, number, name);
        EXPECT_EQ(number + name, "");
    }
    EXPECT_TRUE(sd.Blocks[0].empty());
    // The write is refused before a request goes out, so a table that was never read cannot
    // replace the PBX's data.
    EXPECT_FALSE(sd.WriteToPBX());
    EXPECT_TRUE(comm.Requests.empty());
}

TEST(SpeedDials, RecordAddressedReadInTwoPartsKeepsOldDataOnFailure) {
    TFakeComm comm(1);
    ByteString image(68000, '\0');
    // Steps of 7 repeat only after 256 bytes. The second part starts at 962 * 68 = 65416, which is
    // 136 bytes into a cycle, so putting it at the wrong place, such as the block's start, would
    // show.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
    comm.Store[SpeedId] = image;
    TSpeedDials sd(comm);
    ASSERT_TRUE(sd.ReadFromPBX());
    EXPECT_TRUE(sd.Blocks[0] == image);
    ASSERT_EQ(comm.Requests.size(), 2u);
    EXPECT_EQ(comm.Requests[0].Address, Bytes({0x01, 0x02, 0x42, 0x01, 0x04, 0x00}));
    EXPECT_EQ(comm.Requests[0].First, 0);
    EXPECT_EQ(comm.Requests[0].Count, 962);
    EXPECT_EQ(comm.Requests[1].First, 962);
    EXPECT_EQ(comm.Requests[1].Count, 38);

    // The stored image changes before the refused read, so any new byte that reached the table
    // would differ from the old image.
    comm.Store[SpeedId] = ByteString(68000, 'n');
    comm.Refuse(FakeOp::ReadBlock, SpeedId, 4);
    EXPECT_FALSE(sd.ReadFromPBX());
    EXPECT_TRUE(sd.Blocks[0] == image);
}

TEST(IcdGroups, GroupCountByModel) {
    for (int model = 0; model <= 6; ++model) {
        TFakeComm comm(model);
        // The store holds 128 groups for each model, so a result of 64 comes from the count the
        // table asks for and not from a lack of data.
        comm.Store[IcdId] = ByteString(128 * 52, 'g');
        TICDgroups icd(comm);
        // Validity here only means that the block agrees with GroupCount, which an unread table
        // also meets. The write is refused all the same, so IsValid alone does not tell whether a
        // table can be written.
        EXPECT_TRUE(icd.IsValid());  // 0 records, 0 bytes
        EXPECT_FALSE(icd.WriteToPBX());
        ASSERT_TRUE(icd.ReadFromPBX());
        int groups = model == 5 || model == 6 ? 128 : 64;
        EXPECT_EQ(icd.GroupCount, groups);
        EXPECT_EQ(icd.Blocks[0].size(), static_cast<size_t>(groups) * 52);
        ASSERT_EQ(comm.Requests.size(), 1u);
        EXPECT_EQ(comm.Requests[0].Op, FakeOp::ReadBlock);
        EXPECT_EQ(comm.Requests[0].Address, Bytes({0x01, 0x02, 0x25, 0x04, 0x01, 0x00}));
        EXPECT_EQ(comm.Requests[0].Count, groups);
    }
}

class DialStrings : public ::testing::Test {
protected:
    TFakeComm Comm{2};
    TDialStrings Ds{Comm};
    void SetUp() override {
        // No read takes place in this fixture, so the slot count has to be set by hand to agree
        // with the 2000 slots appended below.
        Ds.SlotCount = 2000;
        ByteString slot(1, '\0');
        slot.append(32, static_cast<char>(0xFF));
        // The count and text take 33 of a slot's 36 bytes. The last three get a mark, so a text
        // that runs past its field is noticed.
        slot += "abc";
        for (int i = 0; i < 2000; ++i) Ds.Blocks[0] += slot;
    }
};

TEST_F(DialStrings, TextsAtWidth33AndCap32) {
    const std::string s32 = "T1234567890123456789012345678901";
    // The text has 33 characters, one more than the field holds; the last one must be dropped and
    // not land on the mark.
    Ds.SetDialString(5, s32 + "9");
    EXPECT_EQ(Ds.GetDialString(5), s32);
    EXPECT_EQ(Ds.Blocks[0].substr(5 * 36 + 33, 3), "abc");
    Ds.ClearDialString(5);
    ByteString cleared(1, '\0');
    cleared.append(32, static_cast<char>(0xFF));
    // Clearing overwrites the text as well as the count, so no digits of the old string stay in
    // the slot.
    EXPECT_EQ(Ds.Blocks[0].substr(5 * 36, 33), cleared);
    EXPECT_EQ(Ds.GetDialString(-1), "");
    EXPECT_EQ(Ds.GetDialString(2000), "");
    const ByteString before = Ds.Blocks[0];
    Ds.SetDialString(2000, "1");
    Ds.SetDialString(-1, "1");
    EXPECT_TRUE(Ds.Blocks[0] == before);
}

TEST_F(DialStrings, GetEmptySlotSearchesFromTheTop) {
    EXPECT_EQ(Ds.GetEmptySlot(), 1999);
    Ds.SetDialString(1999, "1");
    Ds.SetDialString(1998, "2");
    EXPECT_EQ(Ds.GetEmptySlot(), 1997);
    // Writing a count of 1 and a digit straight into each slot leaves none free, which is the case
    // where GetEmptySlot throws.
    for (int i = 0; i < 2000; ++i) Ds.Blocks[0].replace(static_cast<size_t>(i) * 36, 2, Bytes({1, '9'}));
    try {
        Ds.GetEmptySlot();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TDialStrings.GetEmptySlot -- no more free slots");
    }
    // With only slot 0 free, the search must go down to the last index and include it.
    Ds.ClearDialString(0);
    EXPECT_EQ(Ds.GetEmptySlot(), 0);
    // A slot the block does not hold is never offered.
    Ds.Blocks[0].resize(1000 * 36);
    // The count still says 2000 while the block ends after slot 999. Slots 1000 to 1999 must be
    // passed over, 999 to 1 are in use, and slot 0 is left. The mismatch also makes the table not
    // valid.
    Ds.SlotCount = 2000;
    EXPECT_EQ(Ds.GetEmptySlot(), 0);
    EXPECT_FALSE(Ds.IsValid());
}

TEST(DialStringsRead, SlotCountsAndTheSplitOfLargeRecordReads) {
    // 1820 records of 36 bytes make 65520 bytes, and one more would pass 65536. The 2000 slots of
    // model 1 therefore come as 1820 + 180, while the 1000 of model 0 fit in one request.
    struct Case {
        int Model;
        int Slots;
        std::vector<int> Parts;  // records per request; empty: a whole-block read
    } cases[] = {
        {0, 1000, {1000}}, {1, 2000, {1820, 180}}, {2, 2000, {}}, {3, 5000, {}}, {5, 5000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Model);
        TFakeComm comm(c.Model);
        comm.Store[DialId] = ByteString(static_cast<size_t>(c.Slots) * 36, 's');
        TDialStrings ds(comm);
        ASSERT_TRUE(ds.ReadFromPBX());
        EXPECT_EQ(ds.SlotCount, c.Slots);
        EXPECT_EQ(ds.Blocks[0].size(), static_cast<size_t>(c.Slots) * 36);
        EXPECT_TRUE(ds.IsValid());
        EXPECT_EQ(comm.Oversized, 0);
        if (c.Parts.empty()) {
            ASSERT_EQ(comm.Requests.size(), 1u);
            EXPECT_EQ(comm.Requests[0].Op, FakeOp::ReadWholeBlock);
            EXPECT_EQ(comm.Requests[0].Address, DialId);
        } else {
            // A fatal failure inside a helper returns only from the helper; this wrapper ends the
            // test as well.
            ASSERT_NO_FATAL_FAILURE(test::ExpectRecordParts(comm.Requests, Bytes({0x02, 0x02, 0x43, 0x0A, 0x00, 0x00}), c.Parts, 36));
        }
    }
}

TEST(DialStringsRead, WholeBlockSetsSlotCountAndFailuresKeepIt) {
    TFakeComm comm(4);
    comm.Store[DialId] = ByteString(72000, '\0');
    TDialStrings ds(comm);
    // A wrong count beforehand shows that the read works it out from the block: 72000 / 36 = 2000.
    ds.SlotCount = 17;
    ASSERT_TRUE(ds.ReadFromPBX());
    EXPECT_EQ(ds.SlotCount, 2000);
    comm.Refuse(FakeOp::ReadWholeBlock, DialId, 2);
    EXPECT_FALSE(ds.ReadFromPBX());
    EXPECT_EQ(ds.SlotCount, 2000);
    EXPECT_TRUE(ds.Blocks[0].empty());
    EXPECT_FALSE(ds.IsValid());
    // A part of the table is never written back.
    comm.PbxModel = 1;
    // Model 1 reads by records. The first 1820 slots arrive and the second request is refused, so
    // the block is shorter than the slot count asks for; that makes the table not valid and stops
    // the write.
    comm.Refuse(FakeOp::ReadBlock, DialId, 2);
    EXPECT_FALSE(ds.ReadFromPBX());
    EXPECT_EQ(ds.Blocks[0].size(), 1820u * 36);
    EXPECT_FALSE(ds.IsValid());
    EXPECT_FALSE(ds.WriteToPBX());
    EXPECT_TRUE(comm.RequestsOf(FakeOp::WriteBlock).empty());
}

class Ndss : public ::testing::Test {
protected:
    TFakeComm Comm;
    TTableRegistry Registry;
    TFlexNumber Flex{Comm};
    TNDSSkeyTable Keys{Comm, &Registry};
    void SetUp() override {
        ByteString plan;
        // The plan entries are empty, but the block must have its full 512 bytes, because a
        // numbering table that is not valid gives no feature numbers.
        for (int j = 0; j < 64; ++j) plan += Bytes({0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
        Flex.Blocks[0] = plan;
        Flex.Blocks[1] = ByteString(1024, static_cast<char>(0xFF));
        Flex.Blocks[1].replace(3 * 8, 2, Bytes({1, '7'}));
        // The key table finds the numbering table through the registry, so this pointer must be
        // set before a key number is asked for.
        Registry.FlexNumber = &Flex;
        Keys.Blocks[0] = ByteString(251 * 48, '\0');
        // A flags byte with bit 0 set means not in use. Keys start that way, and 0xFE still counts
        // as in use because only its bit 0 is clear.
        for (int k = 0; k < 251; ++k) Keys.Blocks[0][static_cast<size_t>(k) * 48 + 4] = 1;
        SetKey(5, 0x00, "2001");
        SetKey(6, 0x01, "2002");  // not in use
        SetKey(7, 0xFE, "2001");  // in use, the same number after key 5
        SetKey(250, 0x00, "123456789012345");
    }
    // The flags are at offset 4 and the counted number at offset 7, with room for 12 digits. For
    // 15 digits the count stays 15 while the text is cut, which is what the cap test needs.
    void SetKey(int k, int flags, const std::string& digits) {
        ByteString& b = Keys.Blocks[0];
        b[static_cast<size_t>(k) * 48 + 4] = static_cast<char>(flags);
        ByteString f(1, static_cast<char>(digits.size()));
        f += digits;
        f.resize(13, static_cast<char>(0xFF));
        b.replace(static_cast<size_t>(k) * 48 + 7, 13, f);
    }
};

TEST_F(Ndss, KeyNumbersBeginWithFeatureNumberThree) {
    ASSERT_TRUE(Keys.IsValid());
    EXPECT_EQ(Keys.KeyCount(), 250);
    EXPECT_TRUE(Keys.IsKeyUsed(5));
    EXPECT_FALSE(Keys.IsKeyUsed(6));
    EXPECT_TRUE(Keys.IsKeyUsed(7));
    EXPECT_EQ(Keys.GetKeyNumber(5), "72001");
    EXPECT_EQ(Keys.GetKeyNumber(6), "");
    EXPECT_EQ(Keys.GetKeyNumber(250), "7123456789012");  // cap 12
    // Keys 5 and 7 both read "72001", and the lower one is returned.
    EXPECT_EQ(Keys.FindKey("72001"), 5);
    EXPECT_EQ(Keys.FindKey("72002"), -1);
    EXPECT_EQ(Keys.FindKey("2001"), -1);
    // Unused keys read as an empty number, so a search for an empty text must not match one of
    // them.
    EXPECT_EQ(Keys.FindKey(""), -1);
}

TEST_F(Ndss, ShortBlocksAnswerNotInUse) {
    Keys.Blocks[0].resize(5 * 48 + 4);  // ends just before key 5's flags byte
    EXPECT_FALSE(Keys.IsKeyUsed(5));
    EXPECT_EQ(Keys.GetKeyNumber(5), "");
    EXPECT_FALSE(Keys.IsKeyUsed(251));
    EXPECT_FALSE(Keys.IsKeyUsed(-1));
    Keys.Blocks[0].clear();
    EXPECT_EQ(Keys.FindKey("72001"), -1);
    EXPECT_FALSE(Keys.IsValid());
}

TEST(NdssRead, ByModel) {
    for (int model : {0, 1, 2, 6}) {
        TFakeComm comm(model);
        // 251 records of 48 bytes are 12048 bytes, small enough for models 0 and 1 to fetch them
        // in a single record request.
        comm.Store[NdssId] = ByteString(12048, '\x01');
        TNDSSkeyTable keys(comm);
        ASSERT_TRUE(keys.ReadFromPBX());
        EXPECT_TRUE(keys.IsValid());
        ASSERT_EQ(comm.Requests.size(), 1u);
        if (model <= 1) {
            EXPECT_EQ(comm.Requests[0].Op, FakeOp::ReadBlock);
            EXPECT_EQ(comm.Requests[0].Address, Bytes({0x01, 0x02, 0xC2, 0x03, 0x02, 0x00}));
            EXPECT_EQ(comm.Requests[0].Count, 251);
            EXPECT_EQ(comm.Requests[0].Size, 48);
        } else {
            EXPECT_EQ(comm.Requests[0].Op, FakeOp::ReadWholeBlock);
        }
    }
}

}  // namespace
}  // namespace pbx
