#pragma once
// TProgrammeFile: a PBX programme kept in a file: the PBX's identity, when and
// by what it was read, and the raw image of every block of the tables read,
// keyed by the 4-byte block id under which the PBX keeps it. Backups, restores,
// comparisons and the simulator's state all use this one format.
//
// Layout (all numbers big-endian):
//   offset 0   8 bytes  magic "PBXPROG" 0x1A
//   offset 8   2 bytes  format major version (1); a reader refuses a larger one
//   offset 10  2 bytes  format minor version (0); a reader accepts any
//   then fields, each: 4-byte ASCII tag, 4-byte length n, n bytes of value.
//     "MODL"  1 byte: PBX model index 0..6 (a backup always has it; a
//             simulator state made without one leaves it out)
//     "FIRM"  the PBX's firmware text
//     "TYPE"  the PBX type reply, as received
//     "VERS"  the PBX version reply, as received
//     "DATE"  when the programme was read, "YYYY-MM-DDTHH:MM:SSZ" (UTC)
//     "PROG"  the program that wrote the file and its version
//     "BLCK"  4-byte block id, then the block image (one field per block, in
//             ascending id order; an id appears at most once)
//     Readers skip fields with other tags (keeping them in Extra), so later
//     minor versions and files of other kinds can add some.
//   last       40 bytes: the field "HASH" of 32 bytes, the BLAKE2b-256 hash
//              (libsodium's crypto_generichash) of every byte before it.
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/byte_string.h"
#include "protocol/message_codec.h"  // BlockIdText

namespace pbx {

class EProgrammeFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TProgrammeFile {
    static constexpr int FormatMajor = 1;
    static constexpr int FormatMinor = 0;
    static constexpr std::size_t BlockIdSize = 4;

    int Model = -1;  // -1: the file names no model
    std::string FirmwareText;
    ByteString PbxTypeReply;
    ByteString VersionReply;
    std::string Date;
    std::string Program;
    std::map<ByteString, ByteString> Blocks;  // block id -> image
    // Fields of other tags, in file order (a 4-character tag and its value):
    // kept by the reader, written after the blocks. Files of other kinds
    // that share this format (the recovery file) carry their data here.
    std::vector<std::pair<std::string, ByteString>> Extra;

    const ByteString* Find(const ByteString& id) const;
    bool operator==(const TProgrammeFile&) const = default;
};

// True when the bytes begin like a programme file (its magic).
bool LooksLikeProgrammeFile(const ByteString& bytes);

// The file image (without MODL when Model is -1). Throws EProgrammeFileError
// for a block id that is not 4 bytes or a model outside -1..6.
ByteString EncodeProgrammeFile(const TProgrammeFile& file);
// Parses and checks a file image; EProgrammeFileError names `where` and says
// what is wrong (truncated, damaged, newer format, ...).
TProgrammeFile DecodeProgrammeFile(std::string_view image, const std::string& where);

// Whole files, EProgrammeFileError naming the file on failure. Load maps the
// file rather than copying it (a programme is megabytes, read by every diff
// and restore). Save replaces the file atomically: an interrupted save leaves
// the old file intact.
ByteString ReadProgrammeFileBytes(const std::string& path);
TProgrammeFile LoadProgrammeFile(const std::string& path);
void SaveProgrammeFile(const TProgrammeFile& file, const std::string& path);

// The current time as the file's DATE text.
std::string ProgrammeDateNow();
// "pbxprog VERSION" (or another program of this tree), the PROG text of files written here.
std::string ProgrammeWriterName(const std::string& program = "pbxprog");


}  // namespace pbx
