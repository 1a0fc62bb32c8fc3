#pragma once
// TBaseFrame: what every editing view shares. The flag of unsent changes, the
// question asked before a changed view closes, and the close request a view
// posts to the main window (a view never destroys itself: the window does, once
// the click handler that asked has returned).
#include <QEvent>
#include <QWidget>

#include "views/qt/view_host.h"

namespace pbx {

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

protected:
    TViewHost& Host;
};

}  // namespace pbx
