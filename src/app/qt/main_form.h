#pragma once
// TForm1: the main window, which is the application. It owns the connection
// settings, the communication object and the read-all list with every table,
// connects to and disconnects from the PBX, and shows one editing view at a
// time, chosen by the three toggles on its left.
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/Read_all.h"
#include "protocol/CommKXTDA.h"
#include "protocol/wait_hook.h"
#include "settings/connect_data.h"
#include "settings/window_layout.h"
#include "tables/table_registry.h"
#include "views/qt/view_host.h"

class QAction;
class QLabel;
class QPushButton;
class QToolButton;

namespace pbx {

class TBaseFrame;
class TInfoProgress;
class TMainMenus;
class TPasswordStore;
class TStatePanel;

struct TStartOptions {
    QString SettingsFile;     // empty: beside the program, else the user's configuration folder
    QString PasswordKeyFile;  // empty: in the user's configuration folder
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
    bool OperationRunning() const { return OperationDepth > 0; }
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
    void SaveAsActionExecute();
    void ExtensionsTglClick(QPushButton* toggle);
    // The view of a toggle's tag, as a click on the toggle shows it (View menu).
    void ShowViewOfTag(int tag);
    // Reads every table from the PBX again (the shown view is closed first,
    // asking about unsent changes) and shows the view again.
    void ReadAgainActionExecute();
    void AboutMIClick();
    void ShortcutsMIClick();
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
    void UpdateCommands();
    void ReleaseToggles(QPushButton* except = nullptr);
    void DestroyView();
    void Disconnect();
    void RunConnection();
    void Notice(const QString& text);
    // Caption, unsent counts and window layout (main_form_feedback.cpp).
    void UpdateCaption();
    void UpdateUnsent();
    void ApplyWindowLayout();
    void SaveWindowLayout();
    void ViewShown();

    TStartOptions Options;
    QString IniFile;
    std::unique_ptr<TPasswordStore> Store;
    TConnectData ConnectData;
    QString LoadStatus, LoadDetails;  // what loading the settings replaced, for the dialog
    TKXTDAcomm CommObj;
    TTableRegistry Registry;
    std::unique_ptr<TRAlist> RAlist;

    bool Connected = true;
    int OperationDepth = 0;
    bool InToggleClick = false;
    TInfoProgress* ProgressWindow = nullptr;
    QStringList LastProgress;
    TBaseFrame* View = nullptr;
    int ViewTag = -1;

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
};

}  // namespace pbx
