#pragma once
// "Where used": the keys, NDSS keys and speed dials that name an extension's
// number, each with the place to jump to.
#include <string>
#include <vector>

#include "tables/table_registry.h"

namespace pbx {

struct TUsePlace {
    enum TKind { Key, NdssKey, SpeedDial } Kind = Key;
    std::string Text;       // "key 5 of 101 (DSS)", "speed dial 12 (Reception)"
    std::string Extension;  // Key, NdssKey: the extension whose key it is (empty: on no key)
    int Button = 0;         // Key, NdssKey: 1..84
    int Entry = -1;         // SpeedDial: 0..999
};

std::vector<TUsePlace> WhereUsed(const TTableRegistry& tables, const std::string& number);

}  // namespace pbx
