#include "tables/held_blocks.h"

#include <cstddef>
#include <vector>

namespace pbx {

namespace {

const ByteString kNothing;

bool Holds(const std::vector<ByteString>& list, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

}  // namespace

const ByteString& HeldBlock(const TPbxBaseData& table, int index) {
    const std::vector<ByteString>& list = table.Editing ? table.EditCopy : table.Blocks;
    return Holds(list, index) ? list[static_cast<std::size_t>(index)] : kNothing;
}

const ByteString& StoredBlock(const TPbxBaseData& table, int index) {
    return Holds(table.Blocks, index) ? table.Blocks[static_cast<std::size_t>(index)] : kNothing;
}

ByteString* ChangeableBlock(TPbxBaseData& table, int index) {
    std::vector<ByteString>& list = table.Editing ? table.EditCopy : table.Blocks;
    return Holds(list, index) ? &list[static_cast<std::size_t>(index)] : nullptr;
}

}  // namespace pbx
