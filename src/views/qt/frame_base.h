#pragma once
// TBaseFrame: what every editing view shares. The flag of unsent changes, the
// question asked before a changed view closes, and the close request a view
// posts to the main window (a view never destroys itself: the window does, once
// the click handler that asked has returned).
#include <QEvent>
#include <QWidget>

#include "views/qt/view_host.h"

namespace pbx {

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

    // The Close button: asks ConfirmClose and, on Yes, posts WM_CLOSEFRAME to
    // the main window.
    void RequestClose();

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
    // Shows a text in the view's line.
    void Say(const QString& text);

    TViewHost& Host;
    // Made by the derived view, which places it under its grid.
    TViewStatus* StatusStrip = nullptr;
};

}  // namespace pbx
