// File > Back up PBX..., Compare with programme..., Restore from programme...:
// the programme of the PBX connected kept in a file, compared with one, and
// put back from one, with the checked changes only. The work is the core's
// (src/programme/); here the files are chosen, progress is shown and the
// user is asked.
#include <optional>
#include <QDateTime>
#include <QMessageBox>

#include "app/qt/main_form.h"
#include "programme/live_programme.h"
#include "programme/programme_checks.h"
#include "programme/programme_differences.h"
#include "programme/programme_restore.h"
#include "programme/programme_tables.h"
#include "programme/qt/differences_view.h"
#include "programme/qt/programme_file_dialogs.h"
#include "programme/write_outcome.h"
#include "views/qt/Info_progress.h"
#include "views/qt/frame_base.h"
#include "views/qt/message_boxes.h"
#include "views/qt/view_classes.h"

namespace pbx {

namespace {

// What the user is told to do when the PBX's state after a restore is unknown.
const char* const HowToCheckHere =
    "check with File > Compare with programme... against a backup before you rely on it";

// "the PBX's cancel": the question a job asks between two requests.
std::function<bool()> CancelOf(TInfoProgress& progress) {
    return [&progress] { return progress.Tracker().CancelWasRequested(); };
}

QString ProposedBackupName() {
    return QString("backup-%1.%2").arg(QDateTime::currentDateTime().toString("yyyy-MM-dd-HHmm"), ProgrammeFileSuffix);
}

}  // namespace

void TForm1::NoteProgrammeRead() {
    AsRead.reset();
    // Kept edits that waited for tables read now are put back.
    if (PendingKept) PutBackPendingWhenRead();
    // Only a read of every table is the PBX's programme.
    for (TPbxBaseData* table : RAlist->AllTables())
        if (!RAlist->IsRead(table)) return;
    AsRead = CaptureProgramme(CommObj, Registry);
    OperationsAtRead = OperationCount;
}

bool TForm1::ProgrammeCommandAllowed() {
    if (!Connected) return false;
    if (OperationRunning()) {
        Notice(TBaseFrame::BusyNotice());
        return false;
    }
    return true;
}

std::optional<TProgrammeFile> TForm1::ReadProgrammeFor(const std::string& why) {
    // The programme read at connect time serves while nothing was sent since.
    if (AsRead && OperationsAtRead == OperationCount) return AsRead;
    TLiveProgramme live(CommObj);
    if (!ReadLive(live,
                  AsRead ? "Changes were sent to the PBX since it was read: it is read again " + why + "."
                         : "Not every table was read at connect time: the PBX is read " + why + ".",
                  "nothing was done"))
        return std::nullopt;
    return live.Capture();
}

bool TForm1::ReadLive(TLiveProgramme& live, const std::string& note, const std::string& nothing) {
    TPbxOperationGuard operation(*this);
    auto progress = ShowProgress(true);
    if (!note.empty()) progress->AddNote(note);
    bool ok = false;
    try {
        ok = live.Read({progress.get(), CancelOf(*progress)});
    } catch (const std::exception& e) {
        progress->AddNote(e.what());
    }
    if (!ok) {
        progress->AddNote(ReadNotDoneText(live, nothing));
        progress->ShowCloseButton(true);
    }
    progress->WaitForClose();
    LastProgress = progress->Lines();
    ProgressWindow = nullptr;
    return ok;
}

std::optional<TProgrammeFile> TForm1::ChooseProgrammeFor(const QString& caption, const std::string& refusedThen,
                                                         std::string& where) {
    QString path;
    if (!ExecuteProgrammeOpenDialog(this, caption, path)) return std::nullopt;
    where = path.toStdString();
    try {
        TProgrammeFile file = LoadProgrammeForPbx(where, CommObj.PbxModel);
        std::string refusal = ProgrammeModelRefusal(file, where, CommObj.PbxModel);
        if (refusal.empty()) refusal = CompareIdentity(file, where, CommObj).Refusal;
        if (!refusal.empty()) {
            ShowError(this, QString::fromStdString(refusal + "; " + refusedThen + "."));
            return std::nullopt;
        }
        return file;
    } catch (const EProgrammeFileError& e) {
        ShowError(this, QString::fromStdString(std::string(e.what()) + "; " + refusedThen + "."));
    }
    return std::nullopt;
}

void TForm1::BackUpActionExecute() {
    if (!ProgrammeCommandAllowed()) return;
    QString path = ProposedBackupName();
    if (!ExecuteProgrammeSaveDialog(this, "Back up PBX", path)) return;
    const std::optional<TProgrammeFile> programme = ReadProgrammeFor("for the backup");
    if (!programme) return;
    TProgrammeFile file = *programme;
    file.Date = ProgrammeDateNow();
    try {
        // Written beside the old file and renamed over it: a failed save keeps the old one.
        SaveProgrammeFile(file, path.toStdString());
    } catch (const EProgrammeFileError& e) {
        ShowError(this, QString::fromStdString(std::string(e.what()) + "; the backup was not saved."));
        return;
    }
    const QString said = QString::fromStdString(BackupSummary(file, path.toStdString()));
    Notice(said);
    ShowInformation(this, said + ".");
}

void TForm1::CompareActionExecute() {
    if (!ProgrammeCommandAllowed()) return;
    std::string path;
    std::optional<TProgrammeFile> file = ChooseProgrammeFor("Compare with programme", "not compared", path);
    if (!file) return;
    const std::optional<TProgrammeFile> pbx = ReadProgrammeFor("for the comparison");
    if (!pbx) return;
    try {
        TProgrammeDifferences differences(*pbx, "the PBX", std::move(*file), path);
        if (differences.Empty()) {
            ShowInformation(this, QString::fromStdString("The PBX holds the programme of " + path + ": no differences."));
            return;
        }
        TDifferencesDialog dialog(differences, "Compare with programme",
                                  QString::fromStdString("The PBX as read against " + path + "."), QString(), this);
        dialog.exec();
    } catch (const EProgrammeFileError& e) {
        ShowError(this, QString::fromStdString(e.what()));
    }
}

void TForm1::RestoreActionExecute() {
    if (!ProgrammeCommandAllowed()) return;
    // A restore replaces tables: every view with unsent edits asks first, the hidden ones too.
    for (TBaseFrame* view : ViewsWithUnsentEdits())
        if (!view->ConfirmClose()) return;
    std::string path;
    std::optional<TProgrammeFile> file = ChooseProgrammeFor("Restore from programme", "nothing was written", path);
    if (!file) return;
    std::string warnings;
    for (const std::string& w : CompareIdentity(*file, path, CommObj).Warnings) warnings += "\nWarning: " + w + ".";

    // What the PBX holds now: a restore is planned against it, never against an older read.
    TLiveProgramme live(CommObj);
    if (!ReadLive(live, std::string(), "nothing was written")) return;
    TProgrammeDifferences differences(live.Capture(), "the PBX", std::move(*file), path);
    if (differences.Empty()) {
        ShowInformation(this, QString::fromStdString("The PBX already holds the programme of " + path + ": nothing to restore."));
        return;
    }
    {
        TDifferencesDialog dialog(differences, "Restore from programme",
                                  QString::fromStdString("The PBX against " + path +
                                                         ". The checked changes are written to the PBX; uncheck "
                                                         "what the PBX is to keep." + warnings),
                                  "Restore the checked changes", this);
        if (dialog.exec() != QDialog::Accepted) return;
    }
    WriteCheckedChanges(live, differences, path);
}

void TForm1::WriteCheckedChanges(TLiveProgramme& live, const TProgrammeDifferences& differences, const std::string& path) {
    std::optional<TRestore> planned;
    try {
        planned.emplace(live, differences);
    } catch (const EKeysPlanRefused& e) {
        ShowError(this, QString::fromStdString(std::string(e.what()) + "; nothing was written."));
        return;
    }
    TRestore& restore = *planned;
    // Checked rows that no table write carries are said, never passed over.
    std::string notWritten = differences.NotWrittenText();
    // Dial strings that keys staying on the PBX dial from are not changed under them.
    for (const std::string& line : restore.HeldBack())
        notWritten += (notWritten.empty() ? "" : "\n") + std::string("Not written: ") + line + ".";
    if (restore.Plan().empty()) {
        ShowInformation(this, QString::fromStdString(
                                  "No checked change is in a table the PBX is written: nothing was written." +
                                  (notWritten.empty() ? std::string() : "\n" + notWritten)));
        return;
    }
    std::string tables;
    for (const TRestoreTable& t : restore.Plan()) tables += "\n" + RestorePlanLine(t);
    if (!notWritten.empty()) tables += "\n" + notWritten;
    if (!AskYesNo(this, QString::fromStdString("Write " + std::to_string(restore.Plan().size()) +
                                               " table(s) to the PBX? Only the checked changes are written:" + tables)))
        return;

    // The views go: they show the tables read again after the restore.
    const int tag = ViewTag < 0 ? vtExtensions : ViewTag;
    DestroyViews();
    ReleaseToggles();
    RestoreOutcome.clear();
    bool readAgain = false, readStopped = false, complete = false;
    {
        TPbxOperationGuard operation(*this);
        auto progress = ShowProgress(true);
        std::vector<TRestoreOutcome> outcomes;
        try {
            outcomes = restore.Write({progress.get(), CancelOf(*progress)});
        } catch (const std::exception& e) {
            progress->AddNote(e.what());
        }
        const bool stopped = progress->Tracker().CancelWasRequested();
        if (stopped) RestoreOutcome << "Stopped by the user after the request in flight; what reached the PBX:";
        for (const TRestoreOutcome& o : outcomes) RestoreOutcome << QString::fromStdString(RestoreOutcomeText(o, HowToCheckHere));
        for (const std::string& line : restore.KeysLines()) RestoreOutcome << QString::fromStdString(line);
        RestoreOutcome << QString::fromStdString(RestoreSummary(outcomes, path));
        if (!notWritten.empty()) RestoreOutcome << QString::fromStdString(notWritten);
        complete = !stopped && RestoreComplete(outcomes);
        // The views show what the PBX holds: every table is read again (also
        // after a stop or a failure: the PBX may hold part of the restore).
        // Cancel stops that read too, unless it stopped the write: the PBX
        // is then read back all the same.
        if (CommObj.LoggedIn) {
            try {
                if (stopped) {
                    TProgressTracker own(&CommObj, progress.get());  // a Cancel of its own, not asked
                    readAgain = RAlist->ReadAllFresh(own);
                } else {
                    readAgain = RAlist->ReadAllFresh(progress->Tracker());
                }
                // Checked as every read of all tables is; not shown as the PBX's when it fails.
                if (readAgain && RefuseWrongModel(*progress)) readAgain = false;
            } catch (const std::exception& e) {
                progress->AddNote(e.what());
            }
            readStopped = !readAgain && !stopped && CommObj.LoggedIn && progress->Tracker().CancelWasRequested();
        }
        if (readStopped)
            RestoreOutcome << "Stopped by the user while the PBX was read again: the tables not read are not shown.";
        else if (!readAgain)
            RestoreOutcome << "The PBX could not be read again: its tables are not shown.";
        for (const QString& line : RestoreOutcome) progress->AddNote(line.toStdString());
        progress->WaitForClose();
        LastProgress = progress->Lines();
        ProgressWindow = nullptr;
    }
    // The outcome in words the user can read whole (the progress window is narrow).
    QMessageBox box(complete ? QMessageBox::Information : QMessageBox::Warning, "Restore from programme",
                    RestoreOutcome.join('\n'), QMessageBox::Ok, this);
    box.setObjectName("RestoreOutcome");
    box.exec();
    if (!readAgain && !readStopped) {
        // Nothing shown may pass for the PBX's: the tables read before the restore are not.
        RAlist->ForgetReadStates();
        if (Connected) Disconnect();
        return;
    }
    NoteProgrammeRead();
    ShowViewOfTag(tag);
}

}  // namespace pbx
