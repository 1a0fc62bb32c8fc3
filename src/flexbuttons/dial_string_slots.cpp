/*
 * Reads slot references straight from the raw key records and, from their counts, decides which
 * dial string slot may be handed out or emptied. Nothing is cached: each search or release counts
 * the whole keys table again, so it sees the keys as they are stored at that moment.
 */
#include "flexbuttons/dial_string_slots.h"

#include <stdexcept>

#include "flexbuttons/button_functions.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/held_blocks.h"

namespace pbx {

int DialStringSlotOfKey(const TFlexButtons& keys, int i, int b) {
    const int offset = TFlexButtons::RecordOffset(i, b);
    // Keys 1 to 36 lie in block 0, higher ones in block 1.
    const int block = b <= 36 ? 0 : 1;
    if (offset < 0 || static_cast<int>(keys.Blocks.size()) <= block) return -1;
    const ByteString& data = keys.GetBlock(block);
    // All four leading bytes must be present, as bytes 2 and 3 are read below.
    if (static_cast<std::size_t>(offset) + 4 > data.size()) return -1;
    if (!UsesDialStringSlot(ByteAt(data, offset))) return -1;
    // High byte first: bytes 1 and 4 give 1 * 256 + 4 = 260.
    return ByteAt(data, offset + 2) * 256 + ByteAt(data, offset + 3);
}

// Only slots with at least one key get an entry, so a missing entry means unreferenced;
// FreeDialStringSlot relies on this.
std::map<int, int> DialStringReferences(const TFlexButtons& keys) {
    std::map<int, int> refs;
    const int slots = static_cast<int>(HeldBlock(keys, 0).size()) / TFlexButtons::SlotSize;
    const int maxButtons = keys.MaxButtons();
    for (int i = 0; i < slots; ++i)
        for (int b = 1; b <= maxButtons; ++b)
            if (int s = DialStringSlotOfKey(keys, i, b); s >= 0) ++refs[s];
    return refs;
}

// Reserves nothing: until a string or a key is stored for the slot, the next call returns the same
// one.
int FreeDialStringSlot(const TTableRegistry& tables) {
    if (!tables.DialStrings) throw std::runtime_error("The dial strings table is not available");
    const TDialStrings& strings = *tables.DialStrings;
    std::map<int, int> refs;
    if (tables.FlexButtons) refs = DialStringReferences(*tables.FlexButtons);
    const std::size_t held = HeldBlock(strings, 0).size() / TDialStrings::RecSize;
    for (int i = strings.SlotCount - 1; i >= 0; --i)
        if (static_cast<std::size_t>(i) < held && strings.GetDialString(i).empty() && refs.count(i) == 0) return i;
    throw std::runtime_error("TDialStrings.GetEmptySlot -- no more free slots");
}

// With owners = 1, a slot with one reference is emptied and one with two is kept. Slot -1, the
// result for a key without a slot, is accepted and gives false.
bool ReleaseDialStringSlot(TTableRegistry& tables, int slot, int owners) {
    if (!tables.DialStrings || slot < 0) return false;
    if (tables.FlexButtons) {
        const std::map<int, int> refs = DialStringReferences(*tables.FlexButtons);
        auto found = refs.find(slot);
        if (found != refs.end() && found->second > owners) return false;
    }
    tables.DialStrings->ClearDialString(slot);
    return true;
}

}  // namespace pbx
