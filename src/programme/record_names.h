#pragma once
// Records of the PBX tables named as the user knows them: "extension 101",
// "speed dial 5", "extension 101 key 3", "dial string 4999". Messages about
// what a write stored and the differences between programmes use these names.
#include <string>

#include "tables/table_registry.h"

namespace pbx {

class TPbxBaseData;

// The number of extension record i (0-based), empty when it has none or the
// tables cannot tell it.
std::string ExtensionNumberOf(const TTableRegistry& tables, int record);

// "extension 101", or "extension record 5" (1-based) for a record without a number.
std::string ExtensionName(const TTableRegistry& tables, int record);

// "extension 101 key 3" for key b (1..84) of extension slot i.
std::string KeyName(const TTableRegistry& tables, int slot, int key);

// Record `record` of block `block` of a table, in the units the table's
// writes address (BlockRecordSize). For the keys these are whole extension
// slots ("extension 101 keys"); KeyRecordName names a single key record.
std::string RecordName(const TPbxBaseData& table, int block, int record);

// A key record or label of the keys table: block 0 holds keys 1..36, block 1
// keys 37..84, block 2 the labels of keys 1..48; `unit` counts the 16-byte
// records from the start of the block.
std::string KeyRecordName(const TTableRegistry& tables, int block, int unit);

}  // namespace pbx
