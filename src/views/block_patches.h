#pragma once
// Changes of tables' working copies kept as the byte runs they replaced, so
// an edit that reaches into a table (keys copied, keys renumbered) can be
// taken back and done again as one undo step.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "link/byte_string.h"
#include "views/edit_history.h"

namespace pbx {

class TPbxBaseData;

struct TBlockPatch {
    std::size_t Table, Block, Offset;  // Table: the index into the caller's table list
    ByteString Old, New;
};

// Every block of each table as GetBlock gives it.
std::vector<std::vector<ByteString>> WorkingCopiesOf(const std::vector<TPbxBaseData*>& tables);

// The differing byte runs between two states of the working copies (runs
// closer than 16 bytes are joined; a block that changed its size is one run).
std::vector<TBlockPatch> DiffBlocks(const std::vector<std::vector<ByteString>>& before,
                                    const std::vector<std::vector<ByteString>>& after);

// Puts the New (forward) or Old bytes of every patch into the working copies.
void ApplyBlockPatches(const std::vector<TPbxBaseData*>& tables, const std::vector<TBlockPatch>& patches, bool forward);

// An undo step made of block patches; `changed` runs after each undo and redo.
class TBlocksCommand : public TEditCommand {
public:
    TBlocksCommand(std::vector<TPbxBaseData*> tables, std::string name, std::vector<TBlockPatch> patches,
                   std::function<void()> changed = {})
        : Tables(std::move(tables)), Title(std::move(name)), Patches(std::move(patches)), Changed(std::move(changed)) {}
    std::string Name() const override { return Title; }
    void Undo() override { Apply(false); }
    void Redo() override { Apply(true); }
    bool Empty() const { return Patches.empty(); }

private:
    void Apply(bool forward) {
        ApplyBlockPatches(Tables, Patches, forward);
        if (Changed) Changed();
    }
    std::vector<TPbxBaseData*> Tables;
    std::string Title;
    std::vector<TBlockPatch> Patches;
    std::function<void()> Changed;
};

}  // namespace pbx
