#pragma once
// Which keys the keys view changed and has not sent: a key counts when its
// record or label differs from what the keys table holds outside the edit
// (the PBX's data), or when the dial string it points at differs from the
// dial strings table's. The view's unsent count and its "sent" line use it.
#include <set>
#include <utility>

#include "flexbuttons/send_keys.h"
#include "tables/table_registry.h"

namespace pbx {

// (extension slot, key number 1..84) of every changed key, in order.
using TKeySet = std::set<std::pair<int, int>>;
TKeySet ChangedKeys(const TTableRegistry& tables);

// The keys 1..maxButtons whose record, label or dial string differs between
// two states of the tables: what a send changed on the PBX, from what it
// held before and what it is known to hold after.
TKeySet ChangedKeysBetween(const TKeysState& before, const TKeysState& after, int maxButtons);

}  // namespace pbx
