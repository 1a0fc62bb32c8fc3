#include "flexbuttons/send_keys.h"

#include <vector>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "protocol/record_values.h"
#include "tables/pbx_data_dial_strings.h"
#include "workbook/kxtda_consts.h"

namespace pbx {

ByteString DialStringsWithoutRemovals(const ByteString& original, const ByteString& edited) {
    ByteString staged = edited;
    const std::size_t size = TDialStrings::RecSize;
    for (std::size_t at = 0; at + size <= staged.size() && at + size <= original.size(); at += size) {
        const int p = static_cast<int>(at) + 1;
        if (ReadCountedText(staged, p, 32).empty() && !ReadCountedText(original, p, 32).empty())
            staged.replace(at, size, original, at, size);
    }
    return staged;
}

TKeysSent SendKeysAndDialStrings(TTableRegistry& tables, const ByteString& originalStrings,
                                 const std::vector<ByteString>& originalKeys, const TTableWrite& write) {
    namespace c = kxtda_consts;
    TFlexButtons& keys = *tables.FlexButtons;
    TDialStrings& strings = *tables.DialStrings;
    strings.EnsureBlockCount(1);  // a table whose blocks were cleared sends as empty
    const ByteString edited = strings.Blocks[0];
    const ByteString staged = DialStringsWithoutRemovals(originalStrings, edited);
    const bool added = staged != originalStrings;
    const bool removed = staged != edited;
    const bool keysChanged = keys.Blocks != originalKeys;
    if (!added && !removed && !keysChanged) return TKeysSent::Unchanged;

    if (added) {
        strings.Blocks[0] = staged;
        const bool ok = write(c::dialstringsmsg, strings);
        strings.Blocks[0] = edited;
        if (!ok) return TKeysSent::Nothing;
    }
    if (keysChanged && !write(c::flexbuttonsmsg, keys)) return added ? TKeysSent::KeysRefused : TKeysSent::Nothing;
    if (removed && !write(c::dialstringsmsg, strings)) return TKeysSent::Partly;
    return TKeysSent::All;
}

}  // namespace pbx
