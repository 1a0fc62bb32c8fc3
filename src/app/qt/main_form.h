#pragma once
// TForm1: the main window, which is the application. It owns the connection
// settings, the communication object and the read-all list with every table,
// connects to and disconnects from the PBX, and shows one editing view at a
// time, chosen by the three toggles on its left.
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/Read_all.h"
#include "app/offline_programme.h"
#include "app/recent_programmes.h"
#include "app/connection_state.h"
#include "programme/programme_file.h"
#include "programme/unsent_edits.h"
#include "protocol/CommKXTDA.h"
#include "protocol/wait_hook.h"
#include "settings/connect_data.h"
#include "settings/window_layout.h"
#include "tables/table_registry.h"
#include "views/qt/view_host.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace pbx {

class TBaseFrame;
class TInfoProgress;
class TLiveProgramme;
class TMainMenus;
class TProgrammeDifferences;
class TPasswordStore;
class TStatePanel;

struct TStartOptions {
    QString SettingsFile;     // empty: beside the program, else the user's configuration folder
    QString PasswordKeyFile;  // empty: in the user's configuration folder
    QString ProgrammeFile;    // a programme file to open without a PBX once the window runs
};

class TForm1 : public QMainWindow, public TViewHost, public TWaitHook {
    Q_OBJECT
public:
    explicit TForm1(const TStartOptions& options = {});
    ~TForm1() override;

    // TViewHost
    TKXTDAcomm& Comm() override { return CommObj; }
    TTableRegistry& Tables() override { return Registry; }
    QWidget* Window() override { return this; }
    void BeginPbxOperation() override;
    void EndPbxOperation() override;

    // TWaitHook: keeps the window alive while the core waits for the PBX.
    void ProcessEvents() override;

    bool IsConnected() const { return Connected; }
    const TConnectionState& ConnectionState() const { return State; }
    // The views open now, shown or kept hidden with unsent edits (by tag).
    TBaseFrame* ViewOf(int tag) const { return tag >= 0 && tag < 3 ? Views[tag] : nullptr; }
    bool OperationRunning() const override { return OperationDepth > 0; }
    // The status bar's notice (why a command was refused); it clears itself.
    void Notice(const QString& text) override;
    QString NoticeText() const;
    TBaseFrame* CurrentView() const { return View; }
    TInfoProgress* Progress() const { return ProgressWindow; }
    // The lines of the last connection's progress window, as it showed them.
    const QStringList& LastProgressLines() const { return LastProgress; }
    TConnectData& Settings() { return ConnectData; }
    TRAlist& ReadAllList() { return *RAlist; }
    const QString& SettingsFile() const { return IniFile; }
    // What the program says about its settings (About box, --help).
    QString SettingsDescription() const;
    // The same without a window: the default places (pbxprog --help).
    static QString SettingsHelp();

    // The commands.
    void ConnectActionExecute();
    // The connect command after a lost link: logs in again with the same
    // settings, reads the tables and puts the unsent edits back.
    void Reconnect();
    // "Read again" of a view whose tables were not read.
    void ReadAgainFor(int tag);
    // The recovery file of the PBX connected (empty when none is).
    std::string RecoveryFile() const;
    void EditsChanged() override;
    void SaveAsActionExecute();
    void ExtensionsTglClick(QPushButton* toggle);
    // The view of a toggle's tag, as a click on the toggle shows it (View menu).
    void ShowViewOfTag(int tag);
    // Reads every table from the PBX again (the shown view is closed first,
    // asking about unsent changes) and shows the view again.
    void ReadAgainActionExecute();
    // File > Back up PBX..., Compare with programme..., Restore from
    // programme... (main_form_programmes.cpp).
    void BackUpActionExecute();
    void CompareActionExecute();
    void RestoreActionExecute();
    // The per-table outcome of the last restore and its last line.
    const QStringList& LastRestoreOutcome() const { return RestoreOutcome; }
    void AboutMIClick();
    void ShortcutsMIClick();
    // ---- Offline work on a programme file (main_form_offline.cpp) ----
    // Chooses the programme file to open (save = false) or to save as (save =
    // true, proposing `proposed`); empty when cancelled. Tests replace it.
    using TProgrammeChooser = std::function<QString(QWidget* parent, bool save, const QString& proposed)>;
    static TProgrammeChooser& ProgrammeChooser();
    // File > Open programme...: the chooser, then OpenProgramme.
    void OpenProgrammeCommand();
    // Opens the file without a PBX, after leaving what is open (a PBX, another
    // programme; asking first). False, after saying why, when it is not opened.
    bool OpenProgramme(const QString& path);
    // File > Save programme / Save programme as...: false when nothing was written.
    bool SaveProgrammeCommand();
    bool SaveProgrammeAsCommand();
    bool IsOffline() const { return Offline != nullptr; }
    // Why the last Connect with a programme open offline refused the PBX; empty when it did not.
    const QString& LastRefusalText() const { return LastRefusal; }
    // The programme file worked on offline; empty when none is.
    QString OfflineFile() const;
    // Whether the programme holds edits its file does not.
    bool ProgrammeUnsaved();
    const TRecentProgrammes& RecentProgrammes() const { return Recent; }
    // File > Recent programmes, entry `index` (newest first).
    void OpenRecentProgramme(int index);
    // TViewHost: what a view says when a command needs the PBX.
    QString WithoutPbxNotice() const override;
    bool EditsProgrammeFile() const override { return IsOffline(); }

