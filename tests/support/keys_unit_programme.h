#pragma once
// A PBX programme and a file of it whose keys and dial strings differ in the
// ways that make the order of their writes matter: a key moves into the slot
// of a key that goes (whose string the file changes), a new key takes a free
// slot, and a key that goes leaves a string the file empties.
#include <map>

#include "flexbuttons/send_keys.h"
#include "link/byte_string.h"
#include "programme/programme_file.h"

namespace pbx::test {

using TBlocks = std::map<ByteString, ByteString>;

// The keys and dial strings of a programme, in the tables' block order.
TKeysState UnitOf(const TBlocks& blocks, int model);

// The PBX's programme with the keys of its first extensions moved about so
// that a restore of it needs every write of the keys unit (five).
TBlocks FileWithMovedKeys(const TBlocks& before, int model);

TProgrammeFile ProgrammeOf(const TBlocks& blocks, int model);

}  // namespace pbx::test
