#pragma once
// Sending the flexible keys together with the dial strings their "One touch"
// and "ISDN service" keys point to, as one unit. A key and the string in its
// slot make the number it dials, and the two tables are written one after
// the other: the writes go in an order in which no key on the PBX ever dials
// a number other than its own before the send or the one it is sent (after
// each write, and whatever part of a failed write the PBX stored):
//   1. the strings that no key on the PBX uses (new numbers, emptied slots),
//      and the new numbers of keys that keep their function;
//   2. the keys, a key whose new string must go into a slot another key
//      still dials from pointing for now at a free slot holding its number;
//   3. the strings the old keys used, now free to change;
//   4. the keys pointed at their own slots, and 5. the free slots emptied.
// Most sends need only 1 and 2, or 1 to 3.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/byte_string.h"
#include "tables/table_registry.h"

namespace pbx {

class TPbxBaseData;

// What the PBX holds (or is to hold) of the keys and their dial strings.
struct TKeysState {
    std::vector<ByteString> Keys;  // the keys table's blocks
    ByteString Strings;            // the dial strings block
    bool operator==(const TKeysState&) const = default;
};

// One write of a send: the table it writes and what both tables hold after it.
struct TKeysWrite {
    bool Strings = false;  // the dial strings (else the keys)
    TKeysState After;
};

// A key by its extension slot (0-based) and number (1..84).
struct TKeyPosition {
    int Slot = 0;
    int Key = 0;
    bool operator==(const TKeyPosition&) const = default;
};

// "extension 101 key 3" for a key position.
using TKeyNamer = std::function<std::string(const TKeyPosition&)>;

// A send that cannot keep every key's number (no free slot to hold a number
// while the keys change); nothing was written.
class EKeysPlanRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The writes that take the PBX from `held` to `target`, none when they are equal.
std::vector<TKeysWrite> PlanKeysWrites(const TKeysState& held, const TKeysState& target, const TKeyNamer& name);

// What became of one write.
// StoredLast: stored, but the PBX is not trusted with another write (it did
// not acknowledge this one properly): the send ends after it.
enum class TWriteHeld { Stored, StoredLast, Unchanged, Uncertain };

// Writes the table (its Blocks set to what it is to hold) with its progress
// line; `heldBefore` is the table's blocks as the PBX held them.
using TKeysTableWrite =
    std::function<TWriteHeld(std::string_view caption, TPbxBaseData& table, const std::vector<ByteString>& heldBefore)>;

struct TKeysSendResult {
    std::size_t Planned = 0;  // writes planned
    std::size_t Stored = 0;   // writes stored, from the first
    TKeysState Known;         // what the PBX holds after the stored writes
    // The write that failed when part of it may be stored: what it was to leave.
    std::optional<TKeysState> Maybe;
    bool Complete() const { return Stored == Planned; }
};

// Makes the writes in order; a failed one ends the send. The tables' Blocks
// hold `Known` afterwards (the target when every write was stored), also
// when an error from `write` goes on to the caller.
TKeysSendResult SendKeysWrites(TTableRegistry& tables, const std::vector<TKeysWrite>& plan, const TKeysState& held,
                               const TKeysTableWrite& write);

// The keys that may now dial a number (or hold a function) that is neither
// theirs in `before` nor in `target`: for each key, every mix of the result's
// known and possible tables is looked at. Empty when every key is safe.
std::vector<TKeyPosition> KeysDiallingOther(const TKeysState& before, const TKeysState& target,
                                            const TKeysSendResult& result);

// The keys that may now dial otherwise than in `before` (the result's known
// and possible tables mixed as above).
std::vector<TKeyPosition> KeysChangedFromBefore(const TKeysState& before, const TKeysSendResult& result);

// The dial string slot key `position` uses in `keys`, -1 for none.
int DialStringSlotOf(const std::vector<ByteString>& keys, const TKeyPosition& position);

// A slot's record with the string emptied (length 0, the rest 0xFF), the
// bytes after the string kept.
void EmptyDialStringRecord(ByteString& strings, int slot);

// The dial strings for a restore of the keys alone: the PBX's own, with the
// file's string in every slot a key of the file uses and emptied in every
// slot only the PBX's present keys use.
ByteString StringsForRestoredKeys(const TKeysState& held, const std::vector<ByteString>& fileKeys,
                                  const ByteString& fileStrings);

// `strings` with every changed slot held back (as `held` has it) that a key
// staying on the PBX dials from (its record in `targetKeys` as in `held`),
// unless the file gives that key what it would then dial. `kept` gets each
// slot held back with those keys.
ByteString HoldBackStringsOfStayingKeys(const TKeysState& held, const std::vector<ByteString>& targetKeys,
                                       const TKeysState& file, ByteString strings,
                                       std::vector<std::pair<int, std::vector<TKeyPosition>>>* kept);

}  // namespace pbx
