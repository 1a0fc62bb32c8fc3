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
    if (!table.Editing) return StoredBlock(table, index);
    // A block the edit has not changed yet reads through to Blocks.
    if (index < 0 || static_cast<std::size_t>(index) >= table.EditCopy.size()) return kNothing;
    const auto& copy = table.EditCopy[static_cast<std::size_t>(index)];
    return copy ? *copy : StoredBlock(table, index);
}

const ByteString& StoredBlock(const TPbxBaseData& table, int index) {
    return Holds(table.Blocks, index) ? table.Blocks[static_cast<std::size_t>(index)] : kNothing;
}

ByteString* ChangeableBlock(TPbxBaseData& table, int index) {
    if (!table.Editing) return Holds(table.Blocks, index) ? &table.Blocks[static_cast<std::size_t>(index)] : nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= table.EditCopy.size()) return nullptr;
    // A block the edit has not copied yet is copied on this first change.
    if (!table.EditCopy[static_cast<std::size_t>(index)] && !Holds(table.Blocks, index)) return nullptr;
    return &table.BlockToChange(index);
}

}  // namespace pbx
