#pragma once
// The keys that name an extension by its number: DSS, Message waiting, the
// voice mail keys (first number) and SDN (second number). Renumbering an
// extension leaves such keys pointing at its old number unless they are
// pointed at the new one; a key naming a number that no extension of this PBX
// has is shown as a warning (it may be meant for a networked PBX).
#include <string>
#include <vector>

#include "tables/table_registry.h"

namespace pbx {

// Which number of a key's record names an extension for the function code:
// 1 (the first), 2 (the second) or 0 (none).
int ExtensionNumberOfFunction(int code);

struct TKeyReference {
    int Slot = 0;           // the extension record whose key it is
    std::string Extension;  // that extension's number
    int Button = 0;         // 1..84
    std::string Function;   // "DSS"
    int Which = 1;          // the record's first or second number
    std::string Number;     // the number the key names
};

// "key 5 of 101 (DSS)".
std::string KeyReferenceText(const TKeyReference& key);

// Every key of every extension that names `number` (the working copy of the
// keys table while it is edited), in extension and key order.
std::vector<TKeyReference> KeysNamingNumber(const TTableRegistry& tables, const std::string& number);

// Points the keys at `newNumber`, the new number of extension record
// `record`: the plan form when it holds the number, else a reference to the
// record. A key that already refers to the record keeps its bytes (it follows
// the record). The keys table must be in edit mode; returns the keys changed.
int PointKeysAt(TTableRegistry& tables, const std::vector<TKeyReference>& keys, const std::string& newNumber,
                int record);

// Every key that names extension record `record` by the record itself (an
// SDN key always does; a key to a number the plan cannot hold too) as the PBX
// holds it: such a key follows the extension to any new number without being
// changed or sent. A key edited to name the record goes with the send instead.
std::vector<TKeyReference> KeysFollowingRecord(const TTableRegistry& tables, int record);

// The keys of `keys` that are not among `following` (those a renumbering
// has to point at the new number).
std::vector<TKeyReference> KeysNotFollowing(const std::vector<TKeyReference>& keys,
                                            const std::vector<TKeyReference>& following);

// "1 SDN key follows extension 650 by itself", "2 SDN keys and 1 DSS key
// follow extension 650 by themselves"; empty for no keys.
std::string FollowingKeysText(const std::vector<TKeyReference>& following, const std::string& number);

// The question after extension `oldNumber` was renumbered: the keys that
// point at it and must be changed, one a line (at most 20, then how many
// more), the keys that follow by themselves, and the offer.
std::string RenumberQuestion(const std::string& oldNumber, const std::string& newNumber,
                             const std::vector<TKeyReference>& keys,
                             const std::vector<TKeyReference>& following = {});

// What the extensions view says once the user answered: "4 keys now point at
// 650; they go to the PBX with the extensions. 1 SDN key follows extension
// 650 by itself." (pointed: whether the user let them be changed).
std::string RenumberedText(const std::string& oldNumber, const std::string& newNumber, std::size_t changed,
                           bool pointed, const std::vector<TKeyReference>& following);

// The numbers of the extensions of this PBX, as the extension table holds them.
std::vector<std::string> ExtensionNumbers(const TTableRegistry& tables);

// Why a key parameter's number is worth a look, or empty: the number is no
// extension of this PBX. `numbers` as ExtensionNumbers gives them, sorted.
std::string UnknownExtensionWarning(const std::vector<std::string>& sortedNumbers, const std::string& number);

}  // namespace pbx
