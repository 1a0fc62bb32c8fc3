// Connect with a programme open offline: the PBX is logged in to, checked to
// be the programme's (model and type reply: another one is refused, naming
// both, and the programme stays open offline), read, and the differences
// from the PBX to the programme are shown with a check box each. "Send the
// checked changes" writes only those records through the restore's writes,
// shows the per-table outcome, and the views then show the PBX as read back.
#include <QFileInfo>

#include "app/offline_programme.h"
#include "app/qt/main_form.h"
#include "programme/live_programme.h"
#include "programme/programme_checks.h"
#include "programme/programme_diff.h"
#include "programme/programme_differences.h"
#include "programme/qt/differences_view.h"
#include "views/qt/Info_progress.h"
#include "views/qt/message_boxes.h"
#include "views/qt/view_classes.h"

namespace pbx {

void TForm1::ConnectFromOffline() {
    if (!IsOffline() || OperationRunning()) return;
    // The programme as the views show it, unsaved edits included.
    TProgrammeFile programme;
    try {
        programme = Offline->WithEdits(CollectOfflineEdits());
    } catch (const std::exception& e) {
        ShowError(this, QString("The programme cannot be compared: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (!ExecuteConnectDialog()) return;
    const std::string where = Offline->Path();
    const auto refuse = [this](const std::string& why) {
        LastRefusal = QString::fromStdString(why + "; the programme stays open offline and nothing was sent.");
        ShowError(this, LastRefusal);
    };
    LastRefusal.clear();
    // The model first: the tables of the programme open offline are never
    // looked at through another model's layout.
    if (const std::string refusal = ProgrammeModelRefusal(programme, where, ConnectData.PbxModelId); !refusal.empty()) {
        refuse(refusal);
        return;
    }

    TLiveProgramme live(CommObj);
    std::string refusal;
    bool read = false;
    {
        TPbxOperationGuard operation(*this);
        auto progress = ShowProgress(true);
        try {
            const int code = LogIn(*progress);
            progress->FinishStep(code == crConnected);
            if (code != crConnected) {
                SayLoginFailure(*progress, code);
            } else {
                refusal = CompareIdentity(programme, where, CommObj).Refusal;
                if (refusal.empty()) {
                    read = live.Read({progress.get(), [p = progress.get()] { return p->Tracker().CancelWasRequested(); }});
                    if (!read) progress->AddNote(ReadNotDoneText(live, "nothing was sent"));
                }
            }
        } catch (const std::exception& e) {
            progress->AddNote(e.what());
            read = false;
        }
        if (!read && refusal.empty()) progress->ShowCloseButton(true);
        progress->WaitForClose();
        LastProgress = progress->Lines();
        ProgressWindow = nullptr;
    }
    const auto stayOffline = [this] {
        if (CommObj.LoggedIn) CommObj.Disconnect();
        CommObj.PbxModel = Offline->Model();
        UpdateCommands();
    };
    if (!refusal.empty()) {
        stayOffline();
        refuse(refusal);
        return;
    }
    if (!read) {
        stayOffline();
        return;
    }

    std::unique_ptr<TProgrammeDifferences> differences;
    try {
        differences = std::make_unique<TProgrammeDifferences>(live.Capture(), "the PBX", programme, where);
    } catch (const std::exception& e) {
        stayOffline();
        ShowError(this, QString::fromUtf8(e.what()));
        return;
    }
    // The views are about to show the PBX: unsaved changes of the programme
    // are asked about now (the comparison holds them either way).
    if (!ConfirmLeaveProgramme(false)) {
        stayOffline();
        return;
    }
    bool send = false;
    if (differences->Empty()) {
        ShowInformation(this, QString::fromStdString("The PBX holds the programme of " + where + ": no differences."));
    } else {
        TDifferencesDialog dialog(*differences, "Connect: the PBX and the programme",
                                  QString::fromStdString(DiffHeader("the PBX", where) +
                                                         " uncheck what the PBX is to keep; Close sends nothing."),
                                  "Send the checked changes", this);
        dialog.setObjectName("OfflineDifferencesDialog");
        send = dialog.exec() == QDialog::Accepted;
    }

    // Connected from here on; the views show the PBX as just read (and,
    // after a send, as read back).
    LeaveOffline();
    NoteLogin();
    SetConnected(true);
    try {
        FillTablesFromProgramme(differences->From(), "the PBX", *RAlist, CommObj);
    } catch (const std::exception& e) {
        // Not expected of a whole read: the tables are read again instead.
        Notice(QString::fromUtf8(e.what()));
        RAlist->ForgetReadStates();
    }
    NoteProgrammeRead();
    if (send) {
        RestoreOutcome.clear();
        WriteCheckedChanges(live, *differences, where);
        // The last line says what reached the PBX (the progress window showed every table's).
        if (!RestoreOutcome.isEmpty()) Notice(RestoreOutcome.last());
    }
    if (Connected && View == nullptr) ShowViewOfTag(vtExtensions);
    // Edits kept for this PBX from an earlier session are offered, as at any connection.
    if (Connected) PutBackKeptEdits(true);
}

}  // namespace pbx
