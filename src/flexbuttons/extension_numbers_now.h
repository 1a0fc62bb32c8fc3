#pragma once
// The extension numbers of the PBX as its tables hold them at the moment of
// asking: a view that lives on while the extensions are renumbered, read
// again or loaded from a programme must judge a key's number by the present
// numbers, not by those it saw when it opened. The numbers are decoded again
// only when the extension or numbering tables hold other bytes than last time.
#include <string>
#include <vector>

#include "link/byte_string.h"
#include "tables/table_registry.h"

namespace pbx {

class TExtensionNumbersNow {
public:
    // The numbers, sorted (as ExtensionNumbers gives them).
    const std::vector<std::string>& Get(const TTableRegistry& tables);

private:
    std::vector<ByteString> Seen;  // the blocks the numbers were decoded from
    int SeenCount = -1;
    bool Known = false;
    std::vector<std::string> Numbers;
};

}  // namespace pbx
