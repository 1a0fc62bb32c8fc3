/*
 * Checks extension numbers for digits, for an entry in the numbering plan and for clashes: two
 * numbers clash when they are equal or one begins the other. CheckNumberForm looks at a number
 * alone, and CheckExtensionNumber adds the comparison with a list of held numbers, one per row and
 * empty for none. CheckChangedExtensionNumbers repeats that comparison over the edited rows until
 * no more are refused. A row index means the same record in the rows, the table and the lists.
 */
#include "views/extension_number_check.h"

#include <algorithm>

#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "views/frame_MainExtList.h"

namespace pbx {

// Gives a phrase to follow the number, not a sentence. OtherRow counts from 0 and is shown from 1,
// so 4 reads as "extension record 5".
std::string TExtNumberCheck::Reason() const {
    const std::string other = "extension record " + std::to_string(OtherRow + 1);
    switch (Fault) {
    case TExtNumberFault::None: return {};
    case TExtNumberFault::NotDigits: return "is not digits only";
    case TExtNumberFault::NoPlanEntry: return "does not fit the numbering plan (leading digits and length)";
    case TExtNumberFault::SameNumber: return "is also the number of " + other;
    case TExtNumberFault::PrefixOfOther: return "is the beginning of " + OtherNumber + ", the number of " + other;
    case TExtNumberFault::OtherIsPrefix: return "begins with " + OtherNumber + ", the number of " + other;
    }
    return {};
}

// Gives a whole sentence with the number in it: text 12 against 123 in row 4 reads "12 is a prefix
// of 123 (record 5)."
std::string TExtNumberCheck::Clash(const std::string& text) const {
    const std::string record = " (record " + std::to_string(OtherRow + 1) + ")";
    switch (Fault) {
    case TExtNumberFault::None: return {};
    case TExtNumberFault::NotDigits: return text + " is not digits only.";
    case TExtNumberFault::NoPlanEntry:
        return text + " fits no entry of the numbering plan (its leading digits and length).";
    case TExtNumberFault::SameNumber: return text + " is already the number of record " + std::to_string(OtherRow + 1) + ".";
    case TExtNumberFault::PrefixOfOther: return text + " is a prefix of " + OtherNumber + record + ".";
    case TExtNumberFault::OtherIsPrefix: return OtherNumber + record + " is a prefix of " + text + ".";
    }
    return {};
}

// Meant for a refused check: for an accepted one Clash is empty and the heading stands alone.
std::string WrongExtensionNumberText(const TExtNumberCheck& check, const std::string& text) {
    return "Wrong Extension number!\r\r" + check.Clash(text);
}

TExtNumberFault CheckNumberForm(const TFlexNumber& flex, std::string_view text) {
    if (text.empty()) return TExtNumberFault::None;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return TExtNumberFault::NotDigits;
    int entry = 0;
    std::string trailing;
    // Only whether the split succeeds counts here; entry and trailing are dropped.
    if (!flex.SplitNumber(std::string(text), entry, trailing)) return TExtNumberFault::NoPlanEntry;
    return TExtNumberFault::None;
}

// Reports the first clash in row order. The number's own row is skipped, or an unchanged number
// would clash with itself.
TExtNumberCheck CheckExtensionNumber(const TFlexNumber& flex, const std::vector<std::string>& held, std::size_t row,
                                     std::string_view text) {
    TExtNumberCheck check;
    check.Fault = CheckNumberForm(flex, text);
    if (!check.Accepted() || text.empty()) return check;
    for (std::size_t j = 0; j < held.size(); ++j) {
        const std::string& other = held[j];
        if (j == row || other.empty()) continue;
        // Comparing over the shorter length finds every kind of clash: against 123, the text 12
        // gives PrefixOfOther, 1234 gives OtherIsPrefix and 124 gives none.
        const std::size_t n = std::min(other.size(), text.size());
        if (text.compare(0, n, other, 0, n) != 0) continue;
        check.Fault = text.size() == other.size() ? TExtNumberFault::SameNumber
                      : text.size() < other.size() ? TExtNumberFault::PrefixOfOther
                                                   : TExtNumberFault::OtherIsPrefix;
        check.OtherRow = static_cast<int>(j);
        check.OtherNumber = other;
        return check;
    }
    return check;
}

namespace {

std::string CellOf(const TMainExtDSlist& rows, std::size_t i) {
    // The list may have fewer rows than the table has extensions; such a row reads as an empty
    // cell.
    if (i >= rows.Count()) return {};
    const TStringList& row = rows.Row(i);
    return TMainExtDSlist::colExtension < row.size() ? row[TMainExtDSlist::colExtension] : std::string();
}

std::vector<std::string> StoredNumbers(const TMainExtParameters& table, const TFlexNumber& flex) {
    // The max keeps a negative count from turning into a huge size. A number that cannot be read
    // stays empty and so takes part in no comparison.
    std::vector<std::string> numbers(static_cast<std::size_t>(std::max(table.ExtCount, 0)));
    for (std::size_t i = 0; i < numbers.size(); ++i)
        if (table.GetExtNumber(flex, static_cast<int>(i), numbers[i]) != erDone) numbers[i].clear();
    return numbers;
}

}  // namespace

// A cell takes the place of the stored number only when it is filled and well formed. Clashes
// among the numbers are not looked for here.
std::vector<std::string> HeldExtensionNumbers(const TMainExtDSlist& rows, const TMainExtParameters& table,
                                              const TFlexNumber& flex) {
    std::vector<std::string> held = StoredNumbers(table, flex);
    for (std::size_t i = 0; i < held.size(); ++i) {
        const std::string cell = CellOf(rows, i);
        if (!cell.empty() && CheckNumberForm(flex, cell) == TExtNumberFault::None) held[i] = cell;
    }
    return held;
}

// Edited rows are judged against what the other rows would hold after the edit, so two rows can
// swap numbers: 101 and 102 become 102 and 101, and both pass.
std::vector<TExtNumberVerdict> CheckChangedExtensionNumbers(const TMainExtDSlist& rows, const TMainExtParameters& table,
                                                            const TFlexNumber& flex) {
    const std::vector<std::string> stored = StoredNumbers(table, flex);
    std::vector<TExtNumberVerdict> verdicts;
    std::vector<std::string> held = stored;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        std::string cell = CellOf(rows, i);
        if (cell.empty() || cell == stored[i]) continue;
        // The check starts out accepted, which the loop below needs in order to test the row at
        // all.
        verdicts.push_back({i, cell, {}});
        // A malformed number never enters held, so other rows are compared with this row's stored
        // number.
        if (CheckNumberForm(flex, cell) == TExtNumberFault::None) held[i] = cell;
    }
    // Each pass refuses every changed row that conflicts with what the others
    // hold now; a refused row falls back to its stored number, which may in
    // turn conflict with a row accepted in the pass before.
    bool refusedAny = true;
    // Ends because a refused row is not tested again and each further pass needs a new refusal.
    while (refusedAny) {
        refusedAny = false;
        // Refusals take effect after the pass, so row order does not matter: two rows both changed
        // to 105 are both refused.
        std::vector<std::size_t> refusedNow;
        for (TExtNumberVerdict& v : verdicts) {
            if (!v.Check.Accepted()) continue;
            v.Check = CheckExtensionNumber(flex, held, v.Row, v.Text);
            if (!v.Check.Accepted()) refusedNow.push_back(v.Row);
        }
        for (std::size_t row : refusedNow) {
            // With 101, 102, 103 stored and the first two changed to 102 and 103, pass one refuses
            // the second row, which falls back to 102. Pass two then refuses the first.
            held[row] = stored[row];
            refusedAny = true;
        }
    }
    return verdicts;
}

}  // namespace pbx
