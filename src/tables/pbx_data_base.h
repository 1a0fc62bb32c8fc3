#pragma once
// TPbxBaseData: base of every PBX programming table. A table keeps the PBX's
// data as raw block images, exactly as they travel to and from the PBX; the
// derived class knows the record layout. Field accessors read and write through
// GetBlock/SetBlock so that they see the working copy while a view edits it.
#include <memory>
#include <string>
#include <vector>

#include "link/byte_string.h"

namespace pbx {

class TKXTDAcomm;
class TPbxBaseData;
struct TTableRegistry;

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
    std::vector<ByteString> EditCopy;
    bool Editing = false;

    virtual const TPbxDataClass& ClassType() const = 0;
    // True only when every PBX transfer made succeeded; PBX failures are
    // reported by the result, not by an exception.
    virtual bool ReadFromPBX() = 0;
    virtual bool WriteToPBX() = 0;
    // Base check: at least one block and no block empty. Judged on Blocks.
    virtual bool IsValid() const;

    // Entry of EditCopy while editing, else of Blocks. Throws std::out_of_range
    // for an index outside the list.
    const ByteString& GetBlock(int index) const;
    void SetBlock(int index, ByteString data);
    // The same entry to change in place: a record edit then costs the record,
    // not a copy of the whole block.
    ByteString& BlockToChange(int index);
    // Appends empty blocks until at least n are held; never removes.
    void EnsureBlockCount(int n);

    void BeginEdit();
    void CancelEdit();
    // Replaces Blocks by the working copy and ends editing. Without a working
    // copy in force it leaves Blocks as they are.
    void CommitEdit();
    bool IsEdited() const;

protected:
    int Model() const;
};

// Helper for the static class references of the derived tables.
template <class T>
std::unique_ptr<TPbxBaseData> CreateTable(TKXTDAcomm& comm, TTableRegistry* registry) {
    return std::make_unique<T>(comm, registry);
}

}  // namespace pbx
