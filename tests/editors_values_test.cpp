// How the date, check, mask and choice editors read and write cell texts,
// without a window.
#include <gtest/gtest.h>

#include "editors/editor_values.h"

namespace pbx {
namespace {

// One row: Text is read in Order, and an empty Expected means ParseDate must refuse the text.
struct TDateCase {
    const char* Text;
    TDateOrder Order;
    std::optional<TDate> Expected;
};

TEST(EditorValues, DatesAreReadDayMonthYear) {
    // Dots, slashes, dashes and blanks all separate, and a leading blank is skipped. A date must
    // exist: 29.02 passes in leap year 2024 but not in 2026. The order is never guessed, so
    // 12.15.2026 is refused as day-month-year instead of being read with the month first.
    const TDateCase cases[] = {
        {"15.12.2026", TDateOrder::DayMonthYear, TDate{2026, 12, 15}},
        {"15/12/26", TDateOrder::DayMonthYear, TDate{2026, 12, 15}},
        {"1-2-1999", TDateOrder::DayMonthYear, TDate{1999, 2, 1}},
        {" 3 4 80", TDateOrder::DayMonthYear, TDate{1980, 4, 3}},
        {"29.02.2024", TDateOrder::DayMonthYear, TDate{2024, 2, 29}},
        {"29.02.2026", TDateOrder::DayMonthYear, std::nullopt},
        {"31.04.2026", TDateOrder::DayMonthYear, std::nullopt},
        {"12.15.2026", TDateOrder::DayMonthYear, std::nullopt},
        {"12/15/26", TDateOrder::MonthDayYear, TDate{2026, 12, 15}},
        {"2026-12-15", TDateOrder::YearMonthDay, TDate{2026, 12, 15}},
        {"15.12", TDateOrder::DayMonthYear, std::nullopt},
        {"", TDateOrder::DayMonthYear, std::nullopt},
        {"today", TDateOrder::DayMonthYear, std::nullopt},
        {"0.1.2026", TDateOrder::DayMonthYear, std::nullopt},
        {"1.1.9999999", TDateOrder::DayMonthYear, std::nullopt},
    };
    for (const TDateCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // The 2026 is the reference year for two-digit years and leaves four-digit ones alone:
        // "80" gives 1980, since 2080 would lie 54 years ahead.
        EXPECT_EQ(ParseDate(c.Text, c.Order, 2026), c.Expected);
    }
}

TEST(EditorValues, TwoDigitYearsLieWithinFiftyYears) {
    // 2076 lies exactly 50 years after 2026 and is still accepted; 77 would be 51 years ahead, so
    // it drops a century to 1977.
    EXPECT_EQ(ParseDate("1.1.76", TDateOrder::DayMonthYear, 2026)->Year, 2076);
    EXPECT_EQ(ParseDate("1.1.77", TDateOrder::DayMonthYear, 2026)->Year, 1977);
    EXPECT_EQ(ParseDate("1.1.00", TDateOrder::DayMonthYear, 2026)->Year, 2000);
}

TEST(EditorValues, CheckTexts) {
    const TCheckValues yesNo{"No", "Yes", "Maybe"};
    // Matching is case-sensitive. A text equal to neither "No" nor "Yes" is Grayed where that is
    // allowed and Unchecked otherwise, so "yes" does not count as checked.
    struct {
        const char* Text;
        bool AllowGrayed;
        TCheckState Expected;
    } const cases[] = {
        {"No", false, TCheckState::Unchecked},   {"Yes", false, TCheckState::Checked},
        {"Maybe", false, TCheckState::Unchecked}, {"Maybe", true, TCheckState::Grayed},
        {"yes", true, TCheckState::Grayed},       {"", false, TCheckState::Unchecked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(CheckStateOfText(c.Text, yesNo, c.AllowGrayed), c.Expected);
    }
    EXPECT_EQ(TextOfCheckState(TCheckState::Checked, yesNo), "Yes");
    EXPECT_EQ(TextOfCheckState(TCheckState::Unchecked, yesNo), "No");
    EXPECT_EQ(TextOfCheckState(TCheckState::Grayed, yesNo), "Maybe");
    const TCheckValues defaults;
    EXPECT_EQ(defaults.False, "False");
    EXPECT_EQ(defaults.True, "True");
    EXPECT_EQ(defaults.Grayed, "");
}

TEST(EditorValues, MasksInTheLineEditNotation) {
    // The digit signs swap: 9 is an optional digit in the source but a required one in a line
    // edit, and 0 the reverse. The leading "!" and everything from the first unescaped semicolon
    // on are dropped.
    EXPECT_EQ(ToLineEditMask("!99/99/00;1;_"), "00/00/99");
    EXPECT_EQ(ToLineEditMask("LlAaCc#"), "AaNnXx#");
    // "<>" ends case conversion, which a line edit writes as "!".
    EXPECT_EQ(ToLineEditMask(">LL<ll<>aa"), ">AA<aa!nn");
    // N and x are plain text in the source mask but mask signs in a line edit, so they gain a
    // backslash; the 0 already escaped stays as it is.
    EXPECT_EQ(ToLineEditMask("\\0N-x"), "\\0\\N-\\x");
    EXPECT_EQ(ToLineEditMask("000\\;0;0"), "999\\;9");
}

TEST(EditorValues, CommaTexts) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitCommaText("COM1,COM2,COM3"), (V{"COM1", "COM2", "COM3"}));
    EXPECT_EQ(SplitCommaText("\"7 bits\",\"8 bits\""), (V{"7 bits", "8 bits"}));
    EXPECT_EQ(SplitCommaText("None, Odd ,Even"), (V{"None", "Odd", "Even"}));
    // An unquoted blank separates items just as a comma does, which is why "7 bits" above needs
    // its quotes.
    EXPECT_EQ(SplitCommaText("a b"), (V{"a", "b"}));
    EXPECT_EQ(SplitCommaText("a,,b"), (V{"a", "", "b"}));
    // A trailing comma leaves one more, empty item, whereas the empty text below gives no items at
    // all.
    EXPECT_EQ(SplitCommaText("a,"), (V{"a", ""}));
    EXPECT_EQ(SplitCommaText("\"say \"\"hi\"\"\",x"), (V{"say \"hi\"", "x"}));
    EXPECT_EQ(SplitCommaText(""), V{});
}

}  // namespace
}  // namespace pbx
