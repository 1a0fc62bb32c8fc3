#pragma once
// What a load into a table did, row by row: the lines a user reads after an
// import, and the counts of its summary line.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pbx {

struct TImportReport {
    // Rows whose every change was stored.
    int Applied = 0;
    // Rows that hold what the table holds already.
    int Unchanged = 0;
    // One line per row with a refused value (its other values may be stored):
    // the record, the value, the reason and what was stored of the rest.
    std::vector<std::string> Refused;
    // The 0-based rows of the Refused lines, in the same order, where the
    // load knows them (a view's rows stored into its table).
    std::vector<std::size_t> RefusedRows;
    // Sheet rows that name no row (wrong cell count, no "#" number, ...):
    // counted, and the first few described.
    int Skipped = 0;
    std::vector<std::string> SkippedNamed;
    static constexpr std::size_t MaxSkippedNamed = 10;

    void Skip(std::string why);
    // Whole sheets left alone because another view writes them ("Extensions"
    // in a "Save all" workbook loaded into the keys view): skipped, not refused.
    std::vector<std::string> SkippedSheets;
    // Refused rows of which some value was stored all the same.
    int PartlyStored = 0;

    bool AnyRefused() const { return !Refused.empty(); }
    // Whether the table holds anything new to send.
    bool AnyStored() const { return Applied > 0 || PartlyStored > 0; }

    // "3 rows applied, 297 unchanged, 1 refused, 2 skipped by the sheet rules".
    std::string Counts() const;
};

// The values of one row: which were stored, which refused, which held
// already what the row says.
class TRowOutcome {
public:
    // field: "number", "name", ...; text: the refused cell; reason: "it is not digits only".
    void Refuse(const std::string& field, const std::string& text, const std::string& reason);
    void Store(const std::string& field) { Stored.push_back(field); }
    void Keep(const std::string& field) { Kept.push_back(field); }
    // Counts the row and, when a value was refused, adds its line:
    // "Extension record 5: the number '1 5' was refused (it is not digits
    // only); the name was stored; the COS was unchanged".
    void AddTo(TImportReport& report, const std::string& record) const;

private:
    std::vector<std::string> Refusals, Stored, Kept;
};

// Joins items as a sentence list: "a", "a and b", "a, b and c".
std::string JoinAnd(const std::vector<std::string>& items);

}  // namespace pbx
