#pragma once
// The differences between two PBX programmes in the user's terms: extension
// records (number, name, COS), speed dials, keys as the keys view shows them,
// dial strings, NDSS keys and numbering plan entries; what the tool does not
// interpret is counted as changed bytes per block.
#include <string>
#include <vector>

#include "programme/programme_file.h"

namespace pbx {

// One line per difference, from `a` to `b` ("extension 101: name "Anna" ->
// "Anne""); empty when the programmes are equal. Only the tables named in
// `tables` (names of ProgrammeTableNames()) when it is not empty; blocks of no
// table are then left out. whereA/whereB name the sides in errors. Throws
// EProgrammeFileError when a side lacks a block of its model's tables.
// The files are taken by value: their blocks move into the tables compared
// (std::move a file that is not needed afterwards).
std::vector<std::string> DiffProgrammes(TProgrammeFile a, const std::string& whereA, TProgrammeFile b,
                                        const std::string& whereB, const std::vector<std::string>& tables = {});

}  // namespace pbx
