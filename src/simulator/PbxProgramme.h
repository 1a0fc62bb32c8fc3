#pragma once
// TPbxProgramme: the programme a simulated PBX holds, one byte image per
// 4-byte block id (the last four bytes of a 6-byte block address), with what
// the programme file says about the PBX it came from.
//
// The state file is a programme file (programme/programme_file.h): a backup
// made by pbxctl serves as a simulated PBX as it is, and a state file can be
// compared with or restored to a PBX. Load still reads the state files of
// earlier simulators (magic "PBXSIMP1", a block count, records of id length,
// id, image length and image, and an FNV-1a 32-bit hash); Save writes the
// programme file format.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "link/byte_string.h"
#include "programme/programme_file.h"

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
    // From the file: the model (-1: none named), the PBX's firmware text, type
    // and version replies, when it was read and by what. Kept as loaded.
    int Model = -1;
    std::string FirmwareText;
    ByteString PbxTypeReply;
    ByteString VersionReply;
    std::string Date;
    std::string Program;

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

    // Whole files. Save replaces the file atomically, so an interrupted save
    // leaves the old file intact; a programme that is still as Load found it
    // is saved as the very bytes loaded (format version, field order, fields
    // of other tags and all). Both throw TPbxProgrammeError on failure.
    static TPbxProgramme Load(const std::string& path);
    void Save(const std::string& path) const;

    // The same as a programme file and back.
    TProgrammeFile ToFile() const;
    static TPbxProgramme FromFile(TProgrammeFile file);

    bool operator==(const TPbxProgramme& other) const { return Blocks == other.Blocks; }

private:
    // The file image Load read; empty for a programme made otherwise.
    ByteString Loaded;
};

// Hex text of a byte string without separators ("0000A1B2"), for ids in
// messages and fault texts.
std::string HexId(const ByteString& id);

}  // namespace pbx
