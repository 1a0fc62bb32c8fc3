#pragma once
// The extensions view's rules for its rows: which texts a cell takes (digits
// that fit the numbering plan and no other extension's number, names that fit
// their field and the PBX's code page, a COS of 1..64), and the checks before "Send to PBX".
#include <string>
#include <vector>

#include "views/frame_MainExtList.h"
#include "views/row_editor.h"
#include "views/sort_cycle.h"

namespace pbx {

class TFlexNumber;
class TMainExtParameters;

// Room of an extension name in its record, in code-page characters.
inline constexpr size_t ExtNameChars = 23;

// "1".."64" only (no sign, no leading zero, no wrapping of larger numbers).
bool IsCosText(const std::string& text);

class TExtensionRowsEditor : public TRowsEditor {
public:
    // Tables are not owned and must outlive the editor.
    TExtensionRowsEditor(TMainExtDSlist& rows, const TMainExtParameters& table, const TFlexNumber& flex);

    static TSortKind SortKind(size_t col) {
        return col == TMainExtDSlist::colNumber || col == TMainExtDSlist::colCOS ? TSortKind::Number
                                                                                : TSortKind::TextEmptyLast;
    }

    std::string Normalize(size_t col, std::string text) const override;
    // Numbers: empty, or digits that split by the plan and are neither equal to
    // nor a prefix of what another row will hold (refused naming the clashing extension);
    // names: every character in the PBX's code page, no blank at the ends;
    // COS: 1..64.
    bool Check(size_t row, size_t col, const std::string& text, std::string& why) const override;
    // An imported number is checked alone (digits, plan); conflicts between
    // rows are judged at "Send to PBX", when every row is known.
    bool CheckImported(size_t row, size_t col, const std::string& text, std::string& why) const override;

    // What stops a send, one line per refused row naming it ("Extension
    // record 5 (number 150): ..."); empty when the rows can be sent.
    std::vector<std::string> SendProblems() const;

private:
    const TMainExtDSlist& ExtRows;
    const TMainExtParameters& Table;
    const TFlexNumber& Flex;
};

}  // namespace pbx
