/*
 * Plans and sends the changes to the keys and their dial strings together, then turns the result
 * into a state and lines for the user. SendKeysUnit takes the target from the tables, hands the
 * plan to SendKeysWrites and collects the outcome of each write as it is made. KeysUnitState and
 * KeysUnitLines then compare Before, Target and Result of the TKeysUnitSend it returned, judging
 * by what the keys dial.
 */
#include "programme/keys_unit.h"

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/record_names.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/held_blocks.h"

namespace pbx {

namespace {

// Turns a write's outcome into what may be believed of the table: not sent or not stored leaves
// the old contents, and a state not named here counts as uncertain, so a newly added one errs
// towards doubt.
TWriteHeld HeldAfter(const TTableOutcome& outcome) {
    switch (outcome.State) {
        case TTableState::Stored: return TWriteHeld::Stored;
        case TTableState::NotSent:
        case TTableState::NotStored: return TWriteHeld::Unchanged;
        default: return TWriteHeld::Uncertain;
    }
}

std::vector<std::string> Names(const std::vector<TKeyPosition>& keys, const TTableRegistry& tables) {
    std::vector<std::string> names;
    for (const TKeyPosition& p : keys) names.push_back(KeyName(tables, p.Slot, p.Key));
    return names;
}

}  // namespace

bool TKeysUnitSend::TableComplete(bool strings) const {
    // Compares contents, not outcomes, so a table that needed no write is complete as well.
    const TKeysState& known = Result.Known;
    return strings ? known.Strings == Target.Strings : known.Keys == Target.Keys;
}

TKeysState KeysStateOf(const TTableRegistry& tables) {
    return {tables.FlexButtons->Blocks, StoredBlock(*tables.DialStrings, 0)};
}

// The returned function holds a reference to the registry, so the registry must outlive it.
TKeyNamer KeyNamer(const TTableRegistry& tables) {
    return [&tables](const TKeyPosition& p) { return KeyName(tables, p.Slot, p.Key); };
}

TKeysUnitSend SendKeysUnit(TTableRegistry& tables, const TKeysState& before, const TUnitTableWrite& write,
                           const std::function<bool(const TTableOutcome&)>& lastOne) {
    TKeysUnitSend send;
    send.Before = before;
    // The tables must already hold the wanted contents here: their present blocks become the
    // target, and the plan is made from the difference to `before`.
    send.Target = KeysStateOf(tables);
    const std::vector<TKeysWrite> plan = PlanKeysWrites(send.Before, send.Target, KeyNamer(tables));
    send.Result = SendKeysWrites(tables, plan, send.Before,
                                 [&](std::string_view caption, TPbxBaseData& table, const std::vector<ByteString>& held) {
                                     // The outcome is kept before it is judged, so Outcomes also
                                     // records the write that ends the send. lastOne is asked only
                                     // about a stored write and may be left empty.
                                     send.Outcomes.push_back(write(caption, table, held));
                                     const TWriteHeld after = HeldAfter(send.Outcomes.back());
                                     if (after == TWriteHeld::Stored && lastOne && lastOne(send.Outcomes.back()))
                                         return TWriteHeld::StoredLast;
                                     return after;
                                 });
    return send;
}

TSendState KeysUnitState(const TKeysUnitSend& send) {
    if (send.Complete()) return TSendState::AllStored;
    // Judged by the keys, so a send that changed no key counts as nothing stored even when Maybe
    // is set.
    if (KeysChangedFromBefore(send.Before, send.Result).empty()) return TSendState::NothingStored;
    return send.Result.Maybe ? TSendState::Unknown : TSendState::Partly;
}

std::vector<std::string> KeysUnitLines(const TKeysUnitSend& send, const TTableRegistry& tables, const std::string& what,
                                       const std::string& targetName) {
    if (send.Complete()) return {};
    std::vector<std::string> lines;
    const std::vector<TKeyPosition> changed = KeysChangedFromBefore(send.Before, send.Result);
    const std::string may = send.Result.Maybe ? " may" : "";
    if (changed.empty()) {
        lines.push_back("Keys: every key dials what it dialled before " + what + ".");
    } else {
        lines.push_back("Keys that" + may + " now dial " + targetName + " instead of what they dialled before " + what +
                        " (" + std::to_string(changed.size()) + "): " + NamedList(Names(changed, tables)) + ".");
    }
    const std::vector<TKeyPosition> other = KeysDiallingOther(send.Before, send.Target, send.Result);
    if (other.empty()) {
        lines.push_back("No key dials a number that is neither its own before " + what + " nor " + targetName + ".");
    } else {
        lines.push_back("Keys that" + may + " dial a number that is neither their own before " + what + " nor " +
                        targetName + " (" + std::to_string(other.size()) + "): " + NamedList(Names(other, tables)) +
                        "; look at them before you rely on them.");
    }
    return lines;
}

}  // namespace pbx
