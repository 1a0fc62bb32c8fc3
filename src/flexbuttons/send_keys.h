#pragma once
// Sending the flexible keys together with the dial strings their "One touch"
// and "ISDN service" keys point to, in an order that no failed write can turn
// into lost strings:
//   1. the dial strings with every new or changed string, but with the
//      strings the edit emptied still in place (only when something was added);
//   2. the keys (only when they changed);
//   3. the dial strings as edited, emptied slots included (only when
//      something was emptied).
// A failure stops the sequence. After a failure at 1 the PBX holds what it
// held; at 2 it holds its old keys, whose strings are all there (plus unused
// new ones); at 3 its new keys with every string they refer to, and old
// strings no key refers to.
#include <functional>
#include <string_view>
#include <vector>

#include "link/byte_string.h"
#include "tables/table_registry.h"

namespace pbx {

class TPbxBaseData;

// Writes one table to the PBX (with its progress line); whether it was sent.
using TTableWrite = std::function<bool(std::string_view caption, TPbxBaseData& table)>;

enum class TKeysSent {
    Unchanged,     // nothing to send
    Nothing,       // the first write failed: the PBX holds what it held
    KeysRefused,   // new strings were sent but the keys were not: the PBX keeps its keys
    Partly,        // the keys were sent; emptying the strings they gave up failed
    All,
};

// `originalStrings` is the dial strings block as the PBX holds it, the
// registry's dial strings (Blocks[0], not a working copy) and keys are the
// edited ones, `originalKeys` the keys blocks as the PBX holds them.
TKeysSent SendKeysAndDialStrings(TTableRegistry& tables, const ByteString& originalStrings,
                                 const std::vector<ByteString>& originalKeys, const TTableWrite& write);

// The dial strings block of step 1: the edited one with every slot the edit
// emptied holding its original string again.
ByteString DialStringsWithoutRemovals(const ByteString& original, const ByteString& edited);

}  // namespace pbx
