#include "app/Read_all.h"

#include <limits>

#include "app/free_memory.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "views/progress_tracker.h"

namespace pbx {

TRAcmd::TRAcmd(const TPbxDataClass& tableClass, TTableSlot tableSlot, std::string caption, int transfers)
    : TableClass(tableClass), TableSlot(std::move(tableSlot)), Caption(std::move(caption)), Transfers(transfers) {}

TRAcmd::~TRAcmd() {
    TableSlot.Set(nullptr);
    Owned.reset();
}

void TRAcmd::CreateTable(TKXTDAcomm& comm, TTableRegistry& registry) {
    TableSlot.Set(nullptr);
    Owned = TableClass.Create(comm, &registry);
    TableSlot.Set(Owned.get());
}

TRAlist::TRAlist(TKXTDAcomm& comm, TTableRegistry& registry) : Comm(comm), Tables(registry) {
    using namespace kxtda_consts;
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
    bool result = false;
    for (auto& entry : Items) {
        progress.AddStep(entry->Caption, entry->Transfers, 0);
        result = entry->Table()->ReadFromPBX();
        if (!result) break;
    }
    ReturnFreedMemory();  // what the transfers used
    return result;
}

bool TRAlist::ReadAllFresh(TProgressTracker& progress) {
    struct TAfterRead {
        ~TAfterRead() { ReturnFreedMemory(); }  // what the transfers used, however the read ended
    } afterRead;
    CreateTables();
    for (auto& entry : Items) {
        // How many requests a table's read takes depends on the model (the keys
        // take one to three, a long table is split): the line is marked "Ok" when
        // the whole read is over and valid, and "Failed!" at once by a failed transfer.
        progress.AddStep(entry->Caption, std::numeric_limits<int>::max(), 0);
        bool read = false;
        try {
            read = entry->Table()->ReadFromPBX();
        } catch (...) {
            progress.FinishStep(false);
            progress.ShowCloseButton(true);
            throw;
        }
        if (!read || !entry->Table()->IsValid()) {
            // A failed transfer has marked the line already; a table that is not
            // valid after good transfers has not.
            progress.FinishStep(false);
            progress.ShowCloseButton(true);
            return false;
        }
        progress.FinishStep(true);
    }
    return !Items.empty();
}

std::string TRAlist::TableName(const TPbxBaseData* table) const {
    for (const auto& entry : Items)
        if (entry->Table() == table) {
            std::string name = entry->Caption;
            const auto dots = name.find("..");
            if (dots != std::string::npos) name.erase(dots);
            return name;
        }
    return "?";
}

}  // namespace pbx
