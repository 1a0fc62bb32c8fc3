/*
 * Creates the PBX tables in a fixed order, reads them over the link and keeps for each one what
 * its last read left. The constructor fills Items and makes the tables; each entry owns its table
 * and publishes the pointer through a registry slot. ReadAllFresh and ReadAgain both send their
 * tables through ReadEntry, which sets the read state and finishes the progress line, while
 * ReadAll only transfers. CreateTables replaces every table object, so a table pointer taken
 * before it must be fetched again from the registry or the entries.
 */
#include "app/Read_all.h"

#include <algorithm>
#include <limits>

#include "app/free_memory.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "protocol/CommKXTDA.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "views/progress_tracker.h"

namespace pbx {

// The class is kept by reference and used again on every CreateTable, so it must outlive the
// entry.
TRAcmd::TRAcmd(const TPbxDataClass& tableClass, TTableSlot tableSlot, std::string caption, int transfers)
    : TableClass(tableClass), TableSlot(std::move(tableSlot)), Caption(std::move(caption)), Transfers(transfers) {}

TRAcmd::~TRAcmd() {
    // The slot is emptied before the table goes, so the registry does not point at a table under
    // destruction.
    TableSlot.Set(nullptr);
    Owned.reset();
}

void TRAcmd::CreateTable(TKXTDAcomm& comm, TTableRegistry& registry) {
    // While Create runs the slot is null, so code that looks in the registry does not find the
    // table about to be replaced. The old table is freed only when Owned takes the new one.
    TableSlot.Set(nullptr);
    Owned = TableClass.Create(comm, &registry);
    // Set casts to the slot's own type by reference: a class that creates another type than its
    // slot holds ends in std::bad_cast.
    TableSlot.Set(Owned.get());
}

TRAlist::TRAlist(TKXTDAcomm& comm, TTableRegistry& registry) : Comm(comm), Tables(registry) {
    using namespace kxtda_consts;
    // The transfers count is what ReadAll expects for each progress line; ReadEntry does not use
    // it.
    auto add = [this](const TPbxDataClass& cls, TTableSlot slot, std::string_view caption, int transfers) {
        Items.push_back(std::make_unique<TRAcmd>(cls, std::move(slot), std::string(caption), transfers));
    };
    // The order matters: extension numbers decode through the flexible
    // numbering, NDSS numbers begin with one of its feature numbers, and the
    // flexible keys refer to extensions.
    add(TFlexNumber::Class, TTableSlot(registry.FlexNumber), flexnumbermsg, 2);
    add(TMainExtParameters::Class, TTableSlot(registry.ExtParameters), extensionsmsg, 2);
    add(TSpeedDials::Class, TTableSlot(registry.SpeedDials), speeddialsmsg, 1);
    add(TICDgroups::Class, TTableSlot(registry.ICDgroups), icdgroupsmsg, 1);
    add(TDialStrings::Class, TTableSlot(registry.DialStrings), dialstringsmsg, 1);
    add(TNDSSkeyTable::Class, TTableSlot(registry.NDSSkeyTable), ndsskeytblmsg, 1);
    add(TFlexButtons::Class, TTableSlot(registry.FlexButtons), flexbuttonsmsg, 1);
    // Runs after the last add, so every entry gets its table in the order registered above.
    CreateTables();
}

TRAlist::~TRAlist() {
    // Later tables refer to earlier ones: free them in reverse order.
    while (!Items.empty()) Items.pop_back();
}

void TRAlist::CreateTables() {
    for (auto& entry : Items) entry->CreateTable(Comm, Tables);
}

bool TRAlist::ReadAll(TStepProgress& progress) {
    // Starting with false makes an empty list count as a failed read.
    bool result = false;
    progress.BeginOperation(ExpectedReadBytes(AllTables()));
    for (auto& entry : Items) {
        progress.AddStep(entry->Caption, entry->Transfers, 0);
        result = entry->Table()->ReadFromPBX();
        if (!result) break;
    }
    ReturnFreedMemory();  // what the transfers used
    return result;
}

// Compares addresses only, so a pointer that belongs to no entry gives nullptr.
TRAcmd* TRAlist::EntryOf(const TPbxBaseData* table) const {
    for (const auto& entry : Items)
        if (entry->Table() == table) return entry.get();
    return nullptr;
}

const TTableReadState& TRAlist::ReadStateOf(const TPbxBaseData* table) const {
    // Static because a reference to it is returned. Its default state is NotRead, so a table
    // outside the list, or a null one, counts as not read.
    static const TTableReadState unknown;
    const TRAcmd* entry = EntryOf(table);
    return entry != nullptr ? entry->ReadState : unknown;
}

void TRAlist::ForgetReadStates() {
    // Only the states change; the tables keep their contents.
    for (auto& entry : Items) entry->ReadState = TTableReadState{};
}

void TRAlist::DropTables(const std::string& reason) {
    // New, empty tables replace the old ones first, so no entry is marked Failed while still
    // holding the data to be dropped.
    CreateTables();
    for (auto& entry : Items) {
        entry->ReadState = TTableReadState{};
        entry->ReadState.State = TReadState::Failed;
        entry->ReadState.Reason = reason;
    }
}

std::vector<TPbxBaseData*> TRAlist::AllTables() const {
    std::vector<TPbxBaseData*> tables;
    for (const auto& entry : Items) tables.push_back(entry->Table());
    return tables;
}

int64_t TRAlist::ExpectedReadBytes(const std::vector<TPbxBaseData*>& tables) const {
    int64_t total = 0;
    for (const TPbxBaseData* table : tables)
        if (table != nullptr) total += table->ExpectedReadBytes();
    return total;
}

bool TRAlist::ReadEntry(TRAcmd& entry, TProgressTracker& progress) {
    // How many requests a table's read takes depends on the model (the keys
    // take one to three, a long table is split): the line is marked "Ok" when
    // the whole read is over and valid, and "Failed!" at once by a failed transfer.
    progress.AddStep(entry.Caption, std::numeric_limits<int>::max(), 0);
    TPbxBaseData& table = *entry.Table();
    entry.ReadState = TTableReadState{};
    // Failed is set before the transfer, so every way out except the last one leaves the entry
    // Failed, including an exception that carries no text.
    entry.ReadState.State = TReadState::Failed;
    // Cleared so that the reason taken below cannot be left over from an earlier exchange.
    Comm.LastError.clear();
    bool read = false;
    try {
        read = table.ReadFromPBX();
    } catch (const std::exception& e) {
        // The line is finished and the Close button shown before the error goes on, since the
        // callers in this class do not catch it.
        entry.ReadState.Reason = e.what();
        progress.FinishStep(false, e.what());
        progress.ShowCloseButton(true);
        throw;
    } catch (...) {
        progress.FinishStep(false);
        progress.ShowCloseButton(true);
        throw;
    }
    // IsValid is asked only after a good read.
    if (!read || !table.IsValid()) {
        // The line says why in the link's words when it has them.
        const std::string why = read ? "the PBX sent data that do not make the whole table" : Comm.LastError;
        entry.ReadState.Reason = why.empty() ? "the read failed" : why;
        // Both flags need a failed transfer: bad data after complete transfers says nothing about
        // a cancel or the link.
        entry.ReadState.Cancelled = !read && Comm.Cancelled();
        entry.ReadState.LinkLost = !read && Comm.LinkLost();
        // A failed transfer has marked the line already (with the same
        // reason); a table that is not valid after good transfers has not.
        progress.FinishStep(false, why);
        progress.ShowCloseButton(true);
        return false;
    }
    entry.ReadState = TTableReadState{};
    entry.ReadState.State = TReadState::Read;
    progress.FinishStep(true);
    return true;
}

bool TRAlist::ReadAllFresh(TProgressTracker& progress) {
    struct TAfterRead {
        ~TAfterRead() { ReturnFreedMemory(); }  // what the transfers used, however the read ended
    } afterRead;
    CreateTables();
    ForgetReadStates();
    // Sized after CreateTables, so the sum is taken over the new tables.
    progress.BeginOperation(ExpectedReadBytes(AllTables()));
    for (std::size_t i = 0; i < Items.size(); ++i) {
        // A cancel asked between two tables stops before the next one.
        const bool stop = i > 0 && Comm.StopHere();
        // With stop set, ReadEntry is not called and the table at i stays NotRead.
        if (stop || !ReadEntry(*Items[i], progress)) {
            const std::string& stoppedBy = stop ? std::string("cancelled by the user")
                                                : "the read stopped at " + TableName(Items[i]->Table());
            // If the table at index 2 fails, it keeps the reason from ReadEntry and 3 to 6 get
            // "the read stopped at" with its name. If the user cancels before index 2, 2 to 6 get
            // "cancelled by the user".
            for (std::size_t j = stop ? i : i + 1; j < Items.size(); ++j) Items[j]->ReadState.Reason = stoppedBy;
            // ReadEntry did not run for this table, so its failed line has to be added here.
            if (stop) {
                progress.AddStep(Items[i]->Caption, 1, 0);
                progress.FinishStep(false);
                progress.ShowCloseButton(true);
            }
            return false;
        }
    }
    return !Items.empty();
}

std::vector<TPbxBaseData*> TRAlist::TablesNeededBy(TViewKind view) const {
    switch (view) {
        case TViewKind::Extensions: return {Tables.FlexNumber, Tables.ExtParameters};
        case TViewKind::SpeedDials: return {Tables.SpeedDials};
        case TViewKind::Keys:
            return {Tables.FlexNumber, Tables.ExtParameters, Tables.DialStrings, Tables.NDSSkeyTable, Tables.FlexButtons};
    }
    return {};
}

std::vector<TPbxBaseData*> TRAlist::MissingFor(TViewKind view) const {
    std::vector<TPbxBaseData*> missing;
    // An empty registry slot counts as missing too, because a null table is never Read.
    for (TPbxBaseData* table : TablesNeededBy(view))
        if (!IsRead(table)) missing.push_back(table);
    return missing;
}

bool TRAlist::ReadAgain(const std::vector<TPbxBaseData*>& tables, TProgressTracker& progress) {
    struct TAfterRead {
        ~TAfterRead() { ReturnFreedMemory(); }
    } afterRead;
    // What the tables decode through: numbers through the numbering plan, the
    // keys through the extensions (and their parameters through the dial
    // strings and the NDSS keys).
    std::vector<TPbxBaseData*> wanted;
    // Skips null slots and tables already wanted, so overlapping dependencies are read once.
    auto want = [&wanted](TPbxBaseData* t) {
        if (t != nullptr && std::find(wanted.begin(), wanted.end(), t) == wanted.end()) wanted.push_back(t);
    };
    // Asking for the flexible keys wants five tables; if the numbering and the extensions are
    // already Read, only the dial strings, the NDSS keys and the flexible keys are transferred.
    for (TPbxBaseData* table : tables) {
        if (table == Tables.ExtParameters || table == Tables.NDSSkeyTable) want(Tables.FlexNumber);
        if (table == Tables.FlexButtons)
            for (TPbxBaseData* t : TablesNeededBy(TViewKind::Keys)) want(t);
        want(table);
    }
    std::vector<TRAcmd*> toRead;
    // Walking Items, not wanted, puts the reads in read-all order whatever order the caller gave.
    for (auto& entry : Items)
        if (std::find(wanted.begin(), wanted.end(), entry->Table()) != wanted.end() && !entry->ReadState.IsRead())
            toRead.push_back(entry.get());
    std::vector<TPbxBaseData*> reading;
    for (TRAcmd* entry : toRead) reading.push_back(entry->Table());
    progress.BeginOperation(ExpectedReadBytes(reading));
    for (std::size_t i = 0; i < toRead.size(); ++i) {
        const bool stop = i > 0 && Comm.StopHere();
        if (stop || !ReadEntry(*toRead[i], progress)) {
            const std::string stoppedBy = stop ? std::string("cancelled by the user")
                                               : "the read stopped at " + TableName(toRead[i]->Table());
            for (std::size_t j = stop ? i : i + 1; j < toRead.size(); ++j) {
                // The whole state is reset, so a table that had Failed earlier becomes NotRead
                // with the new reason.
                toRead[j]->ReadState = TTableReadState{};
                toRead[j]->ReadState.Reason = stoppedBy;
            }
            return false;
        }
    }
    // Checks what the caller asked for, not what was transferred: a null or unknown table gives
    // false, an empty request true.
    for (TPbxBaseData* table : tables)
        if (!IsRead(table)) return false;
    return true;
}

std::string TRAlist::TableName(const TPbxBaseData* table) const {
    for (const auto& entry : Items)
        if (entry->Table() == table) {
            std::string name = entry->Caption;
            // Cuts the caption at its first two dots: "Extensions.." would give "Extensions".
            const auto dots = name.find("..");
            if (dots != std::string::npos) name.erase(dots);
            return name;
        }
    return "?";
}

}  // namespace pbx
