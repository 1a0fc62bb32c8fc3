// Offline work on a programme file: File > Open programme... (and the file
// named at start), Save programme, Save programme as..., the recent
// programmes, and the question before unsaved changes would be left. Nothing
// here opens a link: the views work on the tables filled from the file, and
// their commands that need the PBX are refused with what to do instead.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "app/qt/main_form.h"
#include "app/qt/main_menus.h"
#include "programme/programme_tables.h"
#include "programme/qt/programme_file_dialogs.h"
#include "settings/ini_file.h"
#include "views/qt/frame_base.h"
#include "views/qt/guarded_call.h"
#include "views/qt/message_boxes.h"
#include "views/qt/view_classes.h"

namespace pbx {

namespace {

// The dialogs take path both ways: it goes in as the folder or file to start from and comes back
// as the choice. A cancelled dialog gives an empty string, which both callers treat as "do
// nothing".
QString ChooseProgramme(QWidget* parent, bool save, const QString& proposed) {
    QString path = proposed;
    const bool chosen = save ? ExecuteProgrammeSaveDialog(parent, "Save programme as", path)
                             : ExecuteProgrammeOpenDialog(parent, "Open programme", path);
    return chosen ? path : QString();
}

QString Native(const std::string& path) { return QDir::toNativeSeparators(QString::fromStdString(path)); }

}  // namespace

// The chooser is one static object handed out by reference, so a function assigned to it replaces
// the file dialogs of Open and of Save as alike, for the rest of the process.
TForm1::TProgrammeChooser& TForm1::ProgrammeChooser() {
    static TProgrammeChooser chooser = ChooseProgramme;
    return chooser;
}

// A lost link counts as available because the tables and views stay in place after it, until a
// disconnect or another programme takes them away.
bool TForm1::ViewsAvailable() const {
    return Connected || State.Kind() == TConnectionState::LinkLost || IsOffline();
}

QString TForm1::OfflineFile() const { return Offline ? QString::fromStdString(Offline->Path()) : QString(); }

// LeaveOffline compares the notice panel with this text to know whether to clear it, so the
// sentence has to come from here in both places.
QString TForm1::WithoutPbxNotice() const {
    if (!IsOffline()) return {};
    return QStringLiteral("Offline: nothing is sent; File > Save programme.");
}

// SaveAsAction has to be in the File menu before this runs: each entry is inserted directly in
// front of it, so the order of the calls is the order in the menu, and the separator added last
// falls between the recent programmes and SaveAsAction.
void TForm1::BuildOfflineCommands() {
    QMenu* file = MainMenus->FileMenu();
    // After Connect, before "Save all".
    auto add = [this, file](const char* name, const QString& text, const char* what, auto command) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        file->insertAction(SaveAsAction, a);
        connect(a, &QAction::triggered, this,
                [this, what, command] { Guarded(this, what, [this, command] { (this->*command)(); }); });
        return a;
    };
    OpenProgrammeMI = add("OpenProgrammeMI", "&Open programme...", "Opening the programme", &TForm1::OpenProgrammeCommand);
    SaveProgrammeMI = add("SaveProgrammeMI", "Save &programme", "Saving the programme", &TForm1::SaveProgrammeCommand);
    SaveProgrammeAsMI =
        add("SaveProgrammeAsMI", "Save pro&gramme as...", "Saving the programme", &TForm1::SaveProgrammeAsCommand);
    RecentMenu = new QMenu("Recen&t programmes", file);
    RecentMenu->setObjectName("RecentProgrammesMI");
    file->insertMenu(SaveAsAction, RecentMenu);
    file->insertSeparator(SaveAsAction);
}

void TForm1::UpdateOfflineCommands(bool idle) {
    // BuildOfflineCommands makes the entries in one go, so this one pointer answers for the
    // others: before it has run there is nothing to enable.
    if (OpenProgrammeMI == nullptr) return;
    OpenProgrammeMI->setEnabled(idle);
    SaveProgrammeMI->setEnabled(idle && IsOffline());
    SaveProgrammeAsMI->setEnabled(idle && IsOffline());
    RecentMenu->setEnabled(idle && !Recent.Files().empty());
}

