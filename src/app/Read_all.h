#pragma once
// The read-all list: the table registry's owner and the loader of the whole
// PBX programme. It creates one instance of every table class, in a fixed
// order, and reads them all after each successful connection; the first table
// that fails ends the sequence.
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
};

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

    const std::vector<std::unique_ptr<TRAcmd>>& Entries() const { return Items; }
    TTableRegistry& Registry() const { return Tables; }

private:
    TKXTDAcomm& Comm;
    TTableRegistry& Tables;
    std::vector<std::unique_ptr<TRAcmd>> Items;
};

}  // namespace pbx
