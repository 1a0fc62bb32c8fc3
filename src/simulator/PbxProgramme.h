#pragma once
// TPbxProgramme: the programme a simulated PBX holds, one byte image per
// 4-byte block id (the last four bytes of a 6-byte block address).
//
// State file format (binary, all numbers big-endian):
//   offset 0   8 bytes  magic "PBXSIMP1"
//   offset 8   4 bytes  number of blocks N
//   then N records, in ascending id order:
//              1 byte   id length k (1..255)
//              k bytes  the id
//              4 bytes  image length m
//              m bytes  the image
//   last       4 bytes  FNV-1a 32-bit hash of every byte before it
// Load rejects a file with a wrong magic, a record running past the end,
// a repeated id, bytes after the last record or a wrong hash, with an error
// that names the file and the byte offset.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "link/byte_string.h"

namespace pbx {

class TPbxProgrammeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPbxProgramme {
public:
    using TBlockMap = std::map<ByteString, ByteString>;

    // Block id (4 bytes) -> block image.
    TBlockMap Blocks;

    bool Has(const ByteString& id) const { return Blocks.count(id) != 0; }
    // The image of a block, or nullptr when the PBX has no such block.
    const ByteString* Find(const ByteString& id) const;
    void Set(const ByteString& id, const ByteString& image) { Blocks[id] = image; }

    // Stores `data` at byte `offset` of the block, creating the block and
    // extending it with 0xFF bytes as needed (an unused record reads as 0xFF).
    void WriteAt(const ByteString& id, std::size_t offset, const ByteString& data);

    // The state file image and its parse. Decode throws TPbxProgrammeError;
    // `where` names the source in its messages.
    ByteString Encode() const;
    static TPbxProgramme Decode(const ByteString& image, const std::string& where);

    // Whole files. Save writes a temporary file beside the target and renames
    // it, so an interrupted save leaves the old file intact. Both throw
    // TPbxProgrammeError on failure.
    static TPbxProgramme Load(const std::string& path);
    void Save(const std::string& path) const;

    bool operator==(const TPbxProgramme& other) const { return Blocks == other.Blocks; }
};

// Hex text of a byte string without separators ("0000A1B2"), for ids in
// messages and fault texts.
std::string HexId(const ByteString& id);

}  // namespace pbx
