#include "tables/table_text.h"

#include "protocol/record_values.h"

namespace pbx {

bool StoreCountedText(ByteString& block, const std::string& text, int p, int w, int cap) {
    if (p < 1 || w < 1 || block.size() + 1 < static_cast<std::size_t>(p) + static_cast<std::size_t>(w)) return false;
    if (ReadCountedText(block, p, cap) == text) return false;
    const std::size_t room = static_cast<std::size_t>(w) - 1;
    const bool cut = text.size() > room;
    PutCountedText(block, cut ? text.substr(0, room) : text, p, w);
    return cut;
}

}  // namespace pbx
