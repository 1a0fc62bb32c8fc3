#pragma once
// The blocks of a table as its getters, setters and checks see them, for a
// table that may hold fewer blocks than its layout names (blocks cleared, or
// never set up by a read or a programme file). A missing block reads as an
// empty image and cannot be changed, so a getter gives "nothing" and a setter
// stores nothing instead of stepping outside the list.
#include "link/byte_string.h"
#include "tables/pbx_data_base.h"

namespace pbx {

// Block `index` as GetBlock gives it (the working copy while editing), or an
// empty image when the table holds no such block.
const ByteString& HeldBlock(const TPbxBaseData& table, int index);
// Block `index` of Blocks (what the table holds outside an edit), or an empty
// image: what IsValid judges.
const ByteString& StoredBlock(const TPbxBaseData& table, int index);
// Block `index` to change in place (the working copy while editing), or
// nullptr when the table holds no such block.
ByteString* ChangeableBlock(TPbxBaseData& table, int index);

}  // namespace pbx
