// The character rules of the grid's text editors, without a window: what a
// typed character does, and what survives a paste or any other edit.
#include <gtest/gtest.h>

#include "editors/editor_filters.h"
#include "tables/ansi_codepage.h"

namespace pbx {
namespace {

// One keystroke: Text is what the cell holds before it, Pos the index where the character would go
// in, Char its code. Control keys are given by number, as 8 for Backspace and 22 for Ctrl+V.
struct TTypedCase {
    const char* Name;
    TEditFilter Filter;
    std::u32string Text;
    std::size_t Pos;
    char32_t Char;
    bool Taken;
};

// The same character can be judged differently by where it goes: the comma is taken after "1" but
// refused in front of "15". Editing and clipboard codes (3, 8, 22, 24) have to pass although they
// are no digits, and Backspace also when the text is full, or a full cell could not be shortened.
// Enter, Escape and Tab are refused as text.
TEST(EditorFilters, TypedCharacters) {
    const TEditFilter digits = TEditFilter::Number();
    // With the comma as separator a dot is refused, so exactly one of the two works in a given
    // locale.
    const TEditFilter decimal = TEditFilter::Number({}, true, U',');
    // Decimals are off here, so the dot passed as separator has no effect; the last argument caps
    // the text at 32 characters.
    const TEditFilter dial = TEditFilter::Number(kDialCharacters, false, U'.', 32);
    const TEditFilter ip = TEditFilter::IpAddress();
    const TEditFilter name = TEditFilter::AnyText(23);
    const TTypedCase cases[] = {
        {"a digit", digits, U"12", 2, U'3', true},
        {"a letter", digits, U"12", 2, U'a', false},
        {"a space", digits, U"12", 2, U' ', false},
        {"a minus sign", digits, U"", 0, U'-', false},
        {"Ctrl+C", digits, U"12", 2, 3, true},
        {"Backspace", digits, U"12", 2, 8, true},
        {"Ctrl+V", digits, U"12", 2, 22, true},
        {"Ctrl+X", digits, U"12", 2, 24, true},
        {"Enter", digits, U"12", 2, 13, false},
        {"Escape", digits, U"12", 2, 27, false},
        {"Tab", name, U"ab", 2, 9, false},
        {"a separator where decimals are off", digits, U"1", 1, U'.', false},
        {"the locale's separator after a digit", decimal, U"1", 1, U',', true},
        {"another separator", decimal, U"1", 1, U'.', false},
        {"a second separator", decimal, U"1,5", 3, U',', false},
        {"a separator into an empty text", decimal, U"", 0, U',', false},
        {"a separator before the text", decimal, U"15", 0, U',', false},
        {"a dial character", dial, U"12", 2, U'P', true},
        {"every dial character", dial, U"", 0, U'#', true},
        {"a lower-case dial letter", dial, U"12", 2, U'p', false},
        {"an upper-case letter outside the set", dial, U"12", 2, U'A', false},
        {"the 33rd dial character", dial, std::u32string(32, U'1'), 32, U'1', false},
        {"Backspace at the limit", dial, std::u32string(32, U'1'), 32, 8, true},
        {"an address digit", ip, U"192.168", 7, U'1', true},
        {"a dot after a digit", ip, U"192", 3, U'.', true},
        {"a leading dot", ip, U"", 0, U'.', false},
        {"a dot before the text", ip, U"192", 0, U'.', false},
        {"a fourth dot", ip, U"1.2.3.4", 7, U'.', false},
        {"a sixteenth character", ip, U"255.255.255.255", 15, U'5', false},
        {"a letter in an address", ip, U"1", 1, U'a', false},
        {"a name character", name, U"Reception", 9, U'!', true},
        {"the 24th name character", name, std::u32string(23, U'x'), 23, U'y', false},
    };
    for (const TTypedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Filter.Accepts(c.Text, c.Pos, c.Char), c.Taken);
    }
}

// Before and After are whole texts. Where the paste went, or what was selected, is not passed, so
// the filter can only tell the new part by comparing the two. Cursor is where the caret must stand
// in Expected.
struct TChangeCase {
    const char* Name;
    TEditFilter Filter;
    std::u32string Before, After, Expected;
    std::size_t Cursor;
};

TEST(EditorFilters, PastedAndEditedText) {
    const TEditFilter digits = TEditFilter::Number();
    const TEditFilter ip = TEditFilter::IpAddress();
    const TChangeCase cases[] = {
        {"a paste keeps only the taken characters", digits, U"1", U"1 0-2a3", U"1023", 4},
        {"a paste into the middle", digits, U"19", U"1x2y9", U"129", 2},
        {"a paste over a selection", digits, U"1xx9", U"1239", U"1239", 3},
        {"a deletion stands", digits, U"123", U"13", U"13", 1},
        {"deleting everything", ip, U"1.2.3.4", U"", U"", 0},
        {"a pasted address gets three dots at most", ip, U"", U"10.0.0.1.2", U"10.0.0.12", 9},
        {"dots pasted behind existing dots", ip, U"1.2.3", U"1.2.3...4", U"1.2.3.4", 7},
        {"a paste stops at 15 characters", ip, U"", U"1234567890123456789", U"123456789012345", 15},
        {"a paste leaves out line breaks and tabs", TEditFilter::AnyText(), U"", U"ab\tc\nd", U"abcd", 4},
        {"a name paste is cut at 23 characters", TEditFilter::AnyText(23), U"", std::u32string(30, U'n'),
         std::u32string(23, U'n'), 23},
        {"an unchanged text", digits, U"12", U"12", U"12", 2},
    };
    for (const TChangeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // 99 is beyond every expected position, so a call that leaves the cursor unset fails, also
        // in the rows that expect 0.
        std::size_t cursor = 99;
        EXPECT_EQ(c.Filter.Apply(c.Before, c.After, &cursor), c.Expected);
        EXPECT_EQ(cursor, c.Cursor);
    }
}

TEST(EditorFilters, TextOutsideTheRulesIsKeptUntilChanged) {
    // A cell may hold what nobody could type (a workbook import); an edit that
    // only appends keeps the old text and filters the new part.
    EXPECT_EQ(TEditFilter::Number().Apply(U"ab", U"ab1c"), U"ab1");
    // The old text is already over the limit of 3: it is not cut, but there is no room for the
    // "g".
    EXPECT_EQ(TEditFilter::AnyText(3).Apply(U"abcdef", U"abcdefg"), U"abcdef");
}

TEST(EditorFilters, NameLimitsCountCodePageBytes) {
    // Names are stored in the PBX's code page, one byte a character.
    const TEditFilter name = TEditFilter::AnyText(23).MeasuredBy(CodePageLength);
    // An umlaut takes two bytes in UTF-8, so a count of UTF-8 bytes would give 46 here and cut the
    // name at half its length.
    const std::u32string umlauts(23, U'\u00E4');
    EXPECT_EQ(CodePageLength(umlauts), 23u);
    EXPECT_EQ(name.Apply(U"", umlauts + U"x"), umlauts);
    // The code pages are single-byte tables: a Cyrillic name under CP1251 is one byte a letter too.
    const std::string saved = AnsiCodePage();
    // The code page is global to the process and CodePageLength depends on it. The checks below
    // are EXPECT, not ASSERT, so that a failing one still reaches the line that puts the old page
    // back for the tests that follow.
    SetAnsiCodePage("CP1251");
    const std::u32string cyrillic(24, U'\u0416');
    EXPECT_EQ(CodePageLength(cyrillic), 24u);
    EXPECT_EQ(name.Apply(U"", cyrillic), cyrillic.substr(0, 23));
    // The limit from both sides: 22 letters and one more make 23 and fit, 23 and one more do not.
    EXPECT_TRUE(name.Accepts(cyrillic.substr(0, 22), 22, U'\u0416'));
    EXPECT_FALSE(name.Accepts(cyrillic.substr(0, 23), 23, U'\u0416'));
    SetAnsiCodePage(saved);
}

TEST(EditorFilters, CharactersThatWouldChangeTheTextAreRefusedWithTheirReason) {
    // A refused character is never left out of a paste: the whole paste is
    // refused, and the outcome says why.
    const std::string plus = "the PBX dials digits, * and #; write the international prefix";
    // The checker passed to Refusing supplies the reason text. Characters it objects to stop the
    // whole paste, while separators such as spaces, brackets and hyphens are still just left out.
    const TEditFilter dial = TEditFilter::Number(kDialCharacters, false, U'.', 32).Refusing(DialCharacterProblem);
    const std::string saved = AnsiCodePage();
    // The rows rely on this page: it has U+00EB but not U+0141, and its name is part of the
    // expected message.
    SetAnsiCodePage("CP1252");
    const TEditFilter name = TEditFilter::AnyText(23).MeasuredBy(CodePageLength).Refusing(NameCharacterProblem);
    struct Case {
        const char* Name;
        // A reference, so the filters above must outlive the table.
        const TEditFilter& Filter;
        std::u32string Before, After, Expected;
        // UTF-8 text, hence U+0141 as the bytes C5 81. It names the first offending character: in
        // "1-800-FLOWERS" that is L, since F is a dial character.
        std::string Refused;
        // Counts characters left out of a paste that went through: "(044) 123-45 67" loses two
        // brackets, two spaces and a hyphen, so 5. A refused paste reports 0, even with hyphens
        // before the refused letter.
        std::size_t Dropped;
    } cases[] = {
        {"a typed '+'", dial, U"", U"+", U"", "'+' refused: " + plus, 0},
        {"a pasted international number", dial, U"00", U"00+41 44-123", U"00", "'+' refused: " + plus, 0},
        {"a pasted letter", dial, U"", U"1-800-FLOWERS", U"", "'L' refused: the PBX dials digits, * and #, with T, P, "
                                                              "F, [ and ] (upper case); 'L' is none of them", 0},
        {"separators of a written number are left out", dial, U"", U"(044) 123-45 67", U"0441234567", "", 5},
        {"a typed letter of the code page", name, U"Zo", U"Zo\u00EB", U"Zo\u00EB", "", 0},
        {"a typed letter outside the code page", name, U"", U"\u0141", U"",
         "'\xC5\x81' refused: the code page CP1252 has no character '\xC5\x81'", 0},
        {"a pasted name with one", name, U"x", U"x\u0141ukasz", U"x",
         "'\xC5\x81' refused: the code page CP1252 has no character '\xC5\x81'", 0},
        {"a pasted tab is still only left out", name, U"", U"a\tb", U"ab", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Fresh for each row, so that a reason or count from the row before cannot make this one
        // pass.
        TEditFilter::TOutcome outcome;
        std::size_t cursor = 99;
        EXPECT_EQ(c.Filter.Apply(c.Before, c.After, &cursor, outcome), c.Expected);
        EXPECT_EQ(outcome.Refused, c.Refused);
        EXPECT_EQ(outcome.Dropped, c.Dropped);
    }
    // Accepts gives only yes or no; the reason for a refusal comes from the outcome of Apply.
    EXPECT_FALSE(dial.Accepts(U"1", 1, U'+'));
    EXPECT_TRUE(dial.Accepts(U"1", 1, U'#'));
    EXPECT_FALSE(name.Accepts(U"", 0, U'\u0141'));
    // The check of a whole number passes over the space as the filter does, and words its finding
    // without "refused".
    EXPECT_EQ(DialNumberProblem("0041 44"), "");
    EXPECT_EQ(DialNumberProblem("+41 44"), "'+': " + plus);
    SetAnsiCodePage(saved);
}

}  // namespace
}  // namespace pbx
