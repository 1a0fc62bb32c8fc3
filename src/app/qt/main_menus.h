#pragma once
// The main window's menus, each with its mnemonic, and the keys of their
// commands (the platform's standard keys where there is one):
//   File  Connect/Disconnect, Save all, the view's Save (Ctrl+S) and Load
//         (Ctrl+O), Back up PBX, Compare with programme, Restore from
//         programme, Exit (Ctrl+Q)
//   Edit  Undo, Redo, Copy, Paste, Find (Ctrl+F)
//   View  the three views (Ctrl+1, Ctrl+2, Ctrl+3)
//   PBX   Send to PBX (Ctrl+Enter), Read again
//   Help  Keyboard shortcuts, About
// F10 opens the first menu, as Alt with a menu's letter opens that one.
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMainWindow;
class QMenu;

namespace pbx {

class TForm1;

class TMainMenus : public QObject {
    Q_OBJECT
public:
    // Adds the menus to the window's menu bar; `connect` and `saveAll` are the
    // window's own actions (the tool bar's connect button, "Save all").
    TMainMenus(TForm1& form, QAction* connect, QAction* saveAll);

    // The item that connects and disconnects (its text follows the state).
    QAction* ConnectItem() const { return Connect; }
    // The File menu, for the commands the window adds to it.
    QMenu* FileMenu() const { return Menus.value(0); }
    // Enables what the state allows.
    void Update(bool connected, bool viewsOpen, bool idle, bool viewShown);
    // Every command with its keys, menu by menu: "Edit > Undo\tCtrl+Z".
    QStringList ShortcutLines() const;

private:
    QAction* Add(QMenu* menu, const char* name, const QString& text, const QList<QKeySequence>& keys);

    TForm1& Form;
    QAction* Connect;
    QList<QMenu*> Menus;
    QList<QAction*> ViewCommands;   // need a view
    QList<QAction*> PbxCommands;    // need a connection and no operation running
    QList<QAction*> ViewSwitches;   // the views: open while connected or after a lost link
};

}  // namespace pbx
