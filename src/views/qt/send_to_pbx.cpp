#include "views/qt/send_to_pbx.h"

#include <exception>

#include "protocol/CommKXTDA.h"
#include "tables/pbx_data_base.h"
#include "views/import_report.h"
#include "views/progress_tracker.h"
#include "views/qt/message_boxes.h"
#include "views/qt/Info_progress.h"
#include "views/qt/view_host.h"

namespace pbx {

bool RunPbxWrite(TViewHost& host, std::string_view caption, int expected,
                 const std::function<bool(TProgressTracker& progress)>& write, std::string* failure) {
    TPbxOperationGuard busy(host);
    TInfoProgress progress(&host.Comm(), host.Window());
    progress.EnableCancel();
    progress.show();
    progress.AddStep(std::string(caption), expected, piBusy);
    bool ok = false;
    host.Comm().LastError.clear();
    try {
        ok = write(progress.Tracker());
    } catch (const std::exception& e) {
        if (failure != nullptr) *failure = e.what();
        ok = false;
    }
    // A transfer that failed says why in the link's own words ("no reply within 8000 ms").
    if (!ok && failure != nullptr && failure->empty()) *failure = host.Comm().LastError;
    if (!ok && !progress.Tracker().CloseButtonVisible()) {
        // A write that failed before any transfer ended leaves the line busy.
        if (progress.Tracker().FirstFailure().empty()) progress.FinishStep(false);
        progress.ShowCloseButton(true);
    }
    progress.WaitForClose();
    return ok;
}

bool SendTable(TViewHost& host, std::string_view caption, int expected, TPbxBaseData& table, std::string* failure) {
    return RunPbxWrite(
        host, caption, expected,
        [&table](TProgressTracker& progress) {
            progress.BeginOperation(table.PlanWrite().Bytes);
            return table.WriteToPBX();
        },
        failure);
}

std::string SendFailedText(const std::string& table, const std::string& failure) {
    return table + ": the PBX did not take the data" + (failure.empty() ? "" : " (" + failure + ")") +
           ".\rYour edits are kept; send again when the PBX answers.";
}

std::string SendOutcomeText(const TPbxBaseData& table, const std::string& caption, const std::string& failure) {
    if (!table.LastWrite.Cancelled) return SendFailedText(caption, failure);
    return table.LastWrite.Describe(caption) + ".\rYour edits are kept: Send to PBX sends what did not reach it.";
}

bool StoreRowsOrRefuse(TPbxBaseData& table, QWidget* parent, const std::function<TImportReport()>& save) {
    table.BeginEdit();
    const TImportReport report = save();
    if (report.AnyRefused()) {
        table.CancelEdit();
        ShowError(parent, MessageText("Nothing was sent." + JoinLines(report.Refused)));
        return false;
    }
    table.CommitEdit();
    return true;
}

}  // namespace pbx
