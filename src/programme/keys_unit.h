#pragma once
// The keys and their dial strings sent as one unit (flexbuttons/send_keys.h)
// with each write's outcome kept, and what the keys dial afterwards said in
// the user's terms. The restore, pbxctl's key commands and imports and the
// keys view all send through here.
#include <string>
#include <vector>

#include "flexbuttons/send_keys.h"
#include "programme/write_outcome.h"
#include "tables/table_registry.h"

namespace pbx {

// Writes one table of the unit; the outcome says what the PBX holds of it.
using TUnitTableWrite = std::function<TTableOutcome(std::string_view caption, TPbxBaseData& table,
                                                    const std::vector<ByteString>& heldBefore)>;

struct TKeysUnitSend {
    TKeysState Before;  // what the PBX held
    TKeysState Target;  // what it is to hold
    TKeysSendResult Result;
    std::vector<TTableOutcome> Outcomes;  // one a write made, in order
    // Both tables hold what they are to hold (also when nothing was to be sent).
    bool Complete() const { return Result.Complete(); }
    // Each table's last write stored and nothing of it left to write.
    bool TableComplete(bool strings) const;
};

// What the PBX holds of the unit now, from its tables (Blocks).
TKeysState KeysStateOf(const TTableRegistry& tables);

// "extension 101 key 3" for the keys of these tables.
TKeyNamer KeyNamer(const TTableRegistry& tables);

// Plans and sends the unit from `before` to the tables' present Blocks.
// Throws EKeysPlanRefused before anything is written when it cannot be sent
// safely. A stored write for which `lastOne` says yes ends the send.
TKeysUnitSend SendKeysUnit(TTableRegistry& tables, const TKeysState& before, const TUnitTableWrite& write,
                           const std::function<bool(const TTableOutcome&)>& lastOne = {});

// Over the unit, what the user sees of the keys: every change stored, none
// (no key dials otherwise than before), some, or unknown.
TSendState KeysUnitState(const TKeysUnitSend& send);

// After a send that did not complete, one line a fact: which keys now dial
// another number than before ("none" said), and which may dial one that is
// neither their own before nor what they were sent (expected: none). `what`
// is "the restore", "the send". Empty for a complete send.
std::vector<std::string> KeysUnitLines(const TKeysUnitSend& send, const TTableRegistry& tables, const std::string& what,
                                       const std::string& targetName);

}  // namespace pbx
