#pragma once
// How the date, check and mask editors turn a cell's text into their value and
// back: reading a date typed as day, month, year; the three texts of a check
// cell; and the input-mask notation the property grid's rows are written in.
// No widget here, so the rules are tested without a window.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pbx {

struct TDate {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    bool operator==(const TDate&) const = default;
};

// The order in which a date text names its parts.
enum class TDateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

// Reads the first three numbers of text, in the given order, whatever separates
// them ("15.12.2026", "15/12/26", "15-12-2026"). A year under 100 lies within 50
// years of `thisYear` (26 gives 2026 in 2026, 80 gives 1980). Nothing when the
// text holds fewer than three numbers or they name no real day.
std::optional<TDate> ParseDate(std::string_view text, TDateOrder order, int thisYear);

// The texts a check cell holds for its three states.
struct TCheckValues {
    std::string False = "False";
    std::string True = "True";
    std::string Grayed;
};

enum class TCheckState { Unchecked, Checked, Grayed };

// The state a cell text stands for: the false text unchecked, the true text
// checked, anything else grayed when grayed is allowed, else unchecked.
TCheckState CheckStateOfText(std::string_view text, const TCheckValues& values, bool allowGrayed);
// The cell text of a state.
const std::string& TextOfCheckState(TCheckState state, const TCheckValues& values);

// Turns an edit mask in the notation the settings rows use ("!99/99/00;1;_":
// 0 digit, 9 optional digit, L letter, l optional letter, A letter or digit,
// a optional, C any character, c optional, # optional digit or sign, > upper
// case, < lower case, <> no case change, \ next character literal, ! dropped;
// the part from the first unescaped ';' on is not the mask) into the notation
// of the toolkit's line edit (9, 0, A, a, N, n, X, x, #, >, <, !, \).
std::string ToLineEditMask(std::string_view mask);

// The items of a comma text, as the choice lists of the settings are written:
// items separated by commas or blanks; a double-quoted item keeps its commas and
// blanks and loses its quotes ("\"7 bits\",\"8 bits\"" gives 7 bits and 8 bits);
// two commas in a row give an empty item.
std::vector<std::string> SplitCommaText(std::string_view text);

}  // namespace pbx
