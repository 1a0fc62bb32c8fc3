/*
 * Judges the texts of the extensions view's cells and lists what blocks a send. Check measures a
 * typed number against the numbers the other rows will hold, while CheckImported judges a number
 * by itself and passes other columns on to Check. SendProblems then closes that gap by judging the
 * changed numbers together. These methods read the rows and the table but change neither.
 */
#include "views/extension_rows.h"

#include "views/extension_number_check.h"
#include "views/name_check.h"

namespace pbx {

bool IsCosText(const std::string& text) {
    // The length limit keeps the value at 99 or less, so it cannot overflow. "07" fails on its
    // first character; "65" passes the digit test but not the range.
    if (text.empty() || text.size() > 2 || text[0] < '1' || text[0] > '9') return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 64;
}

TExtensionRowsEditor::TExtensionRowsEditor(TMainExtDSlist& rows, const TMainExtParameters& table,
                                           const TFlexNumber& flex)
    : TRowsEditor(rows, {"#", "Extension", "Name", "COS"}), ExtRows(rows), Table(table), Flex(flex) {}

std::string TExtensionRowsEditor::Normalize(size_t col, std::string text) const {
    if (col == TMainExtDSlist::colName) return NameForField(text, ExtNameChars);
    return text;
}

bool TExtensionRowsEditor::Check(size_t row, size_t col, const std::string& text, std::string& why) const {
    if (col == TMainExtDSlist::colExtension) {
        if (text.empty()) return true;
        // Worked out anew for each check, so edits in other rows count at once. The row's own
        // entry is ignored, so a number never clashes with itself.
        const TExtNumberCheck check =
            CheckExtensionNumber(Flex, HeldExtensionNumbers(ExtRows, Table, Flex), row, text);
        if (check.Accepted()) return true;
        why = WrongExtensionNumberText(check, text);
        return false;
    }
    if (col == TMainExtDSlist::colName) {
        why = NameTextProblem(text);
        return why.empty();
    }
    if (col == TMainExtDSlist::colCOS && !IsCosText(text)) {
        why = "the COS must be a number from 1 to 64";
        return false;
    }
    return true;
}

bool TExtensionRowsEditor::CheckImported(size_t row, size_t col, const std::string& text, std::string& why) const {
    if (col != TMainExtDSlist::colExtension) return Check(row, col, text, why);
    switch (CheckNumberForm(Flex, text)) {
    case TExtNumberFault::None: return true;
    case TExtNumberFault::NotDigits: why = "the number is not digits only"; return false;
    default: why = "the number does not fit the numbering plan (leading digits and length)"; return false;
    }
}

std::vector<std::string> TExtensionRowsEditor::SendProblems() const {
    std::vector<std::string> lines;
    for (const TExtNumberVerdict& v : CheckChangedExtensionNumbers(ExtRows, Table, Flex))
        if (!v.Check.Accepted())
            lines.push_back("Extension record " + std::to_string(v.Row + 1) + ": the number " + v.Text + " " +
                            v.Check.Reason());
    // The COS is checked in every row, changed or not, so one row can give both a number line and
    // a COS line.
    for (size_t i = 0; i < ExtRows.Count(); ++i) {
        const std::string cos = Cell(i, TMainExtDSlist::colCOS);
        if (!IsCosText(cos))
            lines.push_back("Extension record " + std::to_string(i + 1) + ": the COS '" + cos +
                            "' is not a number from 1 to 64");
    }
    return lines;
}

}  // namespace pbx