    // TViewHost: shows a key or a speed dial in its view.
    void GoTo(const TUsePlace& place) override;
    // What the last About box or shortcuts list said (for tests).
    const QString& LastHelpText() const { return HelpText; }
    TMainMenus* Menus() const { return MainMenus; }
    // The window's size at a first start on a screen with this free area.
    static QSize FirstStartSize(const QRect& available);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildWindow();
    void SetConnected(bool state);
    void SetLinkLost(const std::string& reason);
    void ApplyState();
    void CheckLink();
    // The status says the link is lost while an operation still holds it;
    // the link itself is closed when the operation ends (CheckLink).
    void ShowLinkLost(const std::string& reason);
    // A poll of the link watch (main_form_link_watch.cpp).
    void WatchLink();
    void DestroyViews();
    std::vector<TBaseFrame*> ViewsWithUnsentEdits();
    void UpdateCommands();
    void ReleaseToggles(QPushButton* except = nullptr);
    void DestroyView();
    void Disconnect();
    // The connection dialog; its settings saved when confirmed.
    bool ExecuteConnectDialog();
    // The login of a connection (its progress line, the settings copied in,
    // the replies appended to "debug.txt"): the communication object's answer.
    int LogIn(TInfoProgress& progress);
    // Why a login failed, in the progress window and the status bar.
    void SayLoginFailure(TInfoProgress& progress, int code);
    // After a login: the PBX's identity kept, its firmware shown.
    void NoteLogin();
    std::unique_ptr<TInfoProgress> ShowProgress(bool cancellable);
    void ShowFirmwareText(const QString& text);
    void RunConnection(bool reconnect);
    // After a read of every table: when the PBX does not hold the tables of
    // the model named, the tables are emptied, the progress window and the
    // status bar say so, and true is returned (the caller disconnects).
    bool RefuseWrongModel(TInfoProgress& progress);
    void AfterConnection(bool askKept);
    // The view of a tag, or in its place what says that its tables were not read.
    TBaseFrame* CreateView(int tag);
    TUnsentEdits CollectEdits();
    // What the recovery file must hold: the views' edits, those waiting for
    // their tables, and the file's own while they are not taken yet.
    TUnsentEdits EditsToKeep();
    // The edits of the recovery file as this connection found it, read once;
    // a damaged file or one of another PBX is set aside (said) and counts as
    // taken. Nothing when the file is taken or holds none.
    std::optional<TUnsentEdits> UntakenKeptEdits();
    // Kept edits waiting for their tables, put back once the tables are read.
    void PutBackPendingWhenRead();
    void WriteRecovery();
    // Edits kept in the recovery file of this PBX, merged on top of what was
    // just read (asked first when `ask`); refused with the reason when the
    // file is damaged or of another PBX.
    void PutBackKeptEdits(bool ask);
    // The same for edits at hand: put back once every table they need is read
    // (else kept waiting in PendingKept, and in the file).
    void MergeKept(TUnsentEdits kept, bool ask);
    // The file moved out of the way, so a new one can be written; its new name.
    std::string SetRecoveryFileAside(const std::string& path, const std::string& why);
    // Before unsent edits would go (disconnect, closing): keep them in the
    // recovery file, drop them, or stay; true unless the user stays.
    bool ConfirmLeaveEdits(bool closing);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Caption, unsent counts and window layout (main_form_feedback.cpp).
    void UpdateCaption();
    void UpdateUnsent();
    void ApplyWindowLayout();
    void SaveWindowLayout();
    void ViewShown();
    // The views can be shown: connected, after a lost link, or offline.
    bool ViewsAvailable() const;
    // Offline work (main_form_offline.cpp).
    void BuildOfflineCommands();
    void UpdateOfflineCommands(bool idle);
    void UpdateRecentMenu();
    void RememberRecent(const std::string& path);
    TUnsentEdits CollectOfflineEdits();
    bool SaveProgrammeTo(const std::string& path);
    // Before the programme would be left: save, discard, or stay; true unless the user stays.
    bool ConfirmLeaveProgramme(bool closing);
    // Back to the disconnected state, the programme's tables emptied.
    void LeaveOffline();
    // The programmes (main_form_programmes.cpp): the programme as the last
    // read of every table left it, kept until a PBX operation follows.
    void NoteProgrammeRead();
    bool ProgrammeCommandAllowed();
    // The programme of the PBX: as read at connect time, or read again when
    // a PBX operation (a send) came since; none when the read failed.
    std::optional<TProgrammeFile> ReadProgrammeFor(const std::string& why);
    // Every table read into `live` in a progress window with Cancel (`note`
    // its first line); on a failure or a stop the window says so, ending
    // with `nothing` ("nothing was written"), and waits for Close.
    bool ReadLive(TLiveProgramme& live, const std::string& note, const std::string& nothing);
    // A programme file the user chooses, refused (said, nothing returned)
    // when it cannot be loaded or is of another model or PBX.
    std::optional<TProgrammeFile> ChooseProgrammeFor(const QString& caption, const std::string& refusedThen,
                                                     std::string& where);
    // The checked changes written to the PBX read into `live` (asked once),
    // the per-table outcome shown, every table read again for the views.
    void WriteCheckedChanges(TLiveProgramme& live, const TProgrammeDifferences& differences, const std::string& path);
    // Connect with a programme open offline (main_form_offline_connect.cpp).
    void ConnectFromOffline();

