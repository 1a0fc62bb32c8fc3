// The checks of a typed extension number that the extensions grid and the
// workbook import share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/keys_tables.h"
#include "views/extension_number_check.h"
#include "views/frame_MainExtList.h"

namespace pbx {
namespace {

using test::KeysTables;

// Plan entries "1"+2, "10"+2 and "15"+2; records 105, 102, none, 1060.
class ExtensionNumberCheck : public ::testing::Test {
protected:
    KeysTables T{4, {"105", "102", "103", "104"}};
    TMainExtDSlist Rows;

    void SetUp() override {
        T.SetPlan(2, "10", 2);
        T.SetPlan(3, "15", 2);
        ASSERT_EQ(T.Ext->SetExtNumber(*T.Flex, 3, "1060"), erDone);
        T.Ext->Blocks[0].replace(2 * 80, 4, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
        Rows.LoadFromTable(*T.Ext, *T.Flex);
    }
    void SetCell(std::size_t row, const std::string& text) { Rows.Row(row)[TMainExtDSlist::colExtension] = text; }
    TExtNumberCheck Check(std::size_t row, const std::string& text) {
        return CheckExtensionNumber(*T.Flex, HeldExtensionNumbers(Rows, *T.Ext, *T.Flex), row, text);
    }
};

TEST_F(ExtensionNumberCheck, OneTypedNumberAgainstTheOtherRows) {
    struct Case {
        std::size_t Row;
        const char* Text;
        TExtNumberFault Fault;
        int OtherRow;
    } cases[] = {
        {1, "", TExtNumberFault::None, -1},
        {1, "1070", TExtNumberFault::None, -1},
        {1, "1060", TExtNumberFault::SameNumber, 3},
        {1, "1050", TExtNumberFault::OtherIsPrefix, 0},
        {1, "10", TExtNumberFault::NoPlanEntry, -1},
        {1, "105", TExtNumberFault::SameNumber, 0},
        {0, "105", TExtNumberFault::None, -1},  // the number the row already holds
        {2, "106", TExtNumberFault::PrefixOfOther, 3},
        {1, "1 5", TExtNumberFault::NotDigits, -1},
        {1, "10 ", TExtNumberFault::NotDigits, -1},
        {1, " 10", TExtNumberFault::NotDigits, -1},
        {1, "1\t5", TExtNumberFault::NotDigits, -1},
        {1, "1A5", TExtNumberFault::NotDigits, -1},
        {1, "1\xC3\xA9", TExtNumberFault::NotDigits, -1},
        {1, "1*5", TExtNumberFault::NotDigits, -1},
        {1, "99", TExtNumberFault::NoPlanEntry, -1},
        {1, "1999", TExtNumberFault::NoPlanEntry, -1},
    };
    for (const Case& c : cases) {
        TExtNumberCheck check = Check(c.Row, c.Text);
        EXPECT_EQ(check.Fault, c.Fault) << "row " << c.Row << " '" << c.Text << "'";
        EXPECT_EQ(check.OtherRow, c.OtherRow) << "row " << c.Row << " '" << c.Text << "'";
        EXPECT_EQ(check.Accepted(), c.Fault == TExtNumberFault::None);
        EXPECT_EQ(check.Reason().empty(), check.Accepted());
    }
}

TEST_F(ExtensionNumberCheck, ComparesWithWhatEveryRowWillHold) {
    // An emptied cell keeps the table's number: 1060 still conflicts.
    SetCell(3, "");
    EXPECT_EQ(Check(1, "1060").Fault, TExtNumberFault::SameNumber);
    // An unsent edit counts, and frees the number it replaces.
    SetCell(3, "1070");
    EXPECT_TRUE(Check(1, "1060").Accepted());
    EXPECT_EQ(Check(1, "1070").Fault, TExtNumberFault::SameNumber);
    // A cell the table would refuse keeps the table's number too.
    SetCell(3, "10 70");
    EXPECT_EQ(Check(1, "1060").Fault, TExtNumberFault::SameNumber);
    EXPECT_TRUE(Check(1, "1070").Accepted());
}

TEST_F(ExtensionNumberCheck, ReasonsNameTheOtherRecordAndNumber) {
    EXPECT_EQ(Check(1, "1050").Reason(), "begins with 105, the number of extension record 1");
    EXPECT_EQ(Check(2, "106").Reason(), "is the beginning of 1060, the number of extension record 4");
    EXPECT_EQ(Check(1, "1060").Reason(), "is also the number of extension record 4");
    EXPECT_EQ(Check(1, "1A").Reason(), "is not digits only");
}

TEST_F(ExtensionNumberCheck, TheMessageOfTheGrid) {
    EXPECT_EQ(frame_MainExtList::wrongextnummsg,
              "Wrong Extension number!\r\rProbable reasons:\r \xE2\x80\xA2 wrong leading digits (conflict with Flex num "
              "plan)\r \xE2\x80\xA2 the number coincides with others Extensions");
}

std::vector<std::pair<std::size_t, TExtNumberFault>> Verdicts(const std::vector<TExtNumberVerdict>& v) {
    std::vector<std::pair<std::size_t, TExtNumberFault>> out;
    for (const auto& x : v) out.emplace_back(x.Row, x.Check.Fault);
    return out;
}

TEST_F(ExtensionNumberCheck, ChangedRowsOfAnImport) {
    using F = TExtNumberFault;
    using V = std::vector<std::pair<std::size_t, TExtNumberFault>>;
    // Unchanged and empty cells are no change.
    EXPECT_TRUE(CheckChangedExtensionNumbers(Rows, *T.Ext, *T.Flex).empty());
    SetCell(3, "");
    EXPECT_TRUE(CheckChangedExtensionNumbers(Rows, *T.Ext, *T.Flex).empty());

    // Two records swap their numbers.
    SetCell(0, "1060");
    SetCell(3, "105");
    EXPECT_EQ(Verdicts(CheckChangedExtensionNumbers(Rows, *T.Ext, *T.Flex)), (V{{0, F::None}, {3, F::None}}));

    // Two rows typed with the same new number are both refused.
    Rows.LoadFromTable(*T.Ext, *T.Flex);
    SetCell(1, "170");
    SetCell(2, "170");
    EXPECT_EQ(Verdicts(CheckChangedExtensionNumbers(Rows, *T.Ext, *T.Flex)),
              (V{{1, F::SameNumber}, {2, F::SameNumber}}));

    // A refused row keeps its number, which refuses a row that took it.
    Rows.LoadFromTable(*T.Ext, *T.Flex);
    SetCell(0, "1 70");   // refused: 105 stays
    SetCell(1, "105");    // would take 105
    SetCell(2, "170");
    EXPECT_EQ(Verdicts(CheckChangedExtensionNumbers(Rows, *T.Ext, *T.Flex)),
              (V{{0, F::NotDigits}, {1, F::SameNumber}, {2, F::None}}));

    // A cascade: 1500 and 150 refuse each other; row 0 then keeps 105, which
    // refuses row 3 in the next pass.
    Rows.LoadFromTable(*T.Ext, *T.Flex);
    SetCell(0, "1500");
    SetCell(3, "105");
    SetCell(1, "150");
    auto v = CheckChangedExtensionNumbers(Rows, *T.Ext, *T.Flex);
    EXPECT_EQ(Verdicts(v), (V{{0, F::OtherIsPrefix}, {1, F::PrefixOfOther}, {3, F::SameNumber}}));
}

}  // namespace
}  // namespace pbx
