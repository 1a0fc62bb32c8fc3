#pragma once
// What a view needs from the window that shows it: the communication object,
// the tables, and a way to say that a PBX operation runs. While one runs, the
// host keeps every command that could free the link or the view unavailable
// (the core pumps window events while it waits, so a click handled there would
// otherwise pull the link out from under the waiting transfer).
#include <QString>
#include <QWidget>

namespace pbx {

class TKXTDAcomm;
struct TTableRegistry;
struct TUsePlace;

class TViewHost {
public:
    virtual ~TViewHost() = default;
    virtual TKXTDAcomm& Comm() = 0;
    virtual TTableRegistry& Tables() = 0;
    // The main window: parent of message boxes and progress windows, and the
    // receiver of a view's close request.
    virtual QWidget* Window() = 0;
    // Nested calls count; the commands come back after the last End.
    virtual void BeginPbxOperation() = 0;
    virtual void EndPbxOperation() = 0;
    // Whether a PBX operation runs (between the first Begin and the last End).
    virtual bool OperationRunning() const = 0;
    // What a view says when a command that needs the PBX is refused without
    // one; empty: the view's own words (reconnect first).
    virtual QString WithoutPbxNotice() const { return {}; }
    // Whether the views edit a programme file without a PBX: their edits
    // are then unsaved, never unsent.
    virtual bool EditsProgrammeFile() const { return false; }
    // A short notice in the status bar: why a command was refused.
    virtual void Notice(const QString& text) { (void)text; }
    // A view's unsent edits changed (an edit, an undo, a send): the host
    // keeps them safe (the recovery file).
    virtual void EditsChanged() {}
    // Shows a place another view holds (a key, a speed dial), switching the
    // view as the user would; hosts with one view do nothing.
    virtual void GoTo(const TUsePlace&) {}
};

// Marks a PBX operation for as long as it lives (also when an error is raised).
class TPbxOperationGuard {
public:
    explicit TPbxOperationGuard(TViewHost& host) : Host(host) { Host.BeginPbxOperation(); }
    ~TPbxOperationGuard() { Host.EndPbxOperation(); }
    TPbxOperationGuard(const TPbxOperationGuard&) = delete;
    TPbxOperationGuard& operator=(const TPbxOperationGuard&) = delete;

private:
    TViewHost& Host;
};

}  // namespace pbx
