#pragma once
// The differences between two programmes as a list a user works through: a
// row per change, grouped by view, each with a check; a filter; a count line;
// the checked rows as the text pbxctl diff prints; and the programme that
// results from applying only the checked changes to the first.
//
// Changes that cannot be applied alone are linked and are checked and
// unchecked together: the fields of one record that share its bytes, a key
// and the dial string slot that holds its number, the rows of a block that is
// written whole. Nothing applied is ever half a change.
#include <cstddef>
#include <string>
#include <vector>

#include "programme/programme_diff.h"
#include "programme/programme_file.h"

namespace pbx {

class TProgrammeDifferences {
public:
    enum class TGroupCheck { None, Some, All };

    struct TRow {
        TDiffRow Diff;
        std::size_t Group = 0;  // index into Groups()
        std::size_t Unit = 0;   // rows of one unit are applied together
        bool Checked = true;
    };

    // `from` is what is there (the PBX, side A), `to` what it may become (a
    // file, side B); the names say where each comes from ("the PBX", a path).
    // Every row starts checked. Throws EProgrammeFileError like DiffProgrammes.
    TProgrammeDifferences(TProgrammeFile from, std::string whereFrom, TProgrammeFile to, std::string whereTo);

    const std::vector<TRow>& Rows() const { return Items; }
    // The views, in the order of their first row: "Extensions", "Keys", ...
    const std::vector<std::string>& Groups() const { return GroupNames; }
    bool Empty() const { return Items.empty(); }

    // Checks or unchecks a row and every row linked to it.
    void Check(std::size_t row, bool on);
    // Checks or unchecks the rows of a view (and the rows linked to them).
    void CheckGroup(std::size_t group, bool on);
    void CheckAll(bool on);
    TGroupCheck GroupCheck(std::size_t group) const;

    // The other rows that go with this one, and why ("" when it stands alone).
    std::vector<std::size_t> Linked(std::size_t row) const;
    std::string LinkReason(std::size_t row) const;
    // Short, for a column: what the row goes with ("with dial string 4999",
    // "with extension 100 key 3 and 4 more"); "" when it stands alone.
    std::string LinkedWith(std::size_t row) const;

    // Whether the row's view, record, field, values or line hold `filter`
    // (case-insensitive; an empty filter matches every row).
    bool Matches(std::size_t row, const std::string& filter) const;
    std::vector<std::size_t> Shown(const std::string& filter) const;

    std::size_t CheckedCount() const;
    // "23 changes in 3 views; 20 checked".
    std::string CountLine() const;
    // "Differences from A to B:" and the lines pbxctl diff prints, of the
    // rows given, each ending in a newline; empty for no rows.
    std::string Text(const std::vector<std::size_t>& rows) const;
    std::vector<std::size_t> CheckedRows() const;
    // A restore writes the tables the tool reads, never blocks of no table:
    // "2 checked changes in other blocks are not written: a restore writes
    // only the tables the tool reads."; empty when no such row is checked.
    std::string NotWrittenText() const;

    // The first programme with only the checked changes of the second
    // applied: identity, date and every other block are the first's.
    TProgrammeFile Target() const;

    const TProgrammeFile& From() const { return First; }
    const TProgrammeFile& To() const { return Second; }
    const std::string& WhereFrom() const { return NameFrom; }
    const std::string& WhereTo() const { return NameTo; }

private:
    void Link();

    TProgrammeFile First;
    TProgrammeFile Second;
    std::string NameFrom;
    std::string NameTo;
    std::vector<TRow> Items;
    std::vector<std::string> GroupNames;
    std::vector<std::vector<std::size_t>> Units;  // rows per unit
};

// The view a table's changes are shown under: "Keys" for the flexible keys,
// "Other blocks" for the blocks of no table, else the table's own name.
std::string DifferenceViewName(const std::string& table);

}  // namespace pbx
