#pragma once
// A complete, internally consistent PBX programme for the simulated PBX:
// every block the PC reads on a model, keyed by 4-byte block id. The same
// model and seed give the same bytes.
//
// Numbering plan: entries 1-5 are "1".."5" with 2 more digits (100-599),
// entries 6-15 are "70".."79" with 2 more digits (7000-7999), entry 16 is "0"
// alone, entry 22 is the ICD group prefix "6" (groups 601-664); feature
// number 3 is the NDSS prefix "*7". Extension slot i has number
// GeneratedExtensionNumber(i) when it has a key slot, no number otherwise.
// Names and labels include letters of code page 1252 (Windows Western).
#include <cstdint>
#include <map>
#include <string>

#include "link/byte_string.h"

namespace pbx {

std::map<ByteString, ByteString> MakeProgrammeBlocks(int model, uint32_t seed);

// Extension records the PC reads on the model (304 on models 0 and 1, the
// flexible key slot count on the others).
int GeneratedExtensionCount(int model);
// The directory number of extension slot i (for i below 1500).
std::string GeneratedExtensionNumber(int slot);

}  // namespace pbx
