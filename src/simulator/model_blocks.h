#pragma once
// The table blocks a PBX of one model holds, and how the PC reaches each: by
// record (block read and write) or as a whole block. A PBX of another model
// keeps some of the same block ids, but of other sizes or reached the other
// way, so a request that does not fit the model is refused.
#include <cstddef>
#include <string>

#include "link/byte_string.h"

namespace pbx {

struct TModelBlock {
    bool Whole = false;   // reached as a whole (compressed) block, not by record
    int RecordSize = 0;   // record-addressed: the size of its records
    int RecordCount = 0;  // record-addressed: its records; 0: as many as the block holds
};

// The block of the model's tables under `id`; false when the model has no such
// table block.
bool FindModelBlock(int model, const ByteString& id, TModelBlock& block);
// Whether `id` is a table block of any model. Other ids belong to no table and
// serve as plain byte stores (the transfer tests use them).
bool IsTableBlockId(const ByteString& id);

// Why a block read or write of records [first, first + count) of `size` bytes
// does not fit the model's block `id` (imageSize: the bytes the PBX holds
// there); empty when it fits.
std::string RecordRequestMisfit(int model, const ByteString& id, std::size_t first, std::size_t count, std::size_t size,
                                std::size_t imageSize);
// Why a whole-block read or write of `id` does not fit the model; empty when it fits.
std::string WholeRequestMisfit(int model, const ByteString& id);

}  // namespace pbx
