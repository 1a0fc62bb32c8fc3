/*
 * Runs a write to the PBX under a progress window and words its result for the user. A view first
 * moves its rows into the table with StoreRowsForSend, then calls RunTableWrite, which wraps the
 * table's write in RunPbxWrite and turns the outcome into a text. SendOutcomeText makes the final
 * message from that text, or from the table's LastWrite after a cancel.
 */
#include "views/qt/send_to_pbx.h"

#include <exception>

#include "programme/write_outcome.h"
#include "protocol/CommKXTDA.h"
#include "tables/pbx_data_base.h"
#include "views/import_report.h"
#include "views/record_store.h"
#include "views/progress_tracker.h"
#include "views/qt/message_boxes.h"
#include "views/qt/Info_progress.h"
#include "views/qt/view_host.h"

namespace pbx {

bool RunPbxWrite(TViewHost& host, std::string_view caption, int expected,
                 const std::function<bool(TProgressTracker& progress)>& write, std::string* failure) {
    // Declared before the progress window and so destroyed after it: the host counts as busy until
    // the window is gone, including the wait for the user to close it.
    TPbxOperationGuard busy(host);
    TInfoProgress progress(&host.Comm(), host.Window());
    progress.EnableCancel();
    progress.show();
    progress.AddStep(std::string(caption), expected, piBusy);
    bool ok = false;
    // Cleared so that a text left by an earlier transfer is not reported as the reason for this
    // failure.
    host.Comm().LastError.clear();
    try {
        ok = write(progress.Tracker());
    } catch (const std::exception& e) {
        if (failure != nullptr) *failure = e.what();
        ok = false;
    }
    // A transfer that failed says why in the link's own words ("no reply within 8000 ms").
    if (!ok && failure != nullptr && failure->empty()) *failure = host.Comm().LastError;
    // When the tracker already shows its Close button there is nothing to add. Otherwise the step
    // is marked failed, unless a failure is already recorded, and the button is shown so that the
    // user can leave the window.
    if (!ok && !progress.Tracker().CloseButtonVisible()) {
        // A write that failed before any transfer ended leaves the line busy.
        if (progress.Tracker().FirstFailure().empty()) progress.FinishStep(false);
        progress.ShowCloseButton(true);
    }
    progress.WaitForClose();
    return ok;
}

const char* const ViewsHowToCheck = "connect again and look at the table before you rely on it";

bool RunTableWrite(TViewHost& host, std::string_view caption, int expected, TPbxBaseData& table, const std::string& name,
                   std::string* failure, TTableOutcome* result) {
    // Filled inside the write. If an exception comes before WriteTable returns, its Table name
    // stays empty, and that is how the code below knows to use the raised text.
    TTableOutcome outcome;
    std::string raised;
    const bool ok = RunPbxWrite(
        host, caption, expected,
        [&](TProgressTracker& progress) {
            // The operation is the bytes the write will move; a read-back after
            // a lost acknowledgement is a step of its own.
            progress.BeginOperation(table.PlanWrite().Bytes);
            outcome = WriteTable(table, name, {}, &progress);
            return outcome.State == TTableState::Stored;
        },
        &raised);
    // The data is on the PBX but the write was not acknowledged, so success alone would hide that
    // it was only found by reading back.
    if (ok && !outcome.Acknowledged) ShowInformation(host.Window(), MessageText(OutcomeText(outcome, ViewsHowToCheck)));
    // An error raised before the write could say anything is said as raised.
    if (!ok && failure != nullptr) *failure = outcome.Table.empty() ? raised : OutcomeText(outcome, ViewsHowToCheck);
    if (result != nullptr) *result = outcome;
    return ok;
}

// With table "Extensions", the failure "no reply" becomes "Extensions: the PBX did not take the
// data (no reply)." plus the advice, while "Extensions: not stored" already begins with the name
// and only gets the advice.
std::string SendFailedText(const std::string& table, const std::string& failure) {
    const std::string advice = "\rYour edits are kept; send again when the PBX answers.";
    if (failure.rfind(table + ": ", 0) == 0) return failure + advice;
    return table + ": the PBX did not take the data" + (failure.empty() ? "" : " (" + failure + ")") + "." + advice;
}

std::string SendOutcomeText(const TPbxBaseData& table, const std::string& caption, const std::string& failure) {
    if (!table.LastWrite.Cancelled) return SendFailedText(caption, failure);
    return table.LastWrite.Describe(caption) + ".\rYour edits are kept: Send to PBX sends what did not reach it.";
}

bool StoreRowsForSend(TPbxBaseData& table, QWidget* parent, TRecordsStored& stored, TDoubleStringList& work,
                      const TRowsEditor& editor, const std::function<TImportReport()>& save) {
    stored = StoreRecordByRecord(table, work, editor, save);
    // Both conditions are needed: when some records were stored, the refused ones do not hold back
    // the rest, and when nothing was refused there is no error to show.
    if (!stored.AnyStored && !stored.Refused.empty()) {
        // The working copy is dropped before the box opens, so no edit of the table stays open
        // while the user reads.
        table.CancelEdit();
        ShowError(parent, MessageText("Nothing was sent: no changed record can be stored." + JoinLines(stored.Refused) +
                                      "\rYour edits are kept: correct them and send again."));
        return false;
    }
    table.CommitEdit();
    return true;
}

}  // namespace pbx
