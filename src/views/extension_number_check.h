#pragma once
// The checks of a typed extension number, shared by the extensions grid and
// the workbook import: a number is digits only, splits by the numbering plan,
// and neither equals nor is a prefix of (or has as prefix) the number another
// extension will hold.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pbx {

class TFlexNumber;
class TMainExtParameters;
class TMainExtDSlist;

namespace frame_MainExtList {
// The message box text of a refused number ("\r" is a line break).
inline constexpr std::string_view wrongextnummsg =
    "Wrong Extension number!\r\rProbable reasons:\r \u2022 wrong leading digits (conflict with Flex num plan)\r"
    " \u2022 the number coincides with others Extensions";
}  // namespace frame_MainExtList

enum class TExtNumberFault {
    None,          // accepted
    NotDigits,     // holds a character other than 0-9
    NoPlanEntry,   // no numbering plan entry takes it (leading digits and length)
    SameNumber,    // another extension holds the same number
    PrefixOfOther, // it is the beginning of another extension's number
    OtherIsPrefix, // another extension's number is its beginning
};

struct TExtNumberCheck {
    TExtNumberFault Fault = TExtNumberFault::None;
    int OtherRow = -1;        // 0-based row of the conflicting extension
    std::string OtherNumber;  // the number that row holds

    bool Accepted() const { return Fault == TExtNumberFault::None; }
    // Why the number was refused, for a line naming the row: "is not digits
    // only", "does not fit the numbering plan", "is also the number of
    // extension record 7", ...; empty when accepted.
    std::string Reason() const;
    // The refusal of the typed `text` as one sentence that names the clashing
    // extension: "7900 is a prefix of 79001 (record 214)."; empty when accepted.
    std::string Clash(const std::string& text) const;
};

// The message box of a refused typed number: its first line, then the clash.
std::string WrongExtensionNumberText(const TExtNumberCheck& check, const std::string& text);

// The number alone: empty is accepted (an empty cell never changes a stored
// number); otherwise digits only that the plan splits.
TExtNumberFault CheckNumberForm(const TFlexNumber& flex, std::string_view text);

// The number row `row` will hold as `text`, checked against `held`, the
// numbers every row holds (held[row] itself is ignored; empty entries hold no
// number). An empty text is accepted without checks.
TExtNumberCheck CheckExtensionNumber(const TFlexNumber& flex, const std::vector<std::string>& held, std::size_t row,
                                     std::string_view text);

// The number each record will really hold after "Send to PBX": its cell when
// the cell holds a well-formed number (CheckNumberForm), else the number the
// table holds for it (an emptied or unusable cell never touches the record's
// number; empty when that does not decode).
std::vector<std::string> HeldExtensionNumbers(const TMainExtDSlist& rows, const TMainExtParameters& table,
                                              const TFlexNumber& flex);

// The verdict on every row whose number cell would change its record's number
// (a non-empty cell that differs from the decoded number). Refused rows keep
// the table's number, and the other changed rows are checked again against
// that until no further row is refused; two rows typed with the same new number
// are both refused. Rows that do not change are not in the result.
struct TExtNumberVerdict {
    std::size_t Row = 0;
    std::string Text;  // the cell
    TExtNumberCheck Check;
};
std::vector<TExtNumberVerdict> CheckChangedExtensionNumbers(const TMainExtDSlist& rows, const TMainExtParameters& table,
                                                            const TFlexNumber& flex);

}  // namespace pbx
