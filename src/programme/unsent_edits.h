#pragma once
// Unsent edits: the records a user changed that the PBX does not hold yet,
// each with what the PBX held when the edit was made (its base). They are what
// a reconnect puts back on top of a fresh read, and what the recovery file
// keeps across a crash.
//
// Records are kept at the grain of the PBX image a table keeps (an extension
// record, a speed dial, the 576 key bytes of one extension slot): per changed
// record its base hash (and the base bytes when the program still has them),
// and the edited bytes. The merge then works per key (16 bytes) inside a key
// slot, per record elsewhere.
#include <cstdint>
#include <string>
#include <vector>

#include "link/byte_string.h"
#include "tables/pbx_image.h"
#include "tables/table_registry.h"

namespace pbx {

class TKXTDAcomm;
class TPbxBaseData;

// Which PBX: what the file name and the "another PBX" test go by.
struct TPbxIdentity {
    int Model = -1;
    std::string Place;         // where the link leads: "192.168.1.1:35300", "COM1", "USB"
    ByteString PbxTypeReply;   // as received at login
    std::string FirmwareText;

    static TPbxIdentity Of(const TKXTDAcomm& comm, const std::string& place);
    // Another PBX: the model, the type reply or the firmware text differs.
    // Empty when it is the same PBX, else why not, for the user ("its PBX
    // type reply differs", "its firmware is "PSMPR 1.0" where "PSMPR 2.0"
    // was").
    std::string DifferenceFrom(const TPbxIdentity& first) const;
    bool SamePbx(const TPbxIdentity& first) const { return DifferenceFrom(first).empty(); }
};

// One changed record of one block.
struct TRecordEdit {
    int Record = 0;          // index in the block, at the image's record size
    uint64_t BaseHash = 0;   // what the PBX held (StableRecordHash, tables/pbx_image.h)
    bool BaseUnsure = false; // a write of it failed: the PBX may hold base or mine
    ByteString Base;         // the base bytes, when still known; empty otherwise
    ByteString Mine;         // the edited bytes
    bool operator==(const TRecordEdit&) const = default;
};

struct TBlockEdits {
    int Index = 0;            // the table's block index
    ByteString Id;            // the PBX block id (as in programme files)
    int RecordSize = 0;       // the image's record size
    uint64_t BaseSize = 0;    // bytes of the block as the PBX held it
    std::vector<TRecordEdit> Records;
    bool operator==(const TBlockEdits&) const = default;
};

struct TTableEdits {
    std::string Table;  // "Extensions", as the read-all names it
    std::vector<TBlockEdits> Blocks;
    bool Empty() const;
    bool operator==(const TTableEdits&) const = default;
};

struct TUnsentEdits {
    TPbxIdentity Pbx;
    std::vector<TTableEdits> Tables;
    bool Empty() const;
    // Records changed, over every table.
    int RecordCount() const;
    const TTableEdits* Find(const std::string& table) const;
};

// The edits of one table: its blocks `mine` (the table's WorkingBlocks(), or
// BlocksWith() for a view that keeps rows) against the PBX's image the table
// keeps. Empty when nothing differs. A table whose image is not known (never
// read) has no base: its edits cannot be told apart and none are taken.
TTableEdits CollectTableEdits(const TPbxBaseData& table, const std::string& name, int model,
                              const std::vector<ByteString>& mine);
// Every table of the registry, taking each one's working blocks as mine.
TUnsentEdits CollectUnsentEdits(const TTableRegistry& registry, const TPbxIdentity& pbx);

// Every record edit of `first`, and those of `second` that `first` does not
// hold (a record both hold is first's: the newer edit of it). Edits are never
// lost by uniting: what the views hold, what waits for its tables and what
// the recovery file kept go into one file. A block of `second` whose layout
// differs from first's block of that index (the PBX's block changed size
// between two reads) keeps first's records only. The PBX is first's (second's
// when first names none).
TUnsentEdits UniteEdits(const TUnsentEdits& first, const TUnsentEdits& second);

}  // namespace pbx
