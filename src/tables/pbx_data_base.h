#pragma once
// TPbxBaseData: base of every PBX programming table. A table keeps the PBX's
// data as raw block images, exactly as they travel to and from the PBX; the
// derived class knows the record layout. Field accessors read and write through
// GetBlock/SetBlock so that they see the working copy while a view edits it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/byte_string.h"
#include "tables/pbx_image.h"

namespace pbx {

class TKXTDAcomm;
class TPbxBaseData;
struct TTableRegistry;

// How one block of a table travels on a write.
struct TBlockSend {
    int Block = 0;         // index into Blocks
    ByteString Address;    // 6-byte block address, or the 4-byte block id when Whole
    bool Whole = false;    // whole-block (compressed) write instead of record-addressed
    int RecordSize = 0;
    int RecordCount = 0;   // record-addressed: the records the block holds
    int PerRequest = 0;    // record-addressed: most records in one request
};

// One request a write made.
struct TSentRequest {
    int Block = 0;
    int First = 0;     // first record (0 for a whole block)
    int Count = 0;     // records
    bool Whole = false;
    bool Acknowledged = false;
};

// What the last WriteToPBX of a table sent, for the caller to print.
struct TWriteResult {
    bool Attempted = false;
    bool Ok = false;
    std::string Refusal;  // why nothing was sent (the table does not hold whole data)
    int Records = 0;      // records of the blocks the table writes
    int Changed = 0;      // records that differed from what the PBX held
    int Sent = 0;         // records the PBX acknowledged
    int Unsent = 0;       // changed records the PBX did not acknowledge; sent again next time
    bool WentWhole = false;  // a changed block went as a whole (compressed) block
    // The user cancelled: the write stopped before a request (never inside
    // one). Requests says which requests reached the PBX (Acknowledged);
    // NotMade lists the requests that were planned but never sent.
    bool Cancelled = false;
    std::vector<TSentRequest> Requests;
    std::vector<TSentRequest> NotMade;

    // "Flex buttons: 1 of 304 records", with what failed or went whole.
    // After a cancel: "Flex buttons: cancelled by the user; 40 of 80 changed
    // records reached the PBX, 40 were not sent (sent next time)".
    std::string Describe(const std::string& caption) const;
};

// What a write would send, worked out without sending anything.
struct TWritePlan {
    std::string Refusal;  // why the write would send nothing (the table does not hold whole data)
    int Records = 0;      // changed records (as the PBX's image counts them) to send
    int64_t Bytes = 0;    // record-data bytes the write moves (a changed whole block counts whole)
    int Requests = 0;     // requests it makes
};

// The class reference of a table: its name and its virtual constructor.
struct TPbxDataClass {
    const char* ClassName;
    std::unique_ptr<TPbxBaseData> (*Create)(TKXTDAcomm& comm, TTableRegistry* registry);
};

class TPbxBaseData {
public:
    // The virtual constructor in C++ form: every table class has a static
    // `Class` member whose Create makes an instance through this constructor.
    // `registry` gives the table the other tables it reads (may be null).
    TPbxBaseData(TKXTDAcomm& comm, TTableRegistry* registry);
    virtual ~TPbxBaseData();
    TPbxBaseData(const TPbxBaseData&) = delete;
    TPbxBaseData& operator=(const TPbxBaseData&) = delete;

    TKXTDAcomm& Comm;                // not owned
    TTableRegistry* Registry;        // not owned; where the sibling tables are found
    std::vector<ByteString> Blocks;  // block i as raw bytes; empty = nothing held
    // The working copy while editing, copied block by block on its first
    // change: a block not yet changed has no entry here and reads through to
    // Blocks, so editing costs nothing until something is edited.
    std::vector<std::optional<ByteString>> EditCopy;
    bool Editing = false;
    // Per block, what the PBX holds as far as this table knows; a write sends
    // only the records that differ from it.
    std::vector<TPbxImage> PbxImage;
    // What the last WriteToPBX sent.
    TWriteResult LastWrite;

    virtual const TPbxDataClass& ClassType() const = 0;
    // Reads the table's blocks from the PBX into Blocks. True only when every
    // PBX transfer made succeeded; PBX failures are reported by the result,
    // not by an exception. A view editing the table keeps what it shows.
    bool ReadFromPBX();
    virtual bool WriteToPBX() = 0;
    // Base check: at least one block and no block empty. Judged on Blocks.
    virtual bool IsValid() const;
    // The size of the records block `index` holds, as its writes address
    // them: the unit in which the PBX's image of it is kept.
    virtual int BlockRecordSize(int index) const = 0;
    // The record-data bytes a read of this table moves on the model set in
    // the communication object, known before the read starts (the PBX's own
    // counts on models whose reads take the size from the reply): the unit
    // of the whole-operation progress of a read of all tables.
    virtual int64_t ExpectedReadBytes() const = 0;

    // What WriteToPBX would send now, without sending (LastWrite and the
    // PBX's image are left as they are): the unit of a send's progress.
    TWritePlan PlanWrite();
    // The working blocks an edit would leave, without touching the table's
    // own working copy: the edit runs on a scratch copy (BeginEdit semantics,
    // so the table's setters see it), its blocks are taken, and the table
    // is put back exactly as it was, also when `edit` throws. For views that
    // keep edits as rows: store the rows in `edit` to get "mine" blocks.
    std::vector<ByteString> BlocksWith(const std::function<void(TPbxBaseData&)>& edit);

    // The working copy of the block while editing, else the entry of Blocks.
    // Throws std::out_of_range for an index outside the list.
    const ByteString& GetBlock(int index) const;
    void SetBlock(int index, ByteString data);
    // The same entry to change in place: a record edit then costs the record,
    // not a copy of the whole block (while editing, the block is copied into
    // the working copy on its first change).
    ByteString& BlockToChange(int index);
    // Every block as GetBlock gives it.
    std::vector<ByteString> WorkingBlocks() const;
    // Appends empty blocks until at least n are held; never removes.
    void EnsureBlockCount(int n);

    void BeginEdit();
    void CancelEdit();
    // Replaces the blocks of Blocks that the working copy changed and ends
    // editing. Without a working copy in force it leaves Blocks as they are.
    void CommitEdit();
    bool IsEdited() const;

    // Remembers Blocks as the PBX's image after a read (or forgets it after a
    // failed one, so that the next write sends everything).
    void RememberPbxImage(bool readSucceeded);
    void ForgetPbxImage();

protected:
    // The table's own read (see ReadFromPBX); ends with AfterRead.
    virtual bool ReadBlocks() = 0;
    int Model() const;
    // The end of every ReadFromPBX: remembers what was read; returns ok.
    bool AfterRead(bool ok);
    // Writes the records of the listed blocks that differ from the PBX's image
    // (a whole block when anything in it changed), in order, stopping at the
    // first failed request; records the outcome in LastWrite.
    bool SendChanged(const std::vector<TBlockSend>& blocks);
    // The table cannot be written as it is: nothing is sent.
    bool RefuseWrite(const std::string& why);

private:
    // Set while PlanWrite runs WriteToPBX: SendChanged and RefuseWrite then
    // fill it and send nothing.
    TWritePlan* Planning = nullptr;
};

// Helper for the static class references of the derived tables.
template <class T>
std::unique_ptr<TPbxBaseData> CreateTable(TKXTDAcomm& comm, TTableRegistry* registry) {
    return std::make_unique<T>(comm, registry);
}

}  // namespace pbx
