#include "app/qt/main_form.h"

#include <QApplication>
#include <QFileInfo>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/connect_messages.h"
#include "app/connection_state.h"
#include "app/free_memory.h"
#include "app/program_version.h"
#include "app/qt/app_images.h"
#include "app/qt/elided_label.h"
#include "app/qt/link_watch.h"
#include "app/qt/main_menus.h"
#include "app/read_all_model_check.h"
#include "app/save_all.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_SpeedDial.h"
#include "link/Pipe_RS232.h"
#include "link/Pipe_USB.h"
#include "link/Pipe_abstract.h"
#include "link/circular_pointer.h"
#include "settings/ini_file.h"
#include "settings/password_vault.h"
#include "settings/qt/connect_dlg.h"
#include "settings/qt/settings_place.h"
#include "views/qt/Info_progress.h"
#include "views/qt/frame_base.h"
#include "views/qt/guarded_call.h"
#include "views/qt/message_boxes.h"
#include "views/qt/view_classes.h"
#include "workbook/kxtda_consts.h"
#include "workbook/qt/file_dialogs.h"

namespace pbx {

// Panel 0 of the status bar: the connection state, drawn with its picture.
class TStatePanel : public QWidget {
public:
    explicit TStatePanel(QWidget* parent) : QWidget(parent) {
        setObjectName("StatusPanel0");
        setFixedWidth(100);
        SetState(TConnectionState());
    }
    void SetState(const TConnectionState& state) {
        Connected = state.IsConnected();
        setAccessibleName(QString::fromStdString(state.Text()));
        // "disconnected (link lost: ...)" is wider than the panel's 100 pixels.
        setFixedWidth(std::max(100, fontMetrics().horizontalAdvance(accessibleName()) + 24));
        setToolTip(accessibleName());
        update();
    }
    // The picture shown: 0 connected, 1 disconnected.
    int ImageIndex() const { return Connected ? 0 : 1; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPixmap image = StateImage(ImageIndex());
        const int x = (width() - image.width() - 2 - fontMetrics().horizontalAdvance(accessibleName())) / 2;
        p.drawPixmap(std::max(0, x), 1, image);
        p.setPen(Qt::black);
        p.drawText(QRect(std::max(0, x) + image.width() + 2, 1, width(), image.height()), Qt::AlignVCenter,
                   accessibleName());
    }

private:
    bool Connected = false;
};

namespace {
const char* const ToggleNames[3] = {"ExtensionsTgl", "SpdDialTgl", "FlexBtnsTgl"};
const char* const ToggleCaptions[3] = {"Extensions", "Speed dials", "Flex buttons"};
}  // namespace

TForm1::TForm1(const TStartOptions& options) : Options(options) {
    setObjectName("Form1");
    IniFile = options.SettingsFile.isEmpty() ? DefaultSettingsFile() : options.SettingsFile;
    const QString keyFile = options.PasswordKeyFile.isEmpty() ? DefaultPasswordKeyFile() : options.PasswordKeyFile;
    Store = MakePasswordStore(keyFile);
    // The serial and USB links, registered here so that channels 1 and 2 exist.
    RegisterRS232Channel();
    RegisterUsbChannel();
    BuildWindow();

    // 1. The settings, with what loading them replaced kept for the dialog's status line.
    try {
        QStringList lines;
        for (const auto& line : ConnectData.Load(IniFile.toStdString(), *Store)) lines << QString::fromStdString(line);
        if (!lines.isEmpty()) {
            LoadStatus = QString("%1: %2 value(s) not usable, defaults used (hover for details)")
                             .arg(QFileInfo(IniFile).fileName())
                             .arg(lines.size());
            if (lines.size() == 1) LoadStatus = QFileInfo(IniFile).fileName() + ": " + lines[0];
            LoadDetails = lines.join('\n');
        }
    } catch (const std::exception& e) {
        LoadStatus = QString::fromUtf8(e.what());
    }
    // 2. The communication object waits through this window, which keeps it alive.
    CommObj.SetWaitHook(this);
    // 3. The disconnected look, applied once.
    Connected = true;
    SetConnected(false);
    // 4. Every table, empty until the first read.
    RAlist = std::make_unique<TRAlist>(CommObj, Registry);
    // 5. The link watched while connected (main_form_link_watch.cpp).
    new TLinkWatch(this, [this] { WatchLink(); });
    // The caption names the product; the window opens where it was left.
    UpdateCaption();
    ApplyWindowLayout();
    // The programme named at start, once the window runs (an error box then has its window).
    try {
        Recent.Load(TIniFile(IniFile.toStdString()));
    } catch (const std::exception&) {
        // An unreadable settings file was reported above; the list starts empty.
    }
    UpdateRecentMenu();
    if (!options.ProgrammeFile.isEmpty())
        QTimer::singleShot(0, this, [this] {
            Guarded(this, "Opening the programme", [this] { OpenProgramme(Options.ProgrammeFile); });
        });
}

TForm1::~TForm1() {
    if (CommObj.LoggedIn) CommObj.Disconnect();
    DestroyViews();
    SaveWindowLayout();
    RAlist.reset();
    CommObj.SetWaitHook(nullptr);
}

void TForm1::BuildWindow() {
    // Actions.
    ConnectAction = new QAction(ToolImage(0), "Connect", this);
    ConnectAction->setObjectName("ConnectAction");
    ConnectAction->setToolTip("Connect/disconnect");
    connect(ConnectAction, &QAction::triggered, this,
            [this] { Guarded(this, "Connecting or disconnecting", [this] { ConnectActionExecute(); }); });
    SaveAsAction = new QAction(ToolImage(3), "Save all", this);
    SaveAsAction->setObjectName("SaveAsAction");
    connect(SaveAsAction, &QAction::triggered, this, [this] { Guarded(this, "Save all", [this] { SaveAsActionExecute(); }); });

    // Menus: File, Edit, View, PBX, Help.
    MainMenus = new TMainMenus(*this, ConnectAction, SaveAsAction);
    ConnectMI = MainMenus->ConnectItem();
    BuildOfflineCommands();

    // Tool bar: the one connect/disconnect button.
    QToolBar* toolBar1 = addToolBar("ToolBar1");
    toolBar1->setObjectName("ToolBar1");
    toolBar1->setMovable(false);
    toolBar1->setIconSize(QSize(32, 32));
    ConnectToolButton = new QToolButton(toolBar1);
    ConnectToolButton->setObjectName("ConnectToolButton");
    ConnectToolButton->setDefaultAction(ConnectAction);
    ConnectToolButton->setFixedSize(34, 36);
    ConnectToolButton->installEventFilter(this);
    toolBar1->addWidget(ConnectToolButton);
    toolBar1->addSeparator();

    // Left panel with the three toggles, then the view area.
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* togglePanel = new QWidget(central);
    togglePanel->setObjectName("TogglePanel");
    // Wide enough for a caption with its unsent count: "Flex buttons (9999)".
    const int toggleWidth = std::max(90, fontMetrics().horizontalAdvance("Flex buttons (9999)") + 20);
    togglePanel->setFixedWidth(toggleWidth + 14);
    for (int tag = 0; tag < 3; ++tag) {
        auto* toggle = new QPushButton(ToggleCaptions[tag], togglePanel);
        toggle->setObjectName(ToggleNames[tag]);
        toggle->setCheckable(true);
        toggle->setProperty("tag", tag);
        toggle->setGeometry(7, 8 + tag * 31, toggleWidth, 23);
        toggle->setEnabled(false);
        connect(toggle, &QPushButton::clicked, this,
                [this, toggle] { Guarded(this, "Switching the view", [this, toggle] { ExtensionsTglClick(toggle); }); });
        toggle->installEventFilter(this);
        Toggles[tag] = toggle;
    }
    row->addWidget(togglePanel);
    ViewArea = new QWidget(central);
    ViewArea->setObjectName("ViewArea");
    auto* viewLayout = new QVBoxLayout(ViewArea);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(ViewArea, 1);
    setCentralWidget(central);

    // Status bar: the state (panel 0), the firmware (panel 1), notices.
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar1");
    StatePanel = new TStatePanel(bar);
    bar->addWidget(StatePanel);
    FirmwarePanel = new QLabel(bar);
    FirmwarePanel->setObjectName("StatusPanel1");
    FirmwarePanel->setMinimumWidth(50);
    bar->addWidget(FirmwarePanel);
    NoticePanel = new TElidedLabel(bar);
    NoticePanel->setObjectName("NoticePanel");
    bar->addWidget(NoticePanel, 1);
    UnsentPanel = new QLabel(bar);
    UnsentPanel->setObjectName("UnsentPanel");
    bar->addPermanentWidget(UnsentPanel);
}

QString TForm1::SettingsDescription() const {
    const TPasswordVault* vault = Store ? Store->Preferred() : nullptr;
    return QString("Settings file: %1\nThe password is stored protected with %2.")
        .arg(IniFile, vault ? QString::fromStdString(vault->Description()) : QString("nothing (it is not saved)"));
}

QString TForm1::SettingsHelp() {
    const auto store = MakePasswordStore(DefaultPasswordKeyFile());
    const TPasswordVault* vault = store->Preferred();
    return QString("Settings file: %1\nThe password is stored protected with %2.")
        .arg(DefaultSettingsFile(), vault ? QString::fromStdString(vault->Description()) : QString("nothing"));
}

void TForm1::ProcessEvents() { QApplication::processEvents(QEventLoop::AllEvents); }

void TForm1::BeginPbxOperation() {
    // What failed before this operation says nothing about it.
    if (OperationDepth == 0) {
        CommObj.LastError.clear();
        ++OperationCount;
    }
    ++OperationDepth;
    UpdateCommands();
}

void TForm1::EndPbxOperation() {
    if (OperationDepth > 0) --OperationDepth;
    // A failed exchange that shows the link is gone ends the connection.
    if (OperationDepth == 0) {
        CheckLink();
        EditsChanged();  // written once the operation is over
    }
    UpdateCommands();
}

QString TForm1::NoticeText() const { return NoticePanel->text(); }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The commands that wait for a running operation are disabled, so they
    // get no click; the press on one still says why.
    if (event->type() == QEvent::MouseButtonPress && OperationRunning()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && !widget->isEnabled())
            Notice("A PBX operation is running: wait until it has ended, or press Cancel in the progress window.");
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::Notice(const QString& text) {
    NoticePanel->setText(text);
    QTimer::singleShot(6000, NoticePanel, [label = NoticePanel, text] {
        if (label->text() == text) label->clear();
    });
}

void TForm1::SetConnected(bool state) {
    if (state == Connected && State.Kind() != TConnectionState::LinkLost) return;
    if (state)
        State.SetConnected();
    else
        State.SetDisconnected();
    ApplyState();
}

void TForm1::SetLinkLost(const std::string& reason) {
    // The link is dropped without a logout (nothing would answer it); the
    // views stay with their unsent edits, and Reconnect logs in again.
    if (CommObj.Link() != nullptr) CommObj.Link()->Close();
    CommObj.Disconnect();
    State.SetLinkLost(reason);
    ApplyState();
}

void TForm1::ShowLinkLost(const std::string& reason) {
    TConnectionState shown;
    shown.SetLinkLost(reason);
    StatePanel->SetState(shown);
}

void TForm1::ApplyState() {
    Connected = State.IsConnected();
    const QString caption = QString::fromStdString(State.CommandCaption());
    ConnectAction->setIcon(ToolImage(Connected ? 1 : 0));
    ConnectAction->setText(caption);
    ConnectAction->setToolTip(State.Kind() == TConnectionState::LinkLost
                                  ? QString::fromStdString(State.Text()) + "\nReconnect: log in again and read the tables"
                                  : QString("Connect/disconnect"));
    ConnectMI->setIcon(ConnectAction->icon());
    ConnectMI->setText("&" + caption);
    StatePanel->SetState(State);
    UpdateCaption();
    UpdateCommands();
}

void TForm1::CheckLink() {
    if (!Connected) return;
    const std::string reason = LinkLostReason(CommObj);
    if (!reason.empty()) SetLinkLost(reason);
}

void TForm1::UpdateCommands() {
    // While the PBX is talked to, nothing that could free the link or a view is offered.
    const bool idle = OperationDepth == 0;
    // After a lost link the views stay usable without the PBX.
    const bool views = ViewsAvailable();
    ConnectAction->setEnabled(idle);
    ConnectMI->setEnabled(idle);
    SaveAsAction->setEnabled(Connected && idle);
    for (QPushButton* toggle : Toggles)
        if (toggle != nullptr) toggle->setEnabled(views && idle);
    // The views are read-only while the PBX is talked to, and send nothing without it.
    for (TBaseFrame* view : Views)
        if (view != nullptr) {
            if (view->OperationRunning() == idle) view->SetOperationRunning(!idle);
            view->SetPbxReachable(Connected);
        }
    if (MainMenus != nullptr) MainMenus->Update(Connected, views, idle, View != nullptr);
    UpdateOfflineCommands(idle);
}

void TForm1::ReleaseToggles(QPushButton* except) {
    // setChecked does not emit clicked: the toggle handler does not run.
    for (QPushButton* toggle : Toggles)
        if (toggle != except) toggle->setChecked(false);
}

void TForm1::DestroyView() {
    // Freed and forgotten in one step.
    const bool hadView = View != nullptr;
    if (hadView) View->SaveLayout(Layout);
    if (ViewTag >= 0) Views[ViewTag] = nullptr;
    delete std::exchange(View, nullptr);
    ViewTag = -1;
    if (hadView) {
        ReturnFreedMemory();  // a view's rows and widgets
        EditsChanged();       // its edits, if it had any, are dropped
    }
    UpdateUnsent();
    UpdateCommands();
}

void TForm1::DestroyViews() {
    DestroyView();
    bool freed = false;
    for (TBaseFrame*& view : Views) {
        freed = freed || view != nullptr;
        if (view != nullptr) view->SaveLayout(Layout);
        delete std::exchange(view, nullptr);
    }
    if (freed) ReturnFreedMemory();
    UpdateUnsent();
}

std::vector<TBaseFrame*> TForm1::ViewsWithUnsentEdits() {
    std::vector<TBaseFrame*> views;
    for (TBaseFrame* view : Views)
        if (view != nullptr && view->HasUnsentEdits()) views.push_back(view);
    return views;
}

void TForm1::Disconnect() {
    CommObj.Disconnect();
    // From here on nothing is written to the recovery file: what it holds stays.
    Identity = TPbxIdentity();
    PendingKept.reset();
    PendingAsk = false;
    KeptFileTaken = true;
    KeptAtLogin.reset();
    DestroyViews();
    ReleaseToggles();
    ShowFirmwareText(QString());
    SetConnected(false);
    // Nothing of this PBX stays behind for the next one.
    RAlist->CreateTables();
    UpdateCommands();
}

void TForm1::ConnectActionExecute() {
    if (OperationRunning()) {
        Notice("A PBX operation is running: wait until it has ended.");
        return;
    }
    if (State.Kind() == TConnectionState::LinkLost) {
        Reconnect();
        return;
    }
    // A programme open offline is compared with the PBX connected.
    if (IsOffline()) {
        ConnectFromOffline();
        return;
    }
    if (Connected) {
        // Unsent edits are the installer's work: keep them, drop them, or stay.
        if (!ConfirmLeaveEdits(false)) return;
        Disconnect();
        return;
    }
    if (ExecuteConnectDialog()) RunConnection(false);
    AfterConnection(true);
}

int TForm1::LogIn(TInfoProgress& progress) {
    progress.AddStep(std::string(main_texts::connectingmsg), 1);
    CopyToComm(ConnectData, CommObj);
    const int code = CommObj.Connect(ConnectData.Password, ConnectData.ChannelId);
    if (code == crConnected) {
        AppendDebugText("PBX type:", HexDump(CommObj.PbxTypeReply));
        AppendDebugText("Version:", HexDump(CommObj.VersionReply));
    }
    return code;
}

void TForm1::SayLoginFailure(TInfoProgress& progress, int code) {
    const int linkError = CommObj.Link() != nullptr ? CommObj.Link()->ErrorCode.load() : 0;
    const std::string why = ConnectFailureText(code, ConnectData, linkError, CommObj.LastError);
    progress.AddNote(why);
    Notice(QString::fromStdString(why));
}

void TForm1::NoteLogin() {
    Identity = TPbxIdentity::Of(CommObj, ConnectionPlace(ConnectData));
    // The recovery file of this PBX is read afresh: until its edits are put
    // back every write keeps them. Edits that waited for their tables are in
    // it (Reconnect wrote them before the login).
    KeptFileTaken = false;
    KeptAtLogin.reset();
    PendingKept.reset();
    PendingAsk = false;
    ShowFirmwareText(CommObj.FirmwareText.empty()
                         ? QString()
                         : QString::fromStdString(std::string(main_texts::firmwaremsg) + CommObj.FirmwareText));
}

// Panel 1 is kept as wide as its text: a long notice beside it is cut instead.
void TForm1::ShowFirmwareText(const QString& text) {
    FirmwarePanel->setText(text);
    FirmwarePanel->setMinimumWidth(text.isEmpty() ? 50 : FirmwarePanel->fontMetrics().horizontalAdvance(text) + 8);
}

bool TForm1::ExecuteConnectDialog() {
    if (!TConnectDlg::Execute(ConnectData, this, LoadStatus, LoadDetails)) return false;
    LoadStatus.clear();
    LoadDetails.clear();
    try {
        ConnectData.Save(IniFile.toStdString(), *Store);
        ConnectData.PlainPasswordRead = false;
    } catch (const std::exception& e) {
        ShowError(this, QString("The settings were not saved: %1").arg(QString::fromUtf8(e.what())));
    }
    return true;
}

void TForm1::AfterConnection(bool askKept) {
    UpdateCommands();
    if (!Connected) {
        HoldRecovery = false;
        return;
    }
    NoteProgrammeRead();
    // Edits kept from an earlier session (or from before the link was lost).
    PutBackKeptEdits(askKept);
    Toggles[vtExtensions]->setFocus();
    Toggles[vtExtensions]->setChecked(true);
    ExtensionsTglClick(Toggles[vtExtensions]);
}

// An operation's progress window, shown (with Cancel when the operation can
// stop between requests); Progress() gives it until the operation clears it.
std::unique_ptr<TInfoProgress> TForm1::ShowProgress(bool cancellable) {
    auto progress = std::make_unique<TInfoProgress>(&CommObj, this);
    ProgressWindow = progress.get();
    if (cancellable) progress->EnableCancel();
    progress->show();
    return progress;
}

void TForm1::RunConnection(bool reconnect) {
    // The recovery file stays as it is until the kept edits are put back (AfterConnection).
    HoldRecovery = true;
    TPbxOperationGuard operation(*this);
    QString error;
    auto progress = ShowProgress(true);
    try {
        const int code = LogIn(*progress);
        if (code == crConnected && reconnect) {
            // The tables are made again by the read: the views go first (their
            // edits are in the recovery file and come back after the read).
            DestroyViews();
            ReleaseToggles();
        }
        // A failed reconnect leaves the lost link as it was.
        if (code == crConnected || !reconnect) SetConnected(code == crConnected);
        progress->FinishStep(code == crConnected);
        if (code == crConnected) {
            NoteLogin();
            try {
                RAlist->ReadAllFresh(progress->Tracker());
                // A PBX of another model is left at once: its tables are not the model's.
                if (RefuseWrongModel(*progress)) Disconnect();
            } catch (const std::exception& e) {
                // A read that raised is a failed read: the PBX is left.
                progress->AddNote(e.what());
                progress->ShowCloseButton(true);
                Disconnect();
            }
        } else {
            SayLoginFailure(*progress, code);
            progress->ShowCloseButton(true);
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        if (CommObj.LoggedIn || Connected) Disconnect();
    }
    progress->WaitForClose();
    LastProgress = progress->Lines();
    ProgressWindow = nullptr;
    progress.reset();
    if (!error.isEmpty()) ShowError(this, error);
}

bool TForm1::RefuseWrongModel(TInfoProgress& progress) {
    const std::string misfit = RejectWrongModel(*RAlist, CommObj);
    if (misfit.empty()) return false;
    const std::string said = WrongModelConnectText(CommObj.PbxModel, misfit);
    progress.AddNote(said);
    progress.ShowCloseButton(true);
    Notice(QString::fromStdString(said));
    return true;
}

void TForm1::ExtensionsTglClick(QPushButton* toggle) {
    if (InToggleClick) return;
    if (OperationRunning()) {
        toggle->setChecked(!toggle->isChecked());
        Notice(TBaseFrame::BusyNotice());
        return;
    }
    InToggleClick = true;
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{InToggleClick};
    const int tag = toggle->property("tag").toInt();
    if (tag == ViewTag && !toggle->isChecked()) {
        // The shown view's own toggle released: the view closes, after asking.
        if (!View->ConfirmClose()) {
            toggle->setChecked(true);
            return;
        }
        DestroyView();
        return;
    }
    ReleaseToggles(toggle);
    if (View != nullptr && tag != ViewTag) {
        // Another view: a view with unsent edits is kept (hidden) with them;
        // one without is made again next time, from the tables as they are then.
        if (View->HasUnsentEdits()) {
            View->hide();
            View = nullptr;
            ViewTag = -1;
        } else {
            DestroyView();
        }
    }
    if (!toggle->isChecked()) return;
    if (Views[tag] == nullptr) Views[tag] = CreateView(tag);
    View = Views[tag];
    ViewTag = tag;
    View->SetPbxReachable(Connected);
    View->show();
    ViewShown();
}



bool TForm1::event(QEvent* e) {
    if (e->type() == WM_CLOSEFRAME) {
        if (OperationRunning()) {
            // Not while the view's own operation runs: ask again once it is over.
            QTimer::singleShot(100, this, [this] { QCoreApplication::postEvent(this, new QEvent(WM_CLOSEFRAME)); });
            return true;
        }
        DestroyView();
        ReleaseToggles();
        return true;
    }
    return QMainWindow::event(e);
}

void TForm1::closeEvent(QCloseEvent* e) {
    if (OperationRunning()) {
        Notice("A PBX operation is running: wait until it has ended, then close.");
        e->ignore();
        return;
    }
    if (IsOffline() ? !ConfirmLeaveProgramme(true) : !ConfirmLeaveEdits(true)) {
        e->ignore();
        return;
    }
    if (CommObj.LoggedIn) CommObj.Disconnect();
    Identity = TPbxIdentity();
    DestroyViews();
    e->accept();
}

void TForm1::SaveAsActionExecute() {
    if (!Connected || OperationRunning()) return;
    if (!CheckTablesValid(this,
                          {{Registry.FlexNumber, RAlist->TableName(Registry.FlexNumber)},
                           {Registry.ExtParameters, RAlist->TableName(Registry.ExtParameters)},
                           {Registry.SpeedDials, RAlist->TableName(Registry.SpeedDials)}},
                          "Save all"))
        return;
    QString name = QString::fromStdString(ProposedFileName(PbxDataFileNamePattern));
    if (!ExecuteSaveDialog(this, name)) return;
    try {
        if (SaveAllToWorkbook(Registry, name.toStdString())) ShowInformation(this, MessageText(kxtda_consts::donemsg));
    } catch (const std::exception& e) {
        ShowError(this, QString::fromUtf8(e.what()));
    }
}

}  // namespace pbx