void TForm1::UpdateRecentMenu() {
    // The entries go once the event loop is back: this may run inside one's own trigger.
    for (QAction* old : RecentMenu->actions()) {
        // removeAction only takes the entry off the menu; the menu still owns it, and without
        // deleteLater old entries would pile up with each rebuild.
        RecentMenu->removeAction(old);
        old->deleteLater();
    }
    int index = 0;
    for (const std::string& path : Recent.Files()) {
        // "&1 site.pbxp" with the whole path as the tip.
        QAction* a = RecentMenu->addAction(
            QString("&%1 %2").arg(index + 1).arg(QFileInfo(QString::fromStdString(path)).fileName()));
        a->setObjectName(QString("RecentProgramme%1").arg(index + 1));
        a->setToolTip(Native(path));
        a->setStatusTip(Native(path));
        // The entry remembers its position, not its path. Each change of Recent must therefore be
        // followed by UpdateRecentMenu, or an entry would open a different file from the one it
        // names. Position 0 is shown as "&1" and named RecentProgramme1.
        connect(a, &QAction::triggered, this, [this, index] {
            Guarded(this, "Opening the programme", [this, index] { OpenRecentProgramme(index); });
        });
        ++index;
    }
    RecentMenu->setToolTipsVisible(true);
    RecentMenu->setEnabled(!Recent.Files().empty() && !OperationRunning());
}

void TForm1::RememberRecent(const std::string& path) {
    // Stored as an absolute path, so that the entry still finds its file when a later start has
    // another working directory.
    Recent.Add(QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString());
    // A settings file that cannot be written costs only a notice: the list in memory already holds
    // the path, and the menu below is rebuilt from that.
    try {
        TIniFile ini(IniFile.toStdString());
        Recent.Save(ini);
        ini.UpdateFile();
    } catch (const std::exception& e) {
        Notice(QString("The list of recent programmes was not saved: %1").arg(QString::fromUtf8(e.what())));
    }
    UpdateRecentMenu();
}

void TForm1::OpenRecentProgramme(int index) {
    if (index < 0 || index >= static_cast<int>(Recent.Files().size())) return;
    // A copy, because Remove below changes the list this string comes from while the path is still
    // needed.
    const std::string path = Recent.Files()[static_cast<std::size_t>(index)];
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        const QString text = QString("%1: the file no longer exists (moved, renamed or deleted). It is taken off the "
                                     "list of recent programmes; open it where it is now with File > Open programme.")
                                 .arg(Native(path));
        // Taken off first: the list is right whatever the box's answer.
        Recent.Remove(path);
        try {
            TIniFile ini(IniFile.toStdString());
            Recent.Save(ini);
            ini.UpdateFile();
        } catch (const std::exception&) {
            // The entry is gone from this session's list; the file keeps it until the next save.
        }
        UpdateRecentMenu();
        ShowError(this, text);
        return;
    }
    OpenProgramme(QString::fromStdString(path));
}

void TForm1::OpenProgrammeCommand() {
    if (OperationRunning()) {
        Notice("A PBX operation is running: wait until it has ended.");
        return;
    }
    // The dialog starts in the folder of the open programme, else in that of the first recent one,
    // else with no proposal. With /data/a/site.pbxp open it starts in /data/a.
    const QString start = IsOffline() ? QFileInfo(OfflineFile()).absolutePath()
                          : Recent.Files().empty() ? QString()
                                                   : QFileInfo(QString::fromStdString(Recent.Files().front())).absolutePath();
    const QString path = ProgrammeChooser()(this, false, start);
    if (!path.isEmpty()) OpenProgramme(path);
}

