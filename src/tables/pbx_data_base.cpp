#include "tables/pbx_data_base.h"

#include <stdexcept>
#include <string>

#include "protocol/CommKXTDA.h"

namespace pbx {

TPbxBaseData::TPbxBaseData(TKXTDAcomm& comm, TTableRegistry* registry) : Comm(comm), Registry(registry) {
    EnsureBlockCount(1);
}

TPbxBaseData::~TPbxBaseData() = default;

bool TPbxBaseData::IsValid() const {
    if (Blocks.empty()) return false;
    for (const ByteString& b : Blocks)
        if (b.empty()) return false;
    return true;
}

static void CheckIndex(const std::vector<ByteString>& list, int index, const char* what) {
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        throw std::out_of_range(std::string(what) + ": block index " + std::to_string(index) + " out of bounds (" +
                                std::to_string(list.size()) + " blocks)");
}

const ByteString& TPbxBaseData::GetBlock(int index) const {
    const std::vector<ByteString>& list = Editing ? EditCopy : Blocks;
    CheckIndex(list, index, "GetBlock");
    return list[static_cast<size_t>(index)];
}

void TPbxBaseData::SetBlock(int index, ByteString data) {
    std::vector<ByteString>& list = Editing ? EditCopy : Blocks;
    CheckIndex(list, index, "SetBlock");
    list[static_cast<size_t>(index)] = std::move(data);
}

ByteString& TPbxBaseData::BlockToChange(int index) {
    std::vector<ByteString>& list = Editing ? EditCopy : Blocks;
    CheckIndex(list, index, "BlockToChange");
    return list[static_cast<size_t>(index)];
}

void TPbxBaseData::EnsureBlockCount(int n) {
    while (static_cast<int>(Blocks.size()) < n) Blocks.emplace_back();
}

void TPbxBaseData::BeginEdit() {
    Editing = true;
    EditCopy = Blocks;
}

void TPbxBaseData::CancelEdit() {
    EditCopy.clear();
    Editing = false;
}

void TPbxBaseData::CommitEdit() {
    // A second commit after an earlier one has nothing to apply: Blocks stay.
    if (!Editing) return;
    Blocks = EditCopy;
    CancelEdit();
}

bool TPbxBaseData::IsEdited() const {
    for (size_t i = 0; i < EditCopy.size(); ++i) {
        if (i >= Blocks.size() || EditCopy[i] != Blocks[i]) return true;
    }
    return false;
}

int TPbxBaseData::Model() const { return Comm.PbxModel; }

}  // namespace pbx
