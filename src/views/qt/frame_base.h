#pragma once
// TBaseFrame: what every editing view shares. The flag of unsent changes, the
// question asked before a changed view closes, and the close request a view
// posts to the main window (a view never destroys itself: the window does, once
// the click handler that asked has returned).
#include <QEvent>
#include <QWidget>
#include <initializer_list>
#include <vector>

#include "views/qt/view_host.h"

class QAbstractItemView;

namespace pbx {

struct TUnsentEdits;
struct TWindowLayout;
class TViewStatus;

// The close request a view posts to the main window (WM_USER + 127).
inline constexpr QEvent::Type WM_CLOSEFRAME = static_cast<QEvent::Type>(QEvent::User + 127);

class TBaseFrame : public QWidget {
    Q_OBJECT
public:
    explicit TBaseFrame(TViewHost& host, QWidget* parent = nullptr);

    // True once the user changed the view's data and it has not yet been sent
    // successfully to the PBX.
    bool DataChanged = false;

    // The one close check of every way a view closes (its Close button, another
    // view chosen, disconnecting, closing the program). True when the view may
    // close: at once when nothing is unsent, else when the user answers Yes to
    // "Data were changed. Close without uploading to the PBX?". Views refine it
    // (the keys view first saves its rows into the tables).
    virtual bool ConfirmClose();
    // Whether the view holds edits the PBX has not acknowledged (the keys
    // view first stores its rows into the tables).
    virtual bool HasUnsentEdits() { return DataChanged; }
    // The unsent edits the view holds outside the tables' working copies
    // (the extensions and speed-dial views keep theirs as rows), added to
    // `edits` as the edits of their table.
    virtual void AddRowEdits(TUnsentEdits& edits, int model) { (void)edits, (void)model; }
    // Made over tables into which a merge put unsent edits (their working
    // copies): the view takes them as its own unsent edits.
    virtual void TakeTableEdits() {}

    // The Close button: asks ConfirmClose and, on Yes, posts WM_CLOSEFRAME to
    // the main window. Refused while a PBX operation runs.
    void RequestClose();

    // While a PBX operation runs (a read, a send) the view is read-only: its
    // cells take no edit and its Send, Save, Load, Close, copy, undo and redo
    // are unavailable; finding and scrolling keep working. An editor open when
    // the operation begins is committed first. The host calls this.
    virtual void SetOperationRunning(bool running);
    bool OperationRunning() const { return Busy; }

    // Without the PBX (the link was lost) the commands that need it (Send)
    // are unavailable; the view keeps its edits. The host calls this.
    void SetPbxReachable(bool reachable);
    bool PbxReachable() const { return Reachable; }

    // The notice of a command refused while an operation runs.
    static QString BusyNotice();
    static QString NoPbxNotice();

    // The view's name, as its toggle and its lines say it ("Extensions").
    virtual QString ViewName() const { return objectName(); }
    // Unsent changes (records, keys), for the status bar and the view's toggle.
    virtual int UnsentCount() const { return 0; }

    // The commands the main window's menus send to the view shown. A command
    // that does nothing says why in the view's own line.
    virtual void UndoCommand() { Say("Nothing to undo."); }
    virtual void RedoCommand() { Say("Nothing to redo."); }
    virtual void CopyCommand() { Say("Nothing to copy here."); }
    virtual void PasteCommand() { Say("Nothing here takes a paste."); }
    virtual void FindCommand() { Say("This view has no find box."); }
    virtual void SendCommand() { Say("This view sends nothing."); }
    virtual void SaveCommand() { Say("This view saves no workbook."); }
    virtual void LoadCommand() { Say("This view loads no workbook."); }

    // The view's own line (under its grid); empty when it has none.
    QString StatusLine() const;
    TViewStatus* Status() const { return StatusStrip; }

    // Column widths and splitter positions, by the name they are kept under.
    virtual void SaveLayout(TWindowLayout&) const {}
    virtual void RestoreLayout(const TWindowLayout&) {}

signals:
    // The unsent count may have changed.
    void UnsentChanged();

protected:
    // For the handlers of commands: when an operation runs, says why in the
    // status bar and answers true (refused).
    bool RefusedWhileBusy();
    // The commands a view makes unavailable while an operation runs: they are
    // disabled then, and a click on one says why in the status bar.
    void SetBusyCommands(std::initializer_list<QWidget*> commands);
    // A grid whose typing (and double-click) while an operation runs says why nothing is edited.
    void WatchGridWhileBusy(QAbstractItemView* grid);
    // Of those, the ones that need the PBX.
    void SetPbxCommands(std::initializer_list<QWidget*> commands);
    // For the handler of a command that needs the PBX: refused, with a notice, without it.
    bool RefusedWithoutPbx();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Shows a text in the view's line.
    void Say(const QString& text);

    TViewHost& Host;
    // Made by the derived view, which places it under its grid.
    TViewStatus* StatusStrip = nullptr;

private:
    void EnableCommands();
    bool Busy = false;
    bool Reachable = true;
    std::vector<QWidget*> BusyCommands, PbxCommands;
    std::vector<QObject*> BusyGrids;
};

// Commits the cell editor open in the grid, if any, as leaving the cell would.
void CommitOpenEditor(QAbstractItemView* grid);

}  // namespace pbx
