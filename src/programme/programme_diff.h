#pragma once
// The differences between two PBX programmes in the user's terms: extension
// records (number, name, COS), speed dials, keys as the keys view shows them,
// dial strings, NDSS keys and numbering plan entries; what the tool does not
// interpret is counted as changed bytes per block.
#include <string>
#include <vector>

#include "programme/programme_file.h"

namespace pbx {

// Bytes of a PBX block: what a change stands for when it is applied alone.
struct TByteRange {
    static constexpr std::size_t Whole = static_cast<std::size_t>(-1);  // the whole block (or its absence)
    ByteString Block;  // the PBX block id
    std::size_t Offset = 0;
    std::size_t Size = Whole;
    bool operator==(const TByteRange&) const = default;
};

// One difference in the user's terms: in table "Extensions", record
// "extension 100", field "name", "Anna" -> "Anne"; Line is the line pbxctl diff
// prints for it. Bytes are the bytes of the first programme that take the
// second's to apply the change (a key's record with the dial string slots
// that hold its number on either side; the whole block for bytes nothing
// interprets). Rows of no table (blocks of no table, another model) have
// Table empty. A key that names an extension by its record shows the
// extension's new number without a byte of its own changing: its row Follows
// that extension's change, and its bytes are the extension record's.
struct TDiffRow {
    std::string Table;
    std::string Record;
    std::string Field;
    std::string Old;
    std::string New;
    std::string Line;
    std::vector<TByteRange> Bytes;
    bool Follows = false;
};

// The differences of one table (or of the blocks of no table: Name empty).
struct TTableChanges {
    std::string Name;
    std::vector<std::string> Lines;
};

// Per table in read-all order, only tables that differ; then the blocks of no
// table. Text from the PBX (names, numbers, labels) is escaped as `show`
// escapes it, so no line can be split or reach a terminal as control codes.
std::vector<TTableChanges> DiffProgrammeTables(TProgrammeFile a, const std::string& whereA, TProgrammeFile b,
                                               const std::string& whereB, const std::vector<std::string>& tables = {});

// The rows of DiffProgrammes, in its order (tables in read-all order, then
// the blocks of no table).
std::vector<TDiffRow> DiffProgrammeRows(TProgrammeFile a, const std::string& whereA, TProgrammeFile b,
                                        const std::string& whereB, const std::vector<std::string>& tables = {});

// "Differences from A to B:" ahead of the lines of a diff that found any.
std::string DiffHeader(const std::string& whereA, const std::string& whereB);

// One line per difference, from `a` to `b` ("extension 101: name "Anna" ->
// "Anne""; a One touch key whose number changed in its dial string: "key 1:
// One touch 123# -> One touch 999"); empty when the programmes are equal. Only the tables named in
// `tables` (names of ProgrammeTableNames()) when it is not empty; blocks of no
// table are then left out. whereA/whereB name the sides in errors. Throws
// EProgrammeFileError when a side lacks a block of its model's tables.
// The files are taken by value: their blocks move into the tables compared
// (std::move a file that is not needed afterwards).
std::vector<std::string> DiffProgrammes(TProgrammeFile a, const std::string& whereA, TProgrammeFile b,
                                        const std::string& whereB, const std::vector<std::string>& tables = {});

}  // namespace pbx
