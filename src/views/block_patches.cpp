/*
 * Reduces two captures of the tables' blocks to the byte runs that differ and writes either side
 * of those runs back. Copies taken by WorkingCopiesOf before and after an edit feed DiffBlocks,
 * and ApplyBlockPatches then goes back with Old or forward with New. Patches name tables and
 * blocks by index, so each step needs the same table list in the same order.
 */
#include "views/block_patches.h"

#include <stdexcept>
#include <string>

#include "tables/pbx_data_base.h"

namespace pbx {

std::vector<std::vector<ByteString>> WorkingCopiesOf(const std::vector<TPbxBaseData*>& tables) {
    std::vector<std::vector<ByteString>> copies;
    for (TPbxBaseData* t : tables) copies.push_back(t->WorkingBlocks());
    return copies;
}

std::vector<TBlockPatch> DiffBlocks(const std::vector<std::vector<ByteString>>& before,
                                    const std::vector<std::vector<ByteString>>& after) {
    std::vector<TBlockPatch> patches;
    for (std::size_t t = 0; t < before.size() && t < after.size(); ++t)
        for (std::size_t b = 0; b < after[t].size(); ++b) {
            // Stands in for a block that before does not have, so a new block becomes a size
            // change with an empty Old.
            const ByteString empty;
            const ByteString& old = b < before[t].size() ? before[t][b] : empty;
            const ByteString& now = after[t][b];
            if (old == now) continue;
            if (old.size() != now.size()) {  // a block that changed its size is kept whole
                patches.push_back({t, b, 0, old, now});
                continue;
            }
            std::size_t i = 0;
            while (i < now.size()) {
                if (old[i] == now[i]) {
                    ++i;
                    continue;
                }
                // With bytes 10 and 20 changed, the 16 bytes from 11 on still differ, so one run
                // covers 10 to 20. With 10 and 40 changed, bytes 11 to 26 are equal and the run
                // ends after byte 10.
                std::size_t j = i;
                // Runs closer than 16 bytes are joined.
                while (j < now.size() && (old[j] != now[j] || old.compare(j, 16, now, j, 16) != 0)) ++j;
                patches.push_back({t, b, i, old.substr(i, j - i), now.substr(i, j - i)});
                i = j;
            }
        }
    return patches;
}

void ApplyBlockPatches(const std::vector<TPbxBaseData*>& tables, const std::vector<TBlockPatch>& patches,
                       bool forward) {
    // A block that no longer holds the bytes of the step (read again
    // shorter) takes no part of it: nothing of the step is applied.
    for (const TBlockPatch& p : patches) {
        const ByteString& block = tables[p.Table]->GetBlock(static_cast<int>(p.Block));
        // The block should now hold the side being replaced: Old when going forward, New when
        // going back.
        const size_t size = (forward ? p.Old : p.New).size();
        if (p.Offset + size > block.size())
            throw std::runtime_error("the table no longer holds what this step changed (block " +
                                     std::to_string(p.Block) + " ends at byte " + std::to_string(block.size()) + ")");
    }
    for (const TBlockPatch& p : patches) {
        ByteString& block = tables[p.Table]->BlockToChange(static_cast<int>(p.Block));
        const ByteString& bytes = forward ? p.New : p.Old;
        // A patch that changes the block's size replaces the block outright. In other patches Old
        // and New have one length, so replace keeps the size and the offsets of later patches stay
        // valid.
        if (p.Offset == 0 && (forward ? p.Old : p.New).size() == block.size() && bytes.size() != block.size())
            block = bytes;
        else
            block.replace(p.Offset, bytes.size(), bytes);
    }
}

}  // namespace pbx
