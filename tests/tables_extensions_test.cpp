// Extension parameters: the number reference codec in both forms, names, COS,
// FindExtension, the extension list and the reads by model.
#include <gtest/gtest.h>

#include <string>

#include "support/counted_text.h"
#include "support/fake_comm.h"
#include "tables/ansi_codepage.h"
#include "tables/extension_list.h"
#include "tables/number_reference.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"

namespace pbx {
namespace {

using test::Counted;
using test::FakeOp;
using test::TFakeComm;

// Plan: 1 = "1"+2, 2 = "20"+2, 3 = "3"+3, 4 = "5"+0, 5 = "1"+1 (shadowed for 3-digit numbers).
void FillFlex(TFlexNumber& flex) {
    // Each of the 64 plan entries takes 8 bytes: a counted lead of 4, one byte with the number of
    // additional digits, and 3 zero bytes. Block 0 is therefore 512 bytes long.
    ByteString plan;
    struct {
        const char* Lead;
        int More;
    } entries[] = {{"1", 2}, {"20", 2}, {"3", 3}, {"5", 0}, {"1", 1}};
    for (int j = 0; j < 64; ++j) {
        plan += j < 5 ? Counted(entries[j].Lead, 4) : Counted("", 4);
        plan += static_cast<char>(j < 5 ? entries[j].More : 0);
        plan += ByteString(3, '\0');
    }
    flex.Blocks[0] = plan;
    flex.Blocks[1] = ByteString(1024, static_cast<char>(0xFF));
}

// Eight extension records whose first four bytes cover the number forms: plan form, reference to
// another record, no number, and broken references. Tests use the records by index, so a changed
// entry in SetUp affects several of them.
class Extensions : public ::testing::Test {
protected:
    TFakeComm Comm;
    TFlexNumber Flex{Comm};
    TMainExtParameters Ext{Comm};

