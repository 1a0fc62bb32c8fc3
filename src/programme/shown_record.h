#pragma once
// A record of a PBX table as the user knows it: what it is ("extension 101",
// "speed dial 12", "extension 102 key 3") and the fields the views show with
// their texts. Used to name the records a merge cannot decide by itself.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tables/table_registry.h"

namespace pbx {

struct TShownRecord {
    std::string What;
    // Field name ("name", "COS", "label"; "" for a record shown as one text) and its text.
    std::vector<std::pair<std::string, std::string>> Fields;
};

// The record of the table named `table` (a name of ProgrammeTableNames())
// that holds byte `offset` of the table's block `block`, as the tables of
// `registry` show it, and the size of that record in the block (a key of a
// key slot is 16 bytes). A record of a table the views do not interpret is
// named by its place ("ICD groups record 3") and shown as no field.
TShownRecord ShowRecord(TTableRegistry& registry, const std::string& table, int block, std::size_t offset);
// The bytes of one record the merge decides on at once inside block `block`
// of that table: 16 for the keys and labels of the flexible keys, the image's
// record size elsewhere (0 = the record as the caller has it).
int MergeGrain(const std::string& table, int block);

}  // namespace pbx
