#pragma once
// TPbxImage: what the PBX holds of one block as far as a table knows, as last
// read or written, kept compactly: per record a 64-bit hash of its bytes, not
// a second copy of the block. A write compares the table's records with these
// hashes to send only the records that changed. Records of a request that
// failed are unsure: the PBX may hold the old or the new ones, so they go again.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "link/byte_string.h"

namespace pbx {

struct TRecordRun;

// The hash of a record's bytes the image keeps: SipHash-2-4 under a fixed key,
// the same in every build and version, so that an image written to a file by
// one run compares in the next.
uint64_t StableRecordHash(std::string_view bytes);

struct TPbxImage {
    bool Known = false;
    std::size_t Size = 0;  // bytes of the block
    int RecordSize = 0;
    std::vector<uint64_t> Hashes;  // one per whole record
    std::vector<bool> Unsure;      // one per whole record

    // The image of `block` cut into records of `recordSize` bytes (a block
    // shorter than one record, or a size below 1, is one record).
    static TPbxImage Of(const ByteString& block, int recordSize, bool unsure);
    // True when the image is known and was cut into the same records as a
    // block of this length would be.
    bool Fits(const ByteString& block, int recordSize) const;
    // The records of `now` that differ from the image or are unsure, as runs
    // of neighbouring records; every record when the image does not fit.
    std::vector<TRecordRun> ChangedRuns(const ByteString& now, int recordSize) const;
    // The PBX acknowledged records [first, first + count) of `block`.
    void Took(const ByteString& block, int first, int count);
    // A request for these records failed.
    void MarkUnsure(int first, int count);
};

}  // namespace pbx
