/*
 * Turns text into the values editors work with and back: dates in three field orders, check
 * states, input masks rewritten for the line edit, and comma-separated lists. The functions share
 * no state and do not call one another. Their results stand on their own, except that
 * TextOfCheckState returns a reference into the caller's values.
 */
#include "editors/editor_values.h"

#include <cctype>
#include <string_view>
#include <vector>

namespace pbx {

namespace {

// 2000 is a leap year, 1900 is not.
bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the array; ParseDate checks that first.
int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

}  // namespace

// Any run of non-digits separates the numbers, and text after the third is ignored, such as a
// time. "5/3/24" in day-month-year order with thisYear 2025 gives 5 March 2024.
std::optional<TDate> ParseDate(std::string_view text, TDateOrder order, int thisYear) {
    std::vector<int> numbers;
    for (std::size_t i = 0; i < text.size() && numbers.size() < 3;) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) { ++i; continue; }
        long value = 0;
        std::size_t digits = 0;
        // The value stops growing at six digits so it cannot overflow, while the digit count runs
        // on and lets the next line reject an overlong number.
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits)
            if (value < 100000) value = value * 10 + (text[i] - '0');
        if (digits > 5) return std::nullopt;
        numbers.push_back(static_cast<int>(value));
    }
    if (numbers.size() < 3) return std::nullopt;
    TDate d;
    switch (order) {
        case TDateOrder::DayMonthYear: d = {numbers[2], numbers[1], numbers[0]}; break;
        case TDateOrder::MonthDayYear: d = {numbers[2], numbers[0], numbers[1]}; break;
        case TDateOrder::YearMonthDay: d = {numbers[0], numbers[1], numbers[2]}; break;
    }
    // A short year lands between 49 years back and 50 ahead. With thisYear 2025, 75 stays 2075 and
    // 76 becomes 1976; with 2060, 10 becomes 2110.
    if (d.Year < 100) {
        const int century = thisYear - thisYear % 100;
        d.Year += century;
        if (d.Year > thisYear + 50) d.Year -= 100;
        else if (d.Year <= thisYear - 50) d.Year += 100;
    }
    if (d.Year < 1 || d.Year > 9999 || d.Month < 1 || d.Month > 12) return std::nullopt;
    if (d.Day < 1 || d.Day > DaysInMonth(d.Year, d.Month)) return std::nullopt;
    return d;
}

TCheckState CheckStateOfText(std::string_view text, const TCheckValues& values, bool allowGrayed) {
    // False is compared first, so it wins if both values are the same text.
    if (text == values.False) return TCheckState::Unchecked;
    if (text == values.True) return TCheckState::Checked;
    return allowGrayed ? TCheckState::Grayed : TCheckState::Unchecked;
}

// The reference points into values and must not outlive it.
const std::string& TextOfCheckState(TCheckState state, const TCheckValues& values) {
    switch (state) {
        case TCheckState::Checked: return values.True;
        case TCheckState::Grayed: return values.Grayed;
        case TCheckState::Unchecked: break;
    }
    return values.False;
}

// The two mask syntaxes give '0' and '9' opposite meanings (required or optional digit), so they
// are swapped: "!90/90;1;_" becomes "09/09", losing the '!' and everything from the first
// unescaped ';'.
std::string ToLineEditMask(std::string_view mask) {
    std::string out;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        if (c == ';') break;
        if (c == '\\') {
            // The escaped character is copied unread, so it is neither translated nor taken as the
            // end; a lone backslash at the end is dropped.
            if (i + 1 < mask.size()) { out += '\\'; out += mask[++i]; }
            continue;
        }
        // "<>" ends case conversion, which the line edit writes as '!'. It is tested before the
        // switch, where a single '<' passes unchanged.
        if (c == '<' && i + 1 < mask.size() && mask[i + 1] == '>') { out += '!'; ++i; continue; }
        switch (c) {
            case '0': out += '9'; break;
            case '9': out += '0'; break;
            case 'L': out += 'A'; break;
            case 'l': out += 'a'; break;
            case 'A': out += 'N'; break;
            case 'a': out += 'n'; break;
            case 'C': out += 'X'; break;
            case 'c': out += 'x'; break;
            case '#': case '>': case '<': out += c; break;
            case '!': break;  // trimming of leading blanks: the line edit has no such mode
            default:
                // Literal here but a mask character to the line edit: escape it.
                if (std::string_view("NnXxDdHhBb[]{}").find(c) != std::string_view::npos) out += '\\';
                out += c;
        }
    }
    return out;
}

// Blanks separate items as commas do, and quotes protect both: a b,"c, d" gives three items, the
// last being c, d. Empty text gives no items, while a leading comma gives an empty first one.
std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t i = 0;
    while (i < text.size() && blank(text[i])) ++i;
    while (i < text.size()) {
        std::string item;
        if (text[i] == '"') {
            // A doubled quote stands for one quote in the item; without a closing quote the item
            // runs to the end of the text.
            for (++i; i < text.size(); ++i) {
                if (text[i] != '"') { item += text[i]; continue; }
                if (i + 1 < text.size() && text[i + 1] == '"') { item += '"'; ++i; continue; }
                ++i;  // the closing quote
                break;
            }
        } else {
            while (i < text.size() && text[i] != ',' && !blank(text[i])) item += text[i++];
        }
        items.push_back(std::move(item));
        while (i < text.size() && blank(text[i])) ++i;
        if (i < text.size() && text[i] == ',') {
            ++i;
            while (i < text.size() && blank(text[i])) ++i;
            if (i == text.size()) items.emplace_back();  // "a," ends in an empty item
        }
    }
    return items;
}

}  // namespace pbx
