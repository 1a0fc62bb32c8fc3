#pragma once
// The read-all list: the table registry's owner and the loader of the whole
// PBX programme. It creates one instance of every table class, in a fixed
// order, and reads them all after each successful connection; the first table
// that fails ends the sequence.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tables/pbx_data_base.h"
#include "tables/table_registry.h"
#include "workbook/kxtda_consts.h"

namespace pbx {

class TKXTDAcomm;
class TProgressTracker;

// What ReadAll tells the progress display: one step per table.
class TStepProgress {
public:
    virtual ~TStepProgress() = default;
    // A new line with the caption and image (0: busy); `expected` transfer
    // completions finish it.
    virtual void AddStep(const std::string& caption, int expected, int image) = 0;
    // The read of all tables is about to move this many record-data bytes
    // (the whole-operation progress; ignored by displays without one).
    virtual void BeginOperation(int64_t totalBytes) { (void)totalBytes; }
};

// Whether a table holds what the PBX holds, as far as the last read says.
enum class TReadState {
    NotRead,  // never read on this connection, or not reached by a read that stopped
    Read,     // read whole and valid
    Failed,   // its read failed, was cancelled or gave data that is not valid
};

struct TTableReadState {
    TReadState State = TReadState::NotRead;
    // Failed: why, in the link's or the table's words ("no reply within 8000
    // ms", "cancelled by the user", "the PBX sent 100 of 1000 records").
    // NotRead after a read-all that stopped: which table stopped it.
    std::string Reason;
    bool Cancelled = false;  // the read was cancelled by the user
    bool LinkLost = false;   // the failure showed that the link is gone
    // A table whose state is not Read is never shown as data.
    bool IsRead() const { return State == TReadState::Read; }
};

// The views of the desktop program, for the tables each one needs.
enum class TViewKind { Extensions, SpeedDials, Keys };

// A registry slot of any table class: stores the created table in the typed
// variable it was made from.
class TTableSlot {
public:
    template <class T>
    explicit TTableSlot(T*& slot)
        : Store([&slot](TPbxBaseData* table) { slot = table != nullptr ? &dynamic_cast<T&>(*table) : nullptr; }),
          Load([&slot]() -> TPbxBaseData* { return slot; }) {}
    void Set(TPbxBaseData* table) const { Store(table); }
    TPbxBaseData* Get() const { return Load(); }

private:
    std::function<void(TPbxBaseData*)> Store;
    std::function<TPbxBaseData*()> Load;
};

// One step: the table's class, its registry slot, its caption and how many
// transfers must complete before the progress line is done. Owns its table;
// destroying the entry frees the table and empties the slot.
class TRAcmd {
public:
    TRAcmd(const TPbxDataClass& tableClass, TTableSlot tableSlot, std::string caption, int transfers);
    ~TRAcmd();
    TRAcmd(const TRAcmd&) = delete;
    TRAcmd& operator=(const TRAcmd&) = delete;

    const TPbxDataClass& TableClass;
    const TTableSlot TableSlot;
    const std::string Caption;
    const int Transfers;
    // What the last read of this connection left (ReadAllFresh, ReadAgain).
    TTableReadState ReadState;

    void CreateTable(TKXTDAcomm& comm, TTableRegistry& registry);
    TPbxBaseData* Table() const { return Owned.get(); }

private:
    std::unique_ptr<TPbxBaseData> Owned;
};

class TRAlist {
public:
    // Registers the seven tables and creates them with the communication
    // object; `registry` must outlive the list, whose destruction empties it.
    TRAlist(TKXTDAcomm& comm, TTableRegistry& registry);
    ~TRAlist();
    TRAlist(const TRAlist&) = delete;
    TRAlist& operator=(const TRAlist&) = delete;

    void CreateTables();
    // Reads every table in order, one progress step each, and stops at the
    // first failure. True only when every read succeeded. An exception raised
    // inside a transfer passes through.
    bool ReadAll(TStepProgress& progress);
    // The read-all of a new connection. Every table starts empty (nothing of a
    // PBX read earlier can remain), then each is read in order; a table that
    // is not valid after its transfers succeeded, or whose read raised an
    // error, fails its line as a failed transfer would (line "Failed!", Close
    // button). An error raised inside a transfer then passes through.
    bool ReadAllFresh(TProgressTracker& progress);
    // The name of a table for messages ("Extensions"), from its step caption.
    std::string TableName(const TPbxBaseData* table) const;

    // ---- Read state per table ----
    // ReadAllFresh sets every table's state: Read for each read whole and
    // valid, Failed (with the reason) for the one that failed or was
    // cancelled, NotRead for the tables after it. ReadAll leaves them alone.
    const TTableReadState& ReadStateOf(const TPbxBaseData* table) const;
    bool IsRead(const TPbxBaseData* table) const { return ReadStateOf(table).IsRead(); }
    // Every table NotRead (a disconnect: nothing shown is known to be the PBX's).
    void ForgetReadStates();
    // Every table emptied and Failed with the reason: what was read cannot be
    // the PBX's tables (a PBX of another model), so none of it is shown.
    void DropTables(const std::string& reason);
    // The tables a view needs to be shown: the extensions view the flexible
    // numbering and the extensions (numbers decode through the numbering
    // plan); the speed dials only themselves; the keys view the numbering,
    // the extensions, the dial strings, the NDSS key table (key parameters
    // point into them) and the keys. In read-all order.
    std::vector<TPbxBaseData*> TablesNeededBy(TViewKind view) const;
    // Those of them that are not read, in read-all order: empty when the view can be shown.
    std::vector<TPbxBaseData*> MissingFor(TViewKind view) const;
    // "Read again": reads the given tables that are not read, and first every
    // table they depend on that is not read, in read-all order, one progress
    // step each (BeginOperation with their sizes), stopping at the first
    // failure; sets their states as ReadAllFresh does. Tables already read
    // are left alone (their edits too). True when all given tables are read.
    // An error raised inside a transfer fails the table's state and passes
    // through, as in ReadAllFresh.
    bool ReadAgain(const std::vector<TPbxBaseData*>& tables, TProgressTracker& progress);
    // The record-data bytes a read of these tables moves (the sum of their
    // ExpectedReadBytes on the connected model).
    int64_t ExpectedReadBytes(const std::vector<TPbxBaseData*>& tables) const;
    std::vector<TPbxBaseData*> AllTables() const;

    const std::vector<std::unique_ptr<TRAcmd>>& Entries() const { return Items; }
    TTableRegistry& Registry() const { return Tables; }

private:
    TKXTDAcomm& Comm;
    TTableRegistry& Tables;
    std::vector<std::unique_ptr<TRAcmd>> Items;
    TRAcmd* EntryOf(const TPbxBaseData* table) const;
    // Reads one entry's table, sets its state and finishes its progress line.
    bool ReadEntry(TRAcmd& entry, TProgressTracker& progress);
};

}  // namespace pbx