    void SetUp() override {
        FillFlex(Flex);
        Ext.ExtCount = 8;
        // The fill bytes are not zero so that tests can tell untouched bytes from written ones. A
        // COS byte of 7 also has a known reading, which is 8.
        Ext.Blocks[0] = ByteString(8 * 80, '\x5A');
        Ext.Blocks[1] = ByteString(8 * 16, '\x07');
        // In the plan form the first byte is 0x00, then come two trailing digits and the plan
        // entry counted from 0. Entry 0 is "1" with 2 more digits, and "1" + "01" gives 101.
        SetRef(0, Bytes({0x00, '0', '1', 0}));      // 101
        SetRef(1, Bytes({0x00, '0', '5', 1}));      // 2005
        SetRef(2, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));  // none
        SetRef(3, Bytes({0x11, 0x00, 0x00, 0x01}));  // the number of record 1
        SetRef(4, Bytes({0x11, 0x00, 0x00, 0x03}));  // a reference to a reference
        SetRef(5, Bytes({0x11, 0x00, 0x00, 0x05}));  // to itself
        // 0xFF stands in place of a digit that is not there. Entry 3 is "5" with no further
        // digits, so the lead alone is the number.
        SetRef(6, Bytes({0x00, 0xFF, 0xFF, 3}));     // 5
        SetRef(7, Bytes({0x00, '1', '2', 64}));      // plan entry 65: none
        ASSERT_TRUE(Flex.IsValid());
        ASSERT_TRUE(Ext.IsValid());
    }
    // Writes straight into Blocks, past any working copy, and replaces exactly 4 bytes so the
    // 80-byte records stay aligned.
    void SetRef(int i, const ByteString& ref) { Ext.Blocks[0].replace(static_cast<size_t>(i) * 80, 4, ref); }
    std::string Number(int i, int expectCode = erDone) {
        // The text starts with junk so that a failing call must empty it to pass the callers'
        // comparison with "".
        std::string text = "junk";
        EXPECT_EQ(Ext.GetExtNumber(Flex, i, text), expectCode) << "record " << i;
        return text;
    }
};

// A reference is followed once. Record 3 points to record 1, which holds a plan number, and so
// gives 2005. Following only one step is also what ends the cycle in record 5 without a loop
// counter.
TEST_F(Extensions, DecodesBothFormsAndStopsAfterOneReferenceStep) {
    EXPECT_EQ(Number(0), "101");
    EXPECT_EQ(Number(1), "2005");
    EXPECT_EQ(Number(2, erNumber), "");
    EXPECT_EQ(Number(3), "2005");
    EXPECT_EQ(Number(4, erNumber), "");  // record 3 holds a reference itself
    EXPECT_EQ(Number(5, erNumber), "");  // a cycle ends
    EXPECT_EQ(Number(6), "5");
    EXPECT_EQ(Number(7, erNumber), "");
    EXPECT_EQ(Number(8, erOutOfRange), "");
    EXPECT_EQ(Number(-1, erOutOfRange), "");
}

TEST_F(Extensions, DecodeRoutineTrimsAndCutsTheTrailingPart) {
    std::string text;
    // Additional digits 1: only the first trailing character counts.
    EXPECT_TRUE(DecodeNumberRef(Bytes({0x00, '7', '8', 4}), nullptr, Flex, text));
    // Entry 4 is "1" with one additional digit, so of the trailing 7 and 8 only the 7 is used.
    EXPECT_EQ(text, "17");
    EXPECT_TRUE(DecodeNumberRef(Bytes({0x00, 0xFF, '9', 0}), nullptr, Flex, text));
    // The 0xFF is skipped and the 9 moves up, although entry 0 allows two trailing digits.
    EXPECT_EQ(text, "19");
    // The reference form needs the extension table to look the record up, and none is passed here.
    EXPECT_FALSE(DecodeNumberRef(Bytes({0x11, 0x00, 0x00, 0x00}), nullptr, Flex, text));
    // Neither 0x00 nor 0x11 in the first byte: an unknown form fails even with the extension table
    // at hand. The next call fails because the reference has only two of its four bytes.
    EXPECT_FALSE(DecodeNumberRef(Bytes({0x22, 0x00, 0x00, 0x00}), &Ext, Flex, text));
    EXPECT_FALSE(DecodeNumberRef(Bytes({0x00, '1'}), &Ext, Flex, text));
    EXPECT_EQ(text, "");
}

// The direct encoder looks for a plan entry whose lead matches and whose lead plus additional
// digits gives the exact length. For "2077" this is entry 1, "20" + "77"; "1234" has a matching
// lead but no entry of four digits.
TEST_F(Extensions, EncodesThePlanFormAndTheReferenceForm) {
    struct Case {
        std::string Number;
        bool Ok;
        ByteString Ref;
    } cases[] = {
        {"123", true, Bytes({0x00, '2', '3', 0})},
        {"2077", true, Bytes({0x00, '7', '7', 1})},
        {"5", true, Bytes({0x00, 0xFF, 0xFF, 3})},
        {"12", true, Bytes({0x00, '2', 0xFF, 4})},  // entry 5, the first whose length fits
        {"1234", false, {}},
        {"", false, {}},
        // Three trailing digits do not fit the two the form holds.
        {"3456", false, {}},
    };
    for (const Case& c : cases) {
        // Starting from junk shows that a number that cannot be encoded leaves the reference
        // empty, not as it was.
        ByteString ref = "junk";
        EXPECT_EQ(EncodeNumberDirect(c.Number, Flex, ref), c.Ok) << c.Number;
        EXPECT_EQ(ref, c.Ref) << c.Number;
    }
    ByteString ref;
    // Records 1 and 3 both decode to 2005; the search runs upwards, so record 1 is the one
    // referred to.
    ASSERT_TRUE(EncodeExtensionRef("2005", Ext, Flex, ref));
    EXPECT_EQ(ref, Bytes({0x11, 0x00, 0x00, 0x01}));  // the first record holding it
    // 199 would fit the plan, but no record holds it. The output is then the four 0xFF bytes that
    // mean no number.
    EXPECT_FALSE(EncodeExtensionRef("199", Ext, Flex, ref));
    EXPECT_EQ(ref, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
}

// A refused number must leave the block as it was, whether the form cannot hold it (3456), no plan
// lead fits (99) or the record does not exist (8).
TEST_F(Extensions, SetExtNumberWritesThePlanFormOrNothing) {
    const ByteString before = Ext.Blocks[0];
    EXPECT_EQ(Ext.SetExtNumber(Flex, 2, "3456"), erNumber);
    EXPECT_EQ(Ext.SetExtNumber(Flex, 2, "99"), erNumber);
    EXPECT_EQ(Ext.SetExtNumber(Flex, 8, "150"), erOutOfRange);
    EXPECT_EQ(Ext.Blocks[0], before);
    EXPECT_EQ(Ext.SetExtNumber(Flex, 2, "150"), erDone);
    // Record 2 starts at 2 * 80 = 160, and 150 splits into lead "1" and the digits 5 and 0 of
    // entry 0.
    EXPECT_EQ(Ext.Blocks[0].substr(160, 4), Bytes({0x00, '5', '0', 0}));
    EXPECT_EQ(Ext.Blocks[0].substr(164), before.substr(164));
    EXPECT_EQ(Number(2), "150");
}

// The name field starts at byte 4 of the record: one length byte and up to 23 characters, ending
// before byte 28. The 26 characters given here are cut so that they cannot run into the next
// field.
TEST_F(Extensions, NamesAreCountedTextsOf24BytesReadBackWith23) {
    const std::string name23 = "ABCDEFGHIJKLMNOPQRSTUVW";
    ASSERT_EQ(Ext.SetExtName(7, name23 + "XYZ"), erDone);
    std::string name;
    ASSERT_EQ(Ext.GetExtName(7, name), erDone);
    EXPECT_EQ(name, name23);
    EXPECT_EQ(ByteAt(Ext.Blocks[0], 7 * 80 + 4), 23);  // the length byte says what is stored
    EXPECT_EQ(ByteAt(Ext.Blocks[0], 7 * 80 + 28), 0x5A);  // the next field is untouched
    ASSERT_EQ(Ext.SetExtName(0, "  Anna "), erDone);
    Ext.GetExtName(0, name);
    // The spaces around the name are gone by the time it is read back, so a name does not always
    // return as it was given.
    EXPECT_EQ(name, "Anna");
    EXPECT_EQ(Ext.SetExtName(8, "x"), erOutOfRange);
}

TEST_F(Extensions, CosIsStoredMinusOneWithinOneTo64) {
    int cos = 0;
    ASSERT_EQ(Ext.GetCOS(3, cos), erDone);
    // The stored byte is 7, and the value is one higher.
    EXPECT_EQ(cos, 8);
    const ByteString before = Ext.Blocks[1];
    for (int16_t bad : {int16_t(0), int16_t(65), int16_t(-1)}) EXPECT_EQ(Ext.SetCOS(3, bad), erOutOfRange) << bad;
    EXPECT_EQ(Ext.Blocks[1], before);
    EXPECT_EQ(Ext.SetCOS(3, 64), erDone);
    // Record 3 of the 16-byte block starts at 3 * 16 = 48, and COS 64 is stored as 63.
    EXPECT_EQ(ByteAt(Ext.Blocks[1], 48), 63);
    EXPECT_EQ(Ext.SetCOS(3, 1), erDone);
    EXPECT_EQ(ByteAt(Ext.Blocks[1], 48), 0);
    EXPECT_EQ(Ext.SetCOS(8, 1), erOutOfRange);
}

TEST_F(Extensions, NotValidTablesAnswerTwo) {
    std::string text;
    int cos = 0;
    Flex.Blocks[0].clear();
    EXPECT_EQ(Ext.GetExtNumber(Flex, 0, text), erNotValid);
    EXPECT_EQ(Ext.SetExtNumber(Flex, 0, "123"), erNotValid);
    FillFlex(Flex);
    // One missing byte in the COS block makes the whole table not valid, so GetExtName refuses
    // too, although names live in block 0.
    Ext.Blocks[1].pop_back();
    EXPECT_EQ(Ext.GetExtName(0, text), erNotValid);
    EXPECT_EQ(Ext.SetCOS(0, 3), erNotValid);
    EXPECT_EQ(Ext.GetCOS(0, cos), erNotValid);
    int index = 0;
    // FindExtension reports a table that is not valid as a number not found, so callers cannot
    // tell the two apart by its code.
    EXPECT_EQ(Ext.FindExtension(Flex, "101", index), erNumber);
}

TEST_F(Extensions, FindExtensionTakesTheFirstRecord) {
    // A start value that is no valid index shows that the call sets it.
    int index = -5;
    ASSERT_EQ(Ext.FindExtension(Flex, "2005", index), erDone);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Ext.FindExtension(Flex, "", index), erNumber);
    // The whole number has to match; 200 is only the beginning of 2005.
    EXPECT_EQ(Ext.FindExtension(Flex, "200", index), erNumber);
    Ext.ExtCount = 0;
    Ext.Blocks[0].clear();
    Ext.Blocks[1].clear();
    EXPECT_EQ(Ext.FindExtension(Flex, "101", index), erNumber);
}

// ExtCount follows the last read while the working copy keeps its old length, so during an edit
// the two can disagree. The accessors have to check against the bytes of the working copy, not
// against ExtCount alone.
TEST_F(Extensions, AccessorsDuringAnEditSeeTheWorkingCopy) {
    Ext.BeginEdit();
    ASSERT_EQ(Ext.SetExtName(0, "Edited"), erDone);
    std::string name;
    Ext.GetExtName(0, name);
    EXPECT_EQ(name, "Edited");
    EXPECT_NE(Ext.Blocks[0].substr(4, 7), Counted("Edited", 7));
    // A read during the edit replaces Blocks with a longer table; the working
    // copy keeps the old length and accessors must not read past it.
    Comm.PbxModel = 2;
    Comm.Store[Bytes({0x25, 0x0A, 0x02, 0x00})] = ByteString(20 * 80, '\0');
    Comm.Store[Bytes({0x25, 0x0A, 0x01, 0x01})] = ByteString(20 * 16, '\0');
    ASSERT_TRUE(Ext.ReadFromPBX());
    EXPECT_EQ(Ext.ExtCount, 20);
    int cos = 0;
    // Record 15 is below the new count of 20, so it is not out of range, but the working copy
    // holds only 8 records. The answer is therefore erNotValid.
    EXPECT_EQ(Ext.GetCOS(15, cos), erNotValid);
    EXPECT_EQ(Ext.SetExtName(15, "x"), erNotValid);
    EXPECT_EQ(Ext.GetExtName(0, name), erDone);
    EXPECT_EQ(name, "Edited");
}

TEST_F(Extensions, ExtensionListSkipsRecordsWithoutANumberAndSortsByNumber) {
    // Names are stored in this code page and listed as UTF-8: the byte F6 becomes C3 B6.
    SetAnsiCodePage("CP1252");
    Ext.SetExtName(0, "J\xF6rg");
    Ext.SetExtName(1, "b");
    Ext.SetExtName(3, "c");
    Ext.SetExtName(6, "a");
    TDoubleStringList rows;
    // A row from before the fill, which must be gone afterwards.
    rows.Add({"stale"});
    FillExtensionList(Ext, Flex, rows);
    // Rows come in record order 0, 1, 3, 6. The other four records have no number that decodes and
    // are left out.
    std::vector<TStringList> expected = {{"101", "J\xC3\xB6rg"}, {"2005", "b"}, {"2005", "c"}, {"5", "a"}};
    ASSERT_EQ(rows.Count(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows.Row(i), expected[i]);
    SortRowsByColumn(rows, 0);
    EXPECT_EQ(rows.Row(0)[0], "101");
    // Numbers sort as text, so "5" comes after "2005".
    EXPECT_EQ(rows.Row(3)[0], "5");
    TDoubleStringList names;
    for (TStringList row : std::vector<TStringList>{{"1", "beta"}, {"2", "Alpha"}, {"3", "alpha"}, {"4", "_x"}, {"5"}})
        names.Add(row);
    SortRowsByColumn(names, 1);
    std::string order;
    for (size_t i = 0; i < names.Count(); ++i) order += names.Row(i)[0];
    // Alpha and alpha are equal once folded and stay in the order they were added. In ASCII '_'
    // lies between 'Z' and 'a', so its place after the letters depends on folding to upper case.
    EXPECT_EQ(order, "52314");  // a missing cell sorts as empty; '_' sorts after the folded letters
}

// Models 0 and 1 read the 80-byte block by records and so need a count beforehand; models 2 and 6
// read it whole and take the count from its length. The 16-byte block is read by records in all
// four cases.
TEST(ExtensionsRead, RecordAddressedOnSmallModelsWholeBlockOnOthers) {
    for (int model : {0, 1, 2, 6}) {
        SCOPED_TRACE(model);
        TFakeComm comm(model);
        comm.Store[Bytes({0x25, 0x0A, 0x02, 0x00})] = ByteString(304 * 80, '\x01');
        comm.Store[Bytes({0x25, 0x0A, 0x01, 0x01})] = ByteString(304 * 16, '\x02');
        TMainExtParameters ext(comm);
        ASSERT_TRUE(ext.ReadFromPBX());
        EXPECT_EQ(ext.ExtCount, 304);
        EXPECT_TRUE(ext.IsValid());
        ASSERT_EQ(comm.Requests.size(), 2u);
        const auto& first = comm.Requests[0];
        const auto& second = comm.Requests[1];
        if (model <= 1) {
            EXPECT_EQ(first.Op, FakeOp::ReadBlock);
            // The store is keyed by the four-byte id alone. A request by records carries two more
            // bytes in front, and for the second block these differ between the model groups.
            EXPECT_EQ(first.Address, Bytes({0x02, 0x02, 0x25, 0x0A, 0x02, 0x00}));
            EXPECT_EQ(first.Count, 304);
            EXPECT_EQ(first.Size, 80);
            EXPECT_EQ(second.Address, Bytes({0x01, 0x02, 0x25, 0x0A, 0x01, 0x01}));
        } else {
            EXPECT_EQ(first.Op, FakeOp::ReadWholeBlock);
            EXPECT_EQ(first.Address, Bytes({0x25, 0x0A, 0x02, 0x00}));
            EXPECT_EQ(second.Address, Bytes({0x02, 0x02, 0x25, 0x0A, 0x01, 0x01}));
        }
        EXPECT_EQ(second.Op, FakeOp::ReadBlock);
        EXPECT_EQ(second.Count, 304);
        EXPECT_EQ(second.Size, 16);
    }
}

// The count comes from dividing the length of the block by 80, before the validity check, so it
// can be set even when the read as a whole fails.
TEST(ExtensionsRead, WholeBlockSetsTheRecordCountAndFailuresLeaveItNotValid) {
    TFakeComm comm(3);
    comm.Store[Bytes({0x25, 0x0A, 0x02, 0x00})] = ByteString(1352 * 80 + 7, '\0');
    comm.Store[Bytes({0x25, 0x0A, 0x01, 0x01})] = ByteString(1352 * 16, '\0');
    TMainExtParameters ext(comm);
    // 7 stray bytes: the count is taken, but the lengths do not fit.
    EXPECT_FALSE(ext.ReadFromPBX());
    EXPECT_EQ(ext.ExtCount, 1352);
    EXPECT_FALSE(ext.IsValid());
    // A table that is not valid refuses to write and sends no request, so a broken read cannot
    // reach the PBX.
    EXPECT_FALSE(ext.WriteToPBX());
    EXPECT_EQ(comm.RequestsOf(FakeOp::WriteWholeBlock).size(), 0u);

    comm.Store[Bytes({0x25, 0x0A, 0x02, 0x00})].resize(1352 * 80);
    ASSERT_TRUE(ext.ReadFromPBX());
    // The count stays for a later record-addressed read; 1352 records of 80 bytes
    // need two requests.
    comm.PbxModel = 1;
    comm.Requests.clear();
    comm.Refuse(FakeOp::ReadBlock, Bytes({0x25, 0x0A, 0x01, 0x01}), 1);
    EXPECT_FALSE(ext.ReadFromPBX());
    EXPECT_EQ(comm.Oversized, 0);
    ASSERT_EQ(comm.Requests.size(), 3u);
    // 819 records are 65520 bytes, and one more would make 65600. The remaining 533 go into the
    // second request; the third is the refused one for the COS block.
    EXPECT_EQ(comm.Requests[0].Count, 819);
    EXPECT_EQ(comm.Requests[1].First, 819);
    EXPECT_EQ(comm.Requests[1].Count, 1352 - 819);
    // The first block stays as read although the second failed, and the empty second block is what
    // keeps the table from being valid.
    EXPECT_EQ(ext.Blocks[0].size(), 1352u * 80);
    EXPECT_TRUE(ext.Blocks[1].empty());
    EXPECT_FALSE(ext.IsValid());
}

}  // namespace
}  // namespace pbx
