/*
 * Works out and carries out the writes that take the keys table and the dial strings table from
 * one state to another. The planner compares keys by what they dial rather than by raw bytes, and
 * returns a list of snapshots of both tables, each differing from the one before in the table its
 * step writes. The sender puts these snapshots into the live tables one at a time and keeps track
 * of what the PBX is known, or may be, holding. From that result the checking functions find keys
 * that could dial something else after a failed send. The last two functions prepare the dial
 * strings for a restore, before any plan is made.
 */
#include "flexbuttons/send_keys.h"

#include <algorithm>
#include <map>
#include <set>

#include "flexbuttons/button_functions.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "protocol/record_values.h"
#include "tables/pbx_data_dial_strings.h"
#include "workbook/kxtda_consts.h"

namespace pbx {

namespace {

// Keys 1 to 36 of a slot lie in block 0 of the keys table, keys 37 to 84 in block 1.
constexpr int kLowerKeys = 36;
constexpr int kAllKeys = 84;
constexpr std::size_t kStringSize = TDialStrings::RecSize;
constexpr std::size_t kKeySize = TFlexButtons::RecSize;

// Where key `p`'s record lies: its block and byte offset, or block -1.
std::pair<int, std::size_t> RecordAt(const std::vector<ByteString>& keys, const TKeyPosition& p) {
    const int block = p.Key <= kLowerKeys ? 0 : 1;
    const int offset = TFlexButtons::RecordOffset(p.Slot, p.Key);
    if (offset < 0 || static_cast<int>(keys.size()) <= block) return {-1, 0};
    const std::size_t at = static_cast<std::size_t>(offset);
    // A block too short for the whole record counts as having none, so callers never read past its
    // end.
    if (at + kKeySize > keys[static_cast<std::size_t>(block)].size()) return {-1, 0};
    return {block, at};
}

// Empty when the key has no record. An empty record uses no dial string slot and compares equal to
// another missing one.
ByteString KeyRecord(const std::vector<ByteString>& keys, const TKeyPosition& p) {
    const auto [block, at] = RecordAt(keys, p);
    return block < 0 ? ByteString() : keys[static_cast<std::size_t>(block)].substr(at, kKeySize);
}

// The slot number is kept high byte first in bytes 2 and 3: bytes 1 and 4 give 1 * 256 + 4 = 260.
// For a function that uses no slot those bytes mean something else, hence the test of byte 0.
int SlotOfRecord(const ByteString& record) {
    if (record.size() < 4 || !UsesDialStringSlot(ByteAt(record, 0))) return -1;
    return ByteAt(record, 2) * 256 + ByteAt(record, 3);
}

std::size_t SlotCountOf(const ByteString& strings) { return strings.size() / kStringSize; }

ByteString StringRecord(const ByteString& strings, int slot) {
    const std::size_t at = static_cast<std::size_t>(slot) * kStringSize;
    // The sign is tested first because a negative slot turns into a huge offset in the line above.
    return slot < 0 || at + kStringSize > strings.size() ? ByteString() : strings.substr(at, kStringSize);
}

std::string StringText(const ByteString& strings, int slot) {
    const ByteString record = StringRecord(strings, slot);
    return record.empty() ? std::string() : ReadCountedText(record, 1, 32);
}

// The slot must lie within the table and the record must be of full size; a shorter one would
// shift every record after it.
void PutStringRecord(ByteString& strings, int slot, const ByteString& record) {
    strings.replace(static_cast<std::size_t>(slot) * kStringSize, kStringSize, record);
}

// What a key does, in bytes that compare: the record, and for a key that
// dials from a slot the slot's number in place of the slot.
std::string Dials(const ByteString& record, const ByteString& strings) {
    const int slot = SlotOfRecord(record);
    if (slot < 0) return record;
    std::string what = record;
    // With the slot bytes blanked, a key on slot 5 and the same key on slot 9 compare equal when
    // both slots hold the same number. That lets the planner move a key to another slot without
    // counting it as a change.
    what[2] = what[3] = '\0';
    // A slot beyond the table is told apart from a slot that holds an empty string.
    if (static_cast<std::size_t>(slot) >= SlotCountOf(strings)) return what + "|no slot";
    return what + "|" + StringText(strings, slot);
}

std::string Dials(const TKeysState& state, const TKeyPosition& p) {
    return Dials(KeyRecord(state.Keys, p), state.Strings);
}

// Every key position any of the states has a record for.
std::vector<TKeyPosition> Positions(std::initializer_list<const std::vector<ByteString>*> tables) {
    // The two blocks are measured apart, since they may cover different numbers of slots. With two
    // slots in the lower block and one in the upper, slot 0 yields keys 1 to 84 and slot 1 yields
    // keys 1 to 36.
    std::size_t lower = 0, upper = 0;
    for (const auto* keys : tables) {
        if (!keys->empty()) lower = std::max(lower, (*keys)[0].size() / TFlexButtons::SlotSize);
        if (keys->size() > 1) upper = std::max(upper, (*keys)[1].size() / TFlexButtons::UpperSlotSize);
    }
    std::vector<TKeyPosition> all;
    for (std::size_t i = 0; i < std::max(lower, upper); ++i) {
        const int slot = static_cast<int>(i);
        if (i < lower)
            for (int b = 1; b <= kLowerKeys; ++b) all.push_back({slot, b});
        if (i < upper)
            for (int b = kLowerKeys + 1; b <= kAllKeys; ++b) all.push_back({slot, b});
    }
    return all;
}

// The keys of each slot.
std::map<int, std::vector<TKeyPosition>> UsersOfSlots(const std::vector<ByteString>& keys,
                                                      const std::vector<TKeyPosition>& positions) {
    // A slot no key dials from has no entry, so count() on the result tells whether a slot is in
    // use.
    std::map<int, std::vector<TKeyPosition>> users;
    for (const TKeyPosition& p : positions)
        if (const int s = DialStringSlotOf(keys, p); s >= 0) users[s].push_back(p);
    return users;
}

// The key must have a record in the table, as RecordAt's block -1 is not checked here. The planner
// keeps to this by passing keys found through their records in the same table. Slot 300 is stored
// as bytes 1 and 44.
void PointKeyAt(std::vector<ByteString>& keys, const TKeyPosition& p, int slot) {
    const auto [block, at] = RecordAt(keys, p);
    ByteString& data = keys[static_cast<std::size_t>(block)];
    data[at + 2] = static_cast<char>(slot / 256);
    data[at + 3] = static_cast<char>(slot % 256);
}

}  // namespace

// Also -1 when the tables have no record for the key.
int DialStringSlotOf(const std::vector<ByteString>& keys, const TKeyPosition& position) {
    return SlotOfRecord(KeyRecord(keys, position));
}

void EmptyDialStringRecord(ByteString& strings, int slot) {
    const std::size_t at = static_cast<std::size_t>(slot) * kStringSize;
    // A slot outside the table is ignored, so the block keeps its size.
    if (slot < 0 || at + kStringSize > strings.size()) return;
    strings[at] = '\0';
    for (std::size_t i = 1; i <= 32; ++i) strings[at + i] = static_cast<char>(0xFF);
}

// Builds the plan from the two states alone and writes nothing, so a refusal leaves the PBX and
// the tables as they were. Example with all five writes: key 1 dials 100 from slot 5, and is to
// lose its number while key 2 gets slot 5 with 200. A free slot gets 200; key 1 changes and key 2
// points at the free slot; slot 5 gets 200; key 2 points at slot 5; the free slot is emptied.
std::vector<TKeysWrite> PlanKeysWrites(const TKeysState& held, const TKeysState& target, const TKeyNamer& name) {
    const std::vector<TKeyPosition> positions = Positions({&held.Keys, &target.Keys});
    const auto heldUsers = UsersOfSlots(held.Keys, positions);
    const auto targetUsers = UsersOfSlots(target.Keys, positions);
    // Static, so that the lambda can return a reference to it that stays valid.
    static const std::vector<TKeyPosition> none;
    const auto usersOf = [](const std::map<int, std::vector<TKeyPosition>>& users,
                            int s) -> const std::vector<TKeyPosition>& {
        const auto found = users.find(s);
        return found == users.end() ? none : found->second;
    };
    const std::size_t slots = std::min(SlotCountOf(held.Strings), SlotCountOf(target.Strings));

    // A changed slot may go first when every key that dials from it now
    // dials, with the new string, what it is sent to dial.
    ByteString first = held.Strings;
    std::vector<int> later;  // changed slots a key on the PBX still needs as they are
    for (std::size_t i = 0; i < slots; ++i) {
        const int s = static_cast<int>(i);
        const ByteString to = StringRecord(target.Strings, s);
        if (StringRecord(held.Strings, s) == to) continue;
        const std::vector<TKeyPosition>& users = usersOf(heldUsers, s);
        // The keys as the PBX has them now are tested against the new strings, because this write
        // goes out before any key changes. A slot without users passes at once. A key that keeps
        // its function and slot passes too, since its new number is exactly what it is sent.
        const bool early = std::all_of(users.begin(), users.end(), [&](const TKeyPosition& p) {
            return Dials(KeyRecord(held.Keys, p), target.Strings) == Dials(target, p);
        });
        if (early) PutStringRecord(first, s, to);
        else later.push_back(s);
    }

    // The keys sent to such a slot dial from a free one until it is free to change.
    std::vector<ByteString> interim = target.Keys;
    std::set<int> taken;
    std::size_t nextFree = slots;  // free slots are taken from the highest down
    bool anyInterim = false;
    for (const int s : later) {
        int temporary = -1;
        // These are the keys of the target, not the held ones: they are the keys that would dial
        // the old string if they pointed at this slot too soon.
        for (const TKeyPosition& p : usersOf(targetUsers, s)) {
            // A key that dials, from the slot as it still is, what it dialled before may point at it now.
            if (Dials(KeyRecord(target.Keys, p), held.Strings) == Dials(held, p)) continue;
            // One free slot serves all keys bound for the same changed slot, as they all need the
            // same string.
            if (temporary < 0) {
                while (nextFree > 0) {
                    const int t = static_cast<int>(--nextFree);
                    // A free slot has no user before or after the send, and is to end up empty. An
                    // old text left in it does no harm, because no key on the PBX dials from it.
                    if (heldUsers.count(t) || targetUsers.count(t) || taken.count(t) || !StringText(target.Strings, t).empty())
                        continue;
                    temporary = t;
                    break;
                }
                if (temporary < 0)
                    throw EKeysPlanRefused("the keys cannot be sent without " + name(p) +
                                           " dialling another number for a moment: no dial string slot is free to "
                                           "hold its number while the keys change (empty a dial string and try again)");
                taken.insert(temporary);
                ByteString record = StringRecord(target.Strings, s);
                // The number goes into the first strings write, so it is on the PBX before a key
                // points at it.
                PutStringRecord(first, temporary, record);
            }
            PointKeyAt(interim, p, temporary);
            anyInterim = true;
        }
    }

    std::vector<TKeysWrite> plan;
    TKeysState now = held;
    const auto add = [&](bool strings, const TKeysState& after) {
        // A step that would change nothing is dropped, so equal states give an empty plan and
        // simple sends give short ones.
        if (after == now) return;
        plan.push_back({strings, after});
        now = after;
    };
    add(true, {held.Keys, first});
    add(false, {interim, first});
    if (!later.empty()) {
        // Built on the first strings, not on the target, so the free slots still hold their
        // numbers while keys point at them.
        ByteString second = first;
        for (const int s : later) PutStringRecord(second, s, StringRecord(target.Strings, s));
        add(true, {interim, second});
    }
    // Keys move to their own slots only after those slots have their new strings. The strings stay
    // as the last write left them, because each step may change one table only.
    if (anyInterim) add(false, {target.Keys, now.Strings});
    // Empties the borrowed slots, and brings over whatever else in the strings block still differs
    // from the target.
    add(true, target);
    return plan;
}

// The plan must have been made from the same held state: the first write is given held as what the
// PBX has, and later ones the state after the last stored write. An empty plan leaves the tables
// holding held and counts as complete.
TKeysSendResult SendKeysWrites(TTableRegistry& tables, const std::vector<TKeysWrite>& plan, const TKeysState& held,
                               const TKeysTableWrite& write) {
    namespace c = kxtda_consts;
    TFlexButtons& keys = *tables.FlexButtons;
    TDialStrings& strings = *tables.DialStrings;
    strings.EnsureBlockCount(1);  // a table whose blocks were cleared sends as empty
    TKeysSendResult result;
    result.Planned = plan.size();
    result.Known = held;
    for (const TKeysWrite& step : plan) {
        TWriteHeld outcome;
        try {
            if (step.Strings) {
                strings.Blocks[0] = step.After.Strings;
                outcome = write(c::dialstringsmsg, strings, {result.Known.Strings});
            } else {
                keys.Blocks = step.After.Keys;
                outcome = write(c::flexbuttonsmsg, keys, result.Known.Keys);
            }
        } catch (...) {
            // The tables hold what the PBX is known to hold when the error goes on.
            keys.Blocks = result.Known.Keys;
            strings.Blocks[0] = result.Known.Strings;
            throw;
        }
        // Either outcome ends the send, as the later steps rely on this one being stored. After
        // Unchanged the PBX still has Known; after Uncertain it may have part of this step, so its
        // snapshot is kept as Maybe.
        if (outcome == TWriteHeld::Unchanged || outcome == TWriteHeld::Uncertain) {
            if (outcome == TWriteHeld::Uncertain) result.Maybe = step.After;
            break;
        }
        result.Known = step.After;
        ++result.Stored;
        // Counted as stored before the loop ends, so the send is still complete when this was its
        // last step.
        if (outcome == TWriteHeld::StoredLast) break;
    }
    keys.Blocks = result.Known.Keys;
    strings.Blocks[0] = result.Known.Strings;
    return result;
}

namespace {

// The keys that in some mix of the known and the possible tables dial
// otherwise than in `before` and (when given) in `target`.
std::vector<TKeyPosition> KeysDiallingOtherThan(const TKeysState& before, const TKeysState* target,
                                                const TKeysSendResult& result) {
    const TKeysState& known = result.Known;
    // Without an uncertain write both states are the same, and the mixes below come down to the
    // known tables.
    const TKeysState& maybe = result.Maybe ? *result.Maybe : known;
    // Without a target the wanted state is the state before, so any change from it is reported.
    const TKeysState& to = target ? *target : before;
    std::vector<TKeyPosition> other;
    for (const TKeyPosition& p : Positions({&before.Keys, &to.Keys, &known.Keys, &maybe.Keys})) {
        const std::string was = Dials(before, p), wanted = Dials(to, p);
        bool safe = true;
        // A write stored in part leaves each record old or new: every mix is looked at.
        for (const std::vector<ByteString>* keys : {&known.Keys, &maybe.Keys}) {
            const ByteString record = KeyRecord(*keys, p);
            // The key's record and its string are taken from either state independently: a new
            // record may meet an old string, or an old record a new string.
            for (const ByteString* strings : {&known.Strings, &maybe.Strings}) {
                const std::string now = Dials(record, *strings);
                if (now != was && now != wanted) safe = false;
            }
        }
        if (!safe) other.push_back(p);
    }
    return other;
}

}  // namespace

std::vector<TKeyPosition> KeysDiallingOther(const TKeysState& before, const TKeysState& target,
                                            const TKeysSendResult& result) {
    return KeysDiallingOtherThan(before, &target, result);
}

std::vector<TKeyPosition> KeysChangedFromBefore(const TKeysState& before, const TKeysSendResult& result) {
    return KeysDiallingOtherThan(before, nullptr, result);
}

// If the present keys use slots 3 and 4 and the file's keys use 4 and 7, slots 4 and 7 get the
// file's strings, slot 3 is emptied and the other slots keep the PBX's own. Slots beyond either
// strings table are left alone.
ByteString StringsForRestoredKeys(const TKeysState& held, const std::vector<ByteString>& fileKeys,
                                  const ByteString& fileStrings) {
    const std::vector<TKeyPosition> positions = Positions({&held.Keys, &fileKeys});
    const auto fileUsers = UsersOfSlots(fileKeys, positions);
    ByteString strings = held.Strings;
    const std::size_t slots = SlotCountOf(strings);
    for (const auto& [slot, users] : fileUsers)
        if (static_cast<std::size_t>(slot) < std::min(slots, SlotCountOf(fileStrings)))
            PutStringRecord(strings, slot, StringRecord(fileStrings, slot));
    // The numbers of the keys that go: their slots are free again.
    for (const auto& [slot, users] : UsersOfSlots(held.Keys, positions))
        if (!fileUsers.count(slot) && static_cast<std::size_t>(slot) < slots) EmptyDialStringRecord(strings, slot);
    return strings;
}

// Example: a staying key dials 100 from slot 5, and strings has 200 there. If the file has that
// key dialling 200 too, the change stands; otherwise slot 5 goes back to 100 and is reported in
// kept with the key. kept may be null.
ByteString HoldBackStringsOfStayingKeys(const TKeysState& held, const std::vector<ByteString>& targetKeys,
                                       const TKeysState& file, ByteString strings,
                                       std::vector<std::pair<int, std::vector<TKeyPosition>>>* kept) {
    const std::vector<TKeyPosition> positions = Positions({&held.Keys, &targetKeys, &file.Keys});
    const std::size_t slots = std::min(SlotCountOf(strings), SlotCountOf(held.Strings));
    for (const auto& [slot, users] : UsersOfSlots(held.Keys, positions)) {
        if (static_cast<std::size_t>(slot) >= slots) continue;
        const ByteString was = StringRecord(held.Strings, slot);
        if (StringRecord(strings, slot) == was) continue;
        std::vector<TKeyPosition> staying;
        for (const TKeyPosition& p : users) {
            const ByteString record = KeyRecord(held.Keys, p);
            // A key whose record changes does not hold the slot back, as it gets its new function
            // with the send.
            if (KeyRecord(targetKeys, p) == record && Dials(record, strings) != Dials(file, p)) staying.push_back(p);
        }
        if (staying.empty()) continue;
        // Putting one slot back does not affect the test of the others, since each slot is visited
        // once and its users dial from that slot alone.
        PutStringRecord(strings, slot, was);
        if (kept) kept->push_back({slot, std::move(staying)});
    }
    return strings;
}

}  // namespace pbx
