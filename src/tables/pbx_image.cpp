/*
 * Keeps one keyed hash per record of a block and compares a later state of the block with those
 * hashes to find the records to send. Of builds the image, ChangedRuns reads it, and Took and
 * MarkUnsure update it record by record as requests succeed or fail. A record counts as unchanged
 * only when its hash matches and its unsure flag is clear.
 */
#include "tables/pbx_image.h"

#include <sodium.h>

#include <algorithm>
#include <functional>
#include <string_view>

#include "tables/record_transfers.h"

namespace pbx {

namespace {

// Whole records only: 75 bytes at 36 per record give 2.
int RecordCount(std::size_t bytes, int recordSize) { return static_cast<int>(bytes / static_cast<std::size_t>(recordSize)); }

uint64_t RecordHash(const ByteString& block, int record, int recordSize) {
    const std::size_t at = static_cast<std::size_t>(record) * static_cast<std::size_t>(recordSize);
    return StableRecordHash(std::string_view(block).substr(at, static_cast<std::size_t>(recordSize)));
}

// A 20-byte block with 36-byte records becomes one record of 20 bytes. An empty block gives size
// 1, which keeps the division in RecordCount away from zero and yields no records.
int UsableRecordSize(const ByteString& block, int recordSize) {
    return recordSize >= 1 && block.size() >= static_cast<std::size_t>(recordSize)
               ? recordSize
               : static_cast<int>(std::max<std::size_t>(1, block.size()));
}

}  // namespace

uint64_t StableRecordHash(std::string_view bytes) {
    static const bool ready = sodium_init() >= 0;
    (void)ready;  // SipHash needs no state of the library; the call only makes it ready for use
    // Changing a byte of this key changes the hashes, so images saved under the old key would no
    // longer match.
    static const unsigned char key[crypto_shorthash_KEYBYTES] = {'p', 'b', 'x', 'p', 'r', 'o', 'g', ' ',
                                                                 'r', 'e', 'c', 'o', 'r', 'd', 's', '1'};
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), key);
    uint64_t value = 0;
    // Joined most significant byte first, so the value does not depend on the machine's byte
    // order.
    for (unsigned char b : out) value = value << 8 | b;
    return value;
}

TPbxImage TPbxImage::Of(const ByteString& block, int recordSize, bool unsure) {
    TPbxImage image;
    image.Known = true;
    image.Size = block.size();
    image.RecordSize = UsableRecordSize(block, recordSize);
    const int count = RecordCount(block.size(), image.RecordSize);
    image.Hashes.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) image.Hashes.push_back(RecordHash(block, r, image.RecordSize));
    image.Unsure.assign(static_cast<std::size_t>(count), unsure);
    return image;
}

bool TPbxImage::Fits(const ByteString& block, int recordSize) const {
    return Known && Size == block.size() && RecordSize == UsableRecordSize(block, recordSize);
}

std::vector<TRecordRun> TPbxImage::ChangedRuns(const ByteString& now, int recordSize) const {
    std::vector<TRecordRun> runs;
    if (recordSize <= 0) return runs;
    const int count = RecordCount(now.size(), recordSize);
    const bool comparable = Fits(now, recordSize) && RecordSize == recordSize;
    for (int r = 0; r < count; ++r) {
        const std::size_t i = static_cast<std::size_t>(r);
        // The order matters: without a fitting image, Unsure and Hashes may be shorter than count
        // and must not be indexed.
        const bool changed = !comparable || Unsure[i] || Hashes[i] != RecordHash(now, r, recordSize);
        if (!changed) continue;
        // Changed records 2, 3 and 5 give the runs {2, 2} and {5, 1}: 3 equals 2 + 1 and extends
        // the run, 5 does not equal 4.
        if (!runs.empty() && runs.back().First + runs.back().Count == r)
            ++runs.back().Count;
        else
            runs.push_back({r, 1});
    }
    return runs;
}

void TPbxImage::Took(const ByteString& block, int first, int count) {
    // Clipped to the records the image has, so a range reaching past either end touches existing
    // entries only.
    const int end = std::min(first + count, static_cast<int>(Hashes.size()));
    for (int r = std::max(0, first); r < end; ++r) {
        Hashes[static_cast<std::size_t>(r)] = RecordHash(block, r, RecordSize);
        // Cleared together with the new hash, or the record would be sent again although it
        // matches.
        Unsure[static_cast<std::size_t>(r)] = false;
    }
}

void TPbxImage::MarkUnsure(int first, int count) {
    const int end = std::min(first + count, static_cast<int>(Unsure.size()));
    for (int r = std::max(0, first); r < end; ++r) Unsure[static_cast<std::size_t>(r)] = true;
}

}  // namespace pbx
