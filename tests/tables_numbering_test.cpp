// Flexible numbering: plan entries, feature numbers, FindPlan and SplitNumber.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_comm.h"
#include "tables/pbx_data_FlexibleNumbering.h"

namespace pbx {
namespace {

using test::TFakeComm;

// Lays out both blocks of a numbering table by hand and checks what its getters and searches
// answer from them. Fill turns plan entries and feature numbers into bytes, and the fixture calls
// it before each of its tests, so these begin from the same table and send nothing to the fake
// PBX. The last test goes the other way: it stores blocks in the fake PBX, checks the requests a
// read sends, and then lets the first block's read fail.
struct PlanEntry {
    int Entry;
    ByteString Field;  // the 4-byte counted field as stored
    int More;
};

// The count byte comes from the full text before the field is padded with 0xFF or cut to four
// bytes: "10" becomes 2, '1', '0', 0xFF.
ByteString Field(const std::string& digits) {
    ByteString f(1, static_cast<char>(digits.size()));
    f += digits;
    f.resize(4, static_cast<char>(0xFF));
    return f;
}

// A valid table with the given plan entries and feature numbers.
void Fill(TFlexNumber& flex, const std::vector<PlanEntry>& plan, const std::vector<std::pair<int, std::string>>& features) {
    ByteString p(512, static_cast<char>(0xFF)), f(1024, static_cast<char>(0xFF));
    // Each plan record takes 8 bytes. Resetting the first five gives an unlisted entry a zero
    // count and no additional digits; otherwise its count byte would stay 0xFF.
    for (int j = 0; j < 64; ++j) p.replace(static_cast<size_t>(j) * 8, 5, Bytes({0, 0xFF, 0xFF, 0xFF, 0}));
    for (const PlanEntry& e : plan) {
        // Entries are numbered from 1, so entry 64 starts at 63 * 8 = 504. Field must be exactly
        // four bytes, or replace would change the block's length and shift what follows.
        p.replace(static_cast<size_t>(e.Entry - 1) * 8, 4, e.Field);
        p[static_cast<size_t>(e.Entry - 1) * 8 + 4] = static_cast<char>(e.More);
    }
    // Feature numbers are indexed from 0. "#9999999" has eight characters, so its field keeps the
    // count 8 but has room for only the first seven.
    for (const auto& [k, text] : features) {
        ByteString field(1, static_cast<char>(text.size()));
        field += text;
        field.resize(8, static_cast<char>(0xFF));
        f.replace(static_cast<size_t>(k) * 8, 8, field);
    }
    flex.Blocks[0] = p;
    flex.Blocks[1] = f;
}

class FlexNumbering : public ::testing::Test {
protected:
    TFakeComm Comm;
    TFlexNumber Flex{Comm};
    void SetUp() override {
        // Entry 6 is given as raw bytes because its count of 5 must exceed the three characters
        // behind it.
        Fill(Flex,
             {{1, Field("1"), 2}, {2, Field("10"), 1}, {3, Field(""), 2}, {4, Field("7"), 3}, {5, Field("6"), 0},
              {64, Field("99"), 1}, {6, Bytes({5, '1', '2', '3'}), 0}},
             {{0, "*1"}, {3, "7"}, {127, "#9999999"}});
    }
};

TEST_F(FlexNumbering, FieldsAndTheirRanges) {
    ASSERT_TRUE(Flex.IsValid());
    EXPECT_EQ(Flex.LeadingDigits(1), "1");
    EXPECT_EQ(Flex.AdditionalDigits(1), 2);
    EXPECT_EQ(Flex.LeadingDigits(64), "99");
    EXPECT_EQ(Flex.LeadingDigits(0), "");
    EXPECT_EQ(Flex.LeadingDigits(65), "");
    EXPECT_EQ(Flex.AdditionalDigits(65), 0);
    // A length byte of 5 yields the first 3 characters only.
    EXPECT_EQ(Flex.LeadingDigits(6), "123");
    EXPECT_EQ(Flex.FeatureNumber(3), "7");
    EXPECT_EQ(Flex.FeatureNumber(127), "#999999");  // cap 7
    EXPECT_EQ(Flex.FeatureNumber(128), "");
    EXPECT_EQ(Flex.FeatureNumber(-1), "");
}

// A number fits when it starts with the leading digits and has exactly the additional digits after
// them: "995" is "99" plus one. "123" fits entry 6 as well, yet entry 1 wins because it comes
// first.
TEST_F(FlexNumbering, FindPlanTakesTheFirstEntryWhosePrefixAndLengthFit) {
    struct Case {
        std::string Number;
        int Entry;
    } cases[] = {
        {"105", 1},     // entry 1 (1 + 2 digits) before entry 2 (10 + 1 digit)
        {"123", 1},
        {"12", 0},      // too short for every entry
        {"1234", 0},    // too long for entry 1
        {"7123", 4},
        {"6", 5},
        {"61", 0},
        {"995", 64},
        {"", 0},
        {"23", 0},      // entry 3 has no leading digits and never matches
        {"x05", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Flex.FindPlan(c.Number), c.Entry) << c.Number;
}

TEST_F(FlexNumbering, SplitNumberGivesTheTrailingPart) {
    int entry = 0;
    std::string trailing;
    ASSERT_TRUE(Flex.SplitNumber("123", entry, trailing));
    EXPECT_EQ(entry, 1);
    EXPECT_EQ(trailing, "23");
    ASSERT_TRUE(Flex.SplitNumber("6", entry, trailing));
    EXPECT_EQ(entry, 5);
    EXPECT_EQ(trailing, "");
    EXPECT_FALSE(Flex.SplitNumber("12", entry, trailing));
    // A failed split resets the entry, so the 5 from the previous call does not survive.
    EXPECT_EQ(entry, 0);
}

TEST_F(FlexNumbering, NotValidTableAnswersEmpty) {
    // One byte missing from the feature block is enough to silence the plan fields too, although
    // their own block is whole.
    Flex.Blocks[1].pop_back();
    EXPECT_FALSE(Flex.IsValid());
    EXPECT_EQ(Flex.LeadingDigits(1), "");
    EXPECT_EQ(Flex.AdditionalDigits(1), 0);
    EXPECT_EQ(Flex.FindPlan("123"), 0);
}

TEST(FlexNumberingRead, TwoRecordReadsAndAFailedFirstRead) {
    TFakeComm comm(3);
    comm.Store[Bytes({0x21, 0x03, 0x02, 0x00})] = ByteString(512, 'a');
    comm.Store[Bytes({0x42, 0x01, 0x01, 0x01})] = ByteString(1024, 'b');
    TFlexNumber flex(comm);
    ASSERT_TRUE(flex.ReadFromPBX());
    ASSERT_EQ(comm.Requests.size(), 2u);
    EXPECT_EQ(comm.Requests[0].Address, Bytes({0x01, 0x12, 0x21, 0x03, 0x02, 0x00}));
    EXPECT_EQ(comm.Requests[0].Count, 64);
    EXPECT_EQ(comm.Requests[0].Size, 8);
    EXPECT_EQ(comm.Requests[1].Address, Bytes({0x01, 0x02, 0x42, 0x01, 0x01, 0x01}));
    EXPECT_EQ(comm.Requests[1].Count, 128);
    EXPECT_TRUE(flex.IsValid());

    comm.Refuse(test::FakeOp::ReadBlock, Bytes({0x21, 0x03, 0x02, 0x00}), 2);
    // Both blocks were filled by the first read. The failed one empties them both, so old feature
    // numbers cannot be used beside a missing plan.
    EXPECT_FALSE(flex.ReadFromPBX());
    EXPECT_EQ(comm.Requests.size(), 3u);  // the second block is not asked for
    EXPECT_TRUE(flex.Blocks[0].empty());
    EXPECT_TRUE(flex.Blocks[1].empty());
    EXPECT_FALSE(flex.IsValid());
}

}  // namespace
}  // namespace pbx
