#pragma once
// Unsent changes counted as the views count them, so that the offer of kept
// edits, the toggles and the merge dialog say the same numbers: an extension
// or a speed dial per record (a row of its view), the keys view per key (its
// key record, its label or its dial string), a table no view edits per record.
#include <cstddef>
#include <string>
#include <vector>

#include "link/byte_string.h"
#include "tables/table_registry.h"

namespace pbx {

struct TChangeCount {
    std::string View;   // "Extensions", "Speed dials", "Flex buttons", or a table no view edits
    int Count = 0;
    bool Keys = false;  // counted in keys, else in records
    bool operator==(const TChangeCount&) const = default;
};
using TChangeCounts = std::vector<TChangeCount>;

// Bytes that would go into a table block: `Bytes` at `Offset` of block `Block`.
struct TBytePatch {
    std::string Table;  // a name of ProgrammeTableNames()
    int Block = 0;
    std::size_t Offset = 0;
    ByteString Bytes;
};

// What the patches would change in the working blocks of the tables of `now`
// (model `model`), per view in the order of the toggles, then other tables;
// bytes the tables hold already change nothing. The tables are left as they
// were.
TChangeCounts CountChanges(TTableRegistry& now, int model, const std::vector<TBytePatch>& patches);
int TotalOf(const TChangeCounts& counts);
// "1 changed record of Extensions, 3 changed records of Speed dials and 2
// changed keys of Flex buttons" (`adjective` "changed"; empty: "1 record of
// Extensions"); "nothing" for none.
std::string ChangeCountsText(const TChangeCounts& counts, const std::string& adjective = "changed");

}  // namespace pbx
