#include "app/read_all_model_check.h"

#include <utility>

#include "programme/model_check.h"
#include "protocol/CommKXTDA.h"

namespace pbx {

namespace {

// The transfer events put aside while the check asks the PBX: a progress
// display would take its request for one more step of the read (and a
// refusal, which is what the model's PBX answers, for a failed table).
class TUnseenRequests {
public:
    explicit TUnseenRequests(TKXTDAcomm& comm)
        : Comm(comm),
          Start(std::exchange(comm.OnTransferStart, nullptr)),
          Progress(std::exchange(comm.OnTransferProgress, nullptr)),
          End(std::exchange(comm.OnTransferEnd, nullptr)),
          Data(std::exchange(comm.OnTransferData, nullptr)),
          Repeat(std::exchange(comm.OnTransferRepeat, nullptr)),
          LastError(comm.LastError) {}
    ~TUnseenRequests() {
        Comm.OnTransferStart = std::move(Start);
        Comm.OnTransferProgress = std::move(Progress);
        Comm.OnTransferEnd = std::move(End);
        Comm.OnTransferData = std::move(Data);
        Comm.OnTransferRepeat = std::move(Repeat);
        // The check's own refusal is no failure of the read.
        Comm.LastError = std::move(LastError);
    }
    TUnseenRequests(const TUnseenRequests&) = delete;
    TUnseenRequests& operator=(const TUnseenRequests&) = delete;

private:
    TKXTDAcomm& Comm;
    TKXTDAcomm::TransferStartEvent Start;
    TKXTDAcomm::TransferProgressEvent Progress;
    TKXTDAcomm::TransferEndEvent End;
    TKXTDAcomm::TransferDataEvent Data;
    TKXTDAcomm::TransferRepeatEvent Repeat;
    std::string LastError;
};

// The table whose failure ended the read ("" when every table was read), or
// nothing when the read ended in a way that proves nothing about the model.
bool FailedTable(const TRAlist& list, std::string& failed) {
    failed.clear();
    for (const auto& entry : list.Entries()) {
        const TTableReadState& state = entry->ReadState;
        if (state.IsRead()) continue;
        // Not reached (a stop between tables) or cancelled: nothing to go by.
        if (state.State != TReadState::Failed || state.Cancelled) return false;
        failed = list.TableName(entry->Table());
        return true;
    }
    return true;
}

}  // namespace

std::string RejectWrongModel(TRAlist& list, TKXTDAcomm& comm) {
    std::string failed;
    if (!FailedTable(list, failed)) return {};
    std::string misfit;
    {
        const TUnseenRequests unseen(comm);
        misfit = ModelMisfit(comm, list.Registry(), failed);
    }
    if (!misfit.empty()) list.DropTables(WrongModelText(comm.PbxModel));
    return misfit;
}

std::string WrongModelConnectText(int model, const std::string& misfit) {
    return WrongModelText(model) + " (" + misfit + "); the PBX was disconnected and no table is shown";
}

}  // namespace pbx
