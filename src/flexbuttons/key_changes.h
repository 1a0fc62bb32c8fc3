#pragma once
// Which keys the keys view changed and has not sent: a key counts when its
// record or label differs from what the keys table holds outside the edit
// (the PBX's data), or when the dial string it points at differs from the
// dial strings table's. The view's unsent count and its "sent" line use it.
#include <set>
#include <utility>

#include "tables/table_registry.h"

namespace pbx {

// (extension slot, key number 1..84) of every changed key, in order.
using TKeySet = std::set<std::pair<int, int>>;
TKeySet ChangedKeys(const TTableRegistry& tables);

}  // namespace pbx