// The new file is opened into a local session first, then the questions are asked, and only then
// is the present work taken down. A false result therefore means the views on screen were kept.
bool TForm1::OpenProgramme(const QString& path) {
    if (OperationRunning()) {
        Notice("A PBX operation is running: wait until it has ended.");
        return false;
    }
    // Checked before anything is left: a file that cannot be opened changes nothing.
    std::unique_ptr<TOfflineSession> session;
    try {
        session = std::make_unique<TOfflineSession>(TOfflineSession::Open(path.toStdString()));
    } catch (const std::exception& e) {
        ShowError(this, QString("The programme was not opened.\n\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    if (IsOffline() && !ConfirmLeaveProgramme(false)) return false;
    // A lost link is handled like a live one, since its views can still hold edits that were never
    // sent. The question comes before Disconnect, so that refusing it leaves the connection as it
    // was.
    if (Connected || State.Kind() == TConnectionState::LinkLost) {
        if (!ConfirmLeaveEdits(false)) return false;
        Disconnect();
    }
    // The views work on the tables that FillTables is about to replace, so they go before the
    // session changes hands.
    DestroyViews();
    ReleaseToggles();
    Offline = std::move(session);
    Offline->FillTables(*RAlist, CommObj);
    State.SetOffline();
    // Panel 1 names the programme's model.
    ShowFirmwareText(QString::fromStdString(PbxModelText(Offline->Model())));
    ApplyState();
    RememberRecent(Offline->Path());
    Toggles[vtExtensions]->setFocus();
    Toggles[vtExtensions]->setChecked(true);
    // setChecked does not emit clicked, so the handler is called directly to bring up the
    // extensions view.
    ExtensionsTglClick(Toggles[vtExtensions]);
    return true;
}

// Nothing is asked here about unsaved changes; a caller goes through ConfirmLeaveProgramme first,
// as ConnectFromOffline does.
void TForm1::LeaveOffline() {
    if (!IsOffline()) return;
    DestroyViews();
    ReleaseToggles();
    // This has to come before the session and the state are reset: WithoutPbxNotice is empty once
    // the window is no longer offline, and the offline sentence would then stay in the panel. Any
    // other notice is left standing.
    if (NoticeText() == WithoutPbxNotice()) NoticePanel->clear();
    Offline.reset();
    ShowFirmwareText(QString());
    // Fresh tables drop the programme's records, and forgetting the read states keeps those tables
    // from passing for ones read from a PBX.
    RAlist->CreateTables();
    RAlist->ForgetReadStates();
    State.SetDisconnected();
    ApplyState();
}

// Needs an open session, as Offline is used unchecked. Storing or collecting edits can throw, so
// each caller runs this inside a try block.
TUnsentEdits TForm1::CollectOfflineEdits() {
    // The keys view first stores its rows into the tables.
    for (TBaseFrame* view : Views)
        if (view != nullptr) view->HasUnsentEdits();
    TUnsentEdits edits = CollectUnsentEdits(Registry, Offline->Identity());
    for (TBaseFrame* view : Views)
        if (view != nullptr) view->AddRowEdits(edits, Offline->Model());
    return edits;
}

bool TForm1::ProgrammeUnsaved() {
    if (!IsOffline()) return false;
    try {
        // The comparison is made on freshly collected edits each time, so changes still held in a
        // view count as well.
        return Offline->Unsaved(CollectOfflineEdits());
    } catch (const std::exception&) {
        return true;  // edits that cannot be stored are not in the file
    }
}

// Returns true only when the file was written; ConfirmLeaveProgramme relies on that to decide
// whether the programme may be left.
bool TForm1::SaveProgrammeTo(const std::string& path) {
    try {
        Offline->Save(CollectOfflineEdits(), path);
    } catch (const std::exception& e) {
        ShowError(this, QString("The programme was not saved; the file is as it was.\n\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    RememberRecent(Offline->Path());
    // After Save as the file can have a new name, and the caption shows the name of the session's
    // file.
    UpdateCaption();
    Notice(QString("Programme saved to %1").arg(Native(Offline->Path())));
    return true;
}

bool TForm1::SaveProgrammeCommand() {
    if (!IsOffline() || OperationRunning()) return false;
    return SaveProgrammeTo(Offline->Path());
}

bool TForm1::SaveProgrammeAsCommand() {
    if (!IsOffline() || OperationRunning()) return false;
    QString path = ProgrammeChooser()(this, true, OfflineFile());
    if (path.isEmpty()) return false;
    // Only a name without any suffix gets one: "site" is completed, while "site.v2" already has
    // the suffix "v2" and is saved as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QString(".") + ProgrammeFileSuffix;
    return SaveProgrammeTo(path.toStdString());
}

// True means the caller may go on, and without unsaved changes no question is shown. The closing
// flag changes only the wording of the Cancel button.
bool TForm1::ConfirmLeaveProgramme(bool closing) {
    if (!ProgrammeUnsaved()) return true;
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(),
                    QString("The programme \"%1\" has changes that are not saved in the file.\n\n"
                            "Save them: the file is written now.\nDiscard them: they are lost.")
                        .arg(QFileInfo(OfflineFile()).fileName()),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName("LeaveProgrammeQuestion");
    box.button(QMessageBox::Cancel)->setText(closing ? "Cancel" : "Stay");
    box.setDefaultButton(QMessageBox::Save);
    const int answer = box.exec();
    // A save that fails or is refused returns false, so the programme stays open and its changes
    // are not lost. Cancel and Escape end in false on the line after.
    if (answer == QMessageBox::Save) return SaveProgrammeCommand();
    return answer == QMessageBox::Discard;
}

}  // namespace pbx
