#pragma once
// Which characters the grid's text editors take while the user types or pastes:
// the character sets of the number editors (extension numbers, dial strings),
// the typing rules of the IPv4 address editor, and the length limit of every
// text editor (names and labels must fit their PBX fields). No widget here, so
// the rules are tested without a window; the editors in qt/ apply them.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pbx {

// Ctrl+C, Backspace, Ctrl+V and Ctrl+X: the control characters a filtered edit
// always lets through, so clipboard keys and erasing keep working.
bool IsEditingControlChar(char32_t c);

// The ten decimal digits: the default set of a number editor.
inline constexpr std::u32string_view kDecimalDigits = U"0123456789";
// What a speed dial number may hold: digits and the dial characters.
inline constexpr std::u32string_view kDialCharacters = U"0123456789TP[]F#*";

// Why a speed-dial number cannot hold the character c, empty when it can or
// when c is only a separator of the written form (blank, '-', '.', '/', '(',
// ')'), which the number does without: "+" gives "the PBX dials digits, * and
// #; write the international prefix".
std::string DialCharacterProblem(char32_t c);
// The same for a whole number (UTF-8): the problem of its first refused
// character, "'+': the PBX dials digits, * and #; ..."; empty when none is.
std::string DialNumberProblem(std::string_view utf8);
// Whether c only separates the groups of a written number ("044 123-45-67").
bool IsDialSeparator(char32_t c);
// Why a name field cannot hold the character c in the PBX's code page ("the
// code page CP1252 has no character 'Ł'"); empty when it can.
std::string NameCharacterProblem(char32_t c);

// The bytes a text takes in the PBX's code page (names are stored in it, so
// their limits count bytes, not characters).
std::size_t CodePageLength(std::u32string_view text);

class TEditFilter {
public:
    // How the length limit measures a text; unset: in characters.
    using TLengthOf = std::function<std::size_t(std::u32string_view text)>;
    // Why a character is refused outright (it would change what the field
    // means if it were left out), empty for one the filter may drop or take.
    using TRefusal = std::function<std::string(char32_t c)>;

    // Any printable text, at most maxLength characters (0: no limit).
    static TEditFilter AnyText(std::size_t maxLength = 0);
    // Characters of `allowed` only (empty: the ten digits); with allowDecimal one
    // decimal separator, never as the first character.
    static TEditFilter Number(std::u32string_view allowed = {}, bool allowDecimal = false,
                              char32_t decimalSeparator = U'.', std::size_t maxLength = 0);
    // An IPv4 address as typed: digits and at most three dots, never a dot
    // first, 15 characters at most.
    static TEditFilter IpAddress();

    // Whether the character c, typed at position pos (0-based, in characters)
    // of text, is taken. Ctrl+C, Backspace, Ctrl+V and Ctrl+X always pass; any
    // other control character (Enter, Escape, Tab ...) never does.
    bool Accepts(std::u32string_view text, std::size_t pos, char32_t c) const;

    // The text after an edit changed `before` into `after` (typing, pasting,
    // dropping, undoing): the characters the edit inserted pass the filter one
    // by one, in order, as if typed; refused ones are dropped, and the length
    // limit cuts the rest. Deletions always stand. When `cursor` is given it
    // receives the caret position after the kept insertion.
    std::u32string Apply(std::u32string_view before, std::u32string_view after, std::size_t* cursor = nullptr) const;
    // What Apply left out of the inserted characters: refused ones (a line
    // break or tab of a paste among them) and those the length limit cut.
    // A typed character with a refusal reason is refused, and so is a whole
    // paste that holds one: nothing of it is taken, as dropping the character
    // would turn the text into another one ("+41 44" is not "4144").
    struct TOutcome {
        std::size_t Dropped = 0;
        std::size_t Cut = 0;
        std::string Refused;  // "'+' refused: the PBX dials ..."; empty when nothing was
    };
    std::u32string Apply(std::u32string_view before, std::u32string_view after, std::size_t* cursor,
                         TOutcome& outcome) const;

    std::size_t MaxLength() const { return MaxLength_; }
    // The same filter with its limit measured by lengthOf (CodePageLength for names).
    TEditFilter MeasuredBy(TLengthOf lengthOf) const;
    // The same filter refusing the characters `why` gives a reason for.
    TEditFilter Refusing(TRefusal why) const;

private:
    enum class TKind { AnyText, Number, IpAddress };
    TKind Kind_ = TKind::AnyText;
    std::u32string Allowed_;
    bool AllowDecimal_ = false;
    char32_t DecimalSeparator_ = U'.';
    std::size_t MaxLength_ = 0;
    TLengthOf LengthOf_;
    TRefusal Refusal_;

    // Whether the text, grown by one character, is within the length limit.
    bool FitsWith(std::u32string_view grown) const;

    bool TakesPrintable(std::u32string_view text, std::size_t pos, char32_t c) const;
};

}  // namespace pbx
