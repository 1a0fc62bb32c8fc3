#pragma once
// Which dial string slots the "One touch" and "ISDN service" keys refer to.
// A slot is free only when it holds no string and no key refers to it: a key
// whose string could not be written (a failed write, a damaged programme)
// still owns its slot, and handing it out again would make two keys share it.
#include <map>

#include "tables/table_registry.h"

namespace pbx {

class TFlexButtons;

// The slot key b of extension slot i refers to; -1 for a key without one.
// Read from the raw record (code in byte 0, slot in bytes 2-3), so a number
// reference elsewhere in it that cannot be decoded does not matter.
int DialStringSlotOfKey(const TFlexButtons& keys, int i, int b);

// How many keys of the whole table (working copy while editing) refer to each slot.
std::map<int, int> DialStringReferences(const TFlexButtons& keys);

// The highest-numbered free slot. Throws std::runtime_error
// "TDialStrings.GetEmptySlot -- no more free slots" when there is none.
int FreeDialStringSlot(const TTableRegistry& tables);

// Empties the slot unless more than `owners` keys of the table refer to it
// (the key giving it up may still be stored there). Whether it was emptied.
bool ReleaseDialStringSlot(TTableRegistry& tables, int slot, int owners = 1);

}  // namespace pbx
