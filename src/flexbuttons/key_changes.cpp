/*
 * Finds changed keys by comparing the raw bytes of their records, labels and dial strings. One
 * walk compares two captured states, the other the tables' working copies with their stored
 * blocks. In both, the dial string is looked at only when record and label are equal, since one
 * difference is enough to count the key.
 */
#include "flexbuttons/key_changes.h"

#include <algorithm>

#include "flexbuttons/dial_string_slots.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "tables/held_blocks.h"
#include "tables/pbx_data_dial_strings.h"

namespace pbx {

namespace {

// Whether the bytes [at, at + size) differ between two images (bytes past
// an image's end count as absent, and absent equals absent).
bool Differs(const ByteString& a, const ByteString& b, int at, int size) {
    if (at < 0) return false;
    const auto part = [at, size](const ByteString& s) {
        // The offset is checked first because substr throws when it starts past the end. A block
        // that ends inside the range gives a shorter part, so 2 bytes against 4 count as a
        // difference.
        return static_cast<std::size_t>(at) < s.size() ? s.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(size))
                                                     : ByteString();
    };
    return part(a) != part(b);
}

const ByteString& BlockOf(const std::vector<ByteString>& blocks, int index) {
    // Static, because a reference to it is returned and must outlive the call.
    static const ByteString none;
    return static_cast<std::size_t>(index) < blocks.size() ? blocks[static_cast<std::size_t>(index)] : none;
}

}  // namespace

TKeySet ChangedKeysBetween(const TKeysState& before, const TKeysState& after, int maxButtons) {
    TKeySet changed;
    // The larger of the two, so that slots only one state holds are walked too; the missing side
    // compares as empty bytes.
    const std::size_t held = std::max(BlockOf(before.Keys, 0).size(), BlockOf(after.Keys, 0).size());
    const int slots = static_cast<int>(held) / TFlexButtons::SlotSize;
    for (int i = 0; i < slots; ++i)
        for (int b = 1; b <= maxButtons; ++b) {
            const int block = b <= 36 ? 0 : 1;
            bool differs = Differs(BlockOf(before.Keys, block), BlockOf(after.Keys, block), TFlexButtons::RecordOffset(i, b),
                                   TFlexButtons::RecSize) ||
                           Differs(BlockOf(before.Keys, 2), BlockOf(after.Keys, 2), TFlexButtons::LabelOffset(i, b),
                                   TFlexButtons::RecSize);
            if (!differs) {
                // Record and label are equal by now, so the slot read from the later state serves
                // for both.
                const int s = DialStringSlotOf(after.Keys, {i, b});
                differs = s >= 0 && Differs(before.Strings, after.Strings, s * TDialStrings::RecSize, TDialStrings::RecSize);
            }
            if (differs) changed.insert({i, b});
        }
    return changed;
}

TKeySet ChangedKeys(const TTableRegistry& tables) {
    TKeySet changed;
    if (tables.FlexButtons == nullptr) return changed;
    const TFlexButtons& keys = *tables.FlexButtons;
    const TDialStrings* dial = tables.DialStrings;
    const bool keysEdited = keys.IsEdited();
    const bool dialEdited = dial != nullptr && dial->IsEdited();
    if (!keysEdited && !dialEdited) return changed;
    const int slots = static_cast<int>(HeldBlock(keys, 0).size()) / TFlexButtons::SlotSize;
    const int maxButtons = keys.MaxButtons();
    for (int i = 0; i < slots; ++i)
        for (int b = 1; b <= maxButtons; ++b) {
            const int block = b <= 36 ? 0 : 1;
            // With only the dial strings edited, these comparisons are skipped and a key is judged
            // by its string alone.
            bool differs = keysEdited && (Differs(HeldBlock(keys, block), StoredBlock(keys, block),
                                                  TFlexButtons::RecordOffset(i, b), TFlexButtons::RecSize) ||
                                          Differs(HeldBlock(keys, 2), StoredBlock(keys, 2), TFlexButtons::LabelOffset(i, b),
                                                  TFlexButtons::RecSize));
            if (!differs && dialEdited) {
                // The slot comes from the key as edited; keys that share a slot all count when its
                // string differs.
                const int s = DialStringSlotOfKey(keys, i, b);
                differs = s >= 0 && Differs(HeldBlock(*dial, 0), StoredBlock(*dial, 0), s * TDialStrings::RecSize,
                                            TDialStrings::RecSize);
            }
            if (differs) changed.insert({i, b});
        }
    return changed;
}

}  // namespace pbx
