#pragma once
// Drives the desktop program as a user would: answers modal dialogs and
// message boxes when they appear, presses the progress window's Close button,
// waits while the event loop runs, and sets up a main window on settings of
// its own in a temporary folder.
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/main_form.h"
#include "support/workbook_peers.h"

class QTreeWidget;

namespace pbx {
class TConnectDlg;
class TDifferencesDialog;
class TInfoProgress;
}  // namespace pbx

namespace pbx::test {

// Polls every 10 ms until `act` returns true (it acted) or the time runs out;
// a test that expected the act then sees what did not happen.
void WhenReady(std::function<bool()> act, int timeoutMs = 30000);
// Runs the event loop until the condition holds; false on time-out.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 30000);
// The next differences dialog: `act` runs on it (and closes it).
void WhenDifferences(std::function<void(TDifferencesDialog&)> act);

// The next "Communication setup" dialog: `edit` runs on it, then Connect (or Cancel) is clicked.
void WhenConnectDialog(std::function<void(TConnectDlg&)> edit, bool connect = true);
// The next message box: its text is kept, the button clicked.
void WhenMessageBox(QMessageBox::StandardButton answer, QString* text = nullptr);
// A progress window that shows its Close button: its lines are kept, Close is clicked.
void WhenProgressFails(QStringList* lines, int* heightBefore = nullptr, int* heightAfter = nullptr);
// The next file dialog of that object name: the path typed, OK clicked.
void WhenFileDialog(const char* name, const std::string& path);
// Once `when` holds for a progress window that is shown, `act` runs on it
// once (to make the PBX silent, stop it, or press Cancel at that step).
void WhenProgress(std::function<bool(TInfoProgress&)> when, std::function<void(TInfoProgress&)> act);
// Clicks Cancel of the progress window once `when` holds for it.
void CancelWhen(std::function<bool(TInfoProgress&)> when);
// Opens the editor of a property grid's value cell, as a double-click does;
// the editor control, null when none opened.
QWidget* EditCell(QTreeWidget* grid, int row);

// Makes an unsent edit in a view as a user typing would: the first row's
// "Name" cell gets one more letter. False when the view has no such cell.
bool EditFirstName(QWidget* view);

// Counts the modal widgets that appear (none is expected).
class TModalWatch {
public:
    TModalWatch();
    ~TModalWatch();
    int Seen() const { return *Count; }

private:
    std::shared_ptr<int> Count;
    std::shared_ptr<bool> Alive;
};

// A main window on settings in a temporary folder ("pbxprog.ini", the key
// file beside it); "debug.txt" goes to that folder too.
class TFormSetup {
public:
    // Lines of section "Connect" written before the window starts (none: no file).
    explicit TFormSetup(const std::vector<std::string>& connectLines = {}, bool create = true);
    ~TFormSetup();
    void Create();
    // Closes the program: the window is destroyed (and saves what it keeps).
    void Destroy() { Window.reset(); }
    TForm1& Form() { return *Window; }
    std::string IniFile() const { return Dir.File("pbxprog.ini"); }
    std::string KeyFile() const { return Dir.File("password.key"); }
    std::string DebugFile() const { return Dir.File("debug.txt"); }
    const TempFolder& Folder() const { return Dir; }

    // Connect with the settings as they are; `failing`: the progress window
    // waits for Close, which is pressed after its lines were kept.
    QStringList Connect(bool failing = false);

private:
    TempFolder Dir;
    std::string DebugArg;
    std::unique_ptr<TForm1> Window;
};

// Settings lines of a LAN connection to a simulator on this port.
std::vector<std::string> LanSettings(int port, int model);

// The seven lines of a read-all that succeeded, after "Connect. Ok".
QStringList ReadAllOkLines();

// The LAN links the window opens from now on wait this long for a reply
// (the program's 8000 ms would make each silent step of a test that long).
void ShortLinkTimeout(TForm1& form, int milliseconds);
// The connection state the status bar shows ("disconnected (link lost: ...)").
std::string StateText(TForm1& form);
// The status bar's notice.
QString NoticeText(TForm1& form);

}  // namespace pbx::test