    TStartOptions Options;
    QString IniFile;
    std::unique_ptr<TPasswordStore> Store;
    TConnectData ConnectData;
    QString LoadStatus, LoadDetails;  // what loading the settings replaced, for the dialog
    TKXTDAcomm CommObj;
    TTableRegistry Registry;
    std::unique_ptr<TRAlist> RAlist;

    bool Connected = true;
    TConnectionState State;
    // The PBX connected, or the one before the link was lost; none when disconnected.
    TPbxIdentity Identity;
    bool RecoveryWritePending = false;
    bool HoldRecovery = false;  // from a (re)connection until its kept edits are put back
    std::optional<TUnsentEdits> PendingKept;
    bool PendingAsk = false;  // PendingKept was not offered yet
    // The recovery file as a login found it is "taken" once its edits were
    // put back into the views (or wait in PendingKept), dropped by the user,
    // set aside, or there were none; until then every write keeps them.
    bool KeptFileTaken = true;
    std::optional<TUnsentEdits> KeptAtLogin;  // the untaken file's edits, once read
    int OperationDepth = 0;
    int OperationCount = 0;  // PBX operations begun, to know whether AsRead still holds
    int OperationsAtRead = -1;
    std::optional<TProgrammeFile> AsRead;
    QStringList RestoreOutcome;
    bool InToggleClick = false;
    TInfoProgress* ProgressWindow = nullptr;
    QStringList LastProgress;
    TBaseFrame* View = nullptr;  // the view shown
    int ViewTag = -1;
    TBaseFrame* Views[3] = {nullptr, nullptr, nullptr};  // every open view, by tag

    QAction* ConnectAction = nullptr;
    QAction* SaveAsAction = nullptr;
    QAction* ConnectMI = nullptr;
    QToolButton* ConnectToolButton = nullptr;
    QPushButton* Toggles[3] = {nullptr, nullptr, nullptr};
    QWidget* ViewArea = nullptr;
    TStatePanel* StatePanel = nullptr;
    QLabel* FirmwarePanel = nullptr;
    QLabel* NoticePanel = nullptr;
    QLabel* UnsentPanel = nullptr;
    TMainMenus* MainMenus = nullptr;
    TWindowLayout Layout;
    QString HelpText;
    std::unique_ptr<TOfflineSession> Offline;  // the programme worked on without a PBX
    QString LastRefusal;
    TRecentProgrammes Recent;
    QAction* OpenProgrammeMI = nullptr;
    QAction* SaveProgrammeMI = nullptr;
    QAction* SaveProgrammeAsMI = nullptr;
    QMenu* RecentMenu = nullptr;
};

}  // namespace pbx
