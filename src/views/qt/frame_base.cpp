/*
 * Keeps a view's commands in step with the PBX and words the refusals. Two flags, one for a
 * running operation and one for a reachable PBX, decide which registered widgets are enabled, and
 * setting either one recomputes them all. An event filter on those widgets and on the watched
 * grids turns a press or keystroke that has no effect into a notice from the host. Closing checks
 * for unsent edits, then posts an event to the main window.
 */
#include "views/qt/frame_base.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <algorithm>

#include "views/qt/message_boxes.h"
#include "views/qt/view_status.h"
#include "workbook/kxtda_consts.h"

namespace pbx {

TBaseFrame::TBaseFrame(TViewHost& host, QWidget* parent) : QWidget(parent), Host(host) {}

bool TBaseFrame::ConfirmClose() {
    if (!HasUnsentEdits()) return true;
    // Offline nothing is uploaded: closing drops what the programme file does not hold.
    if (Host.EditsProgrammeFile())
        return AskYesNo(this, MessageText("Data were changed.\rClose and drop the changes not saved to the programme file?"));
    return AskYesNo(this, MessageText(kxtda_consts::datachagedmsg));
}

QString TBaseFrame::StatusLine() const { return StatusStrip ? StatusStrip->Line() : QString(); }

void TBaseFrame::Say(const QString& text) {
    if (StatusStrip) StatusStrip->SetLine(text);
}

void TBaseFrame::RequestClose() {
    if (RefusedWhileBusy()) return;
    if (!ConfirmClose()) return;
    // The event queue takes ownership of the event and deletes it, so it must be allocated on the
    // heap.
    QCoreApplication::postEvent(Host.Window(), new QEvent(WM_CLOSEFRAME));
}

}  // namespace pbx

namespace pbx {

QString TBaseFrame::BusyNotice() {
    return QStringLiteral("Not while the PBX is being read or written: wait until it ends, or press Cancel in the "
                          "progress window.");
}

void TBaseFrame::SetOperationRunning(bool running) {
    Busy = running;
    EnableCommands();
}

void TBaseFrame::SetPbxReachable(bool reachable) {
    Reachable = reachable;
    EnableCommands();
}

void TBaseFrame::SetPbxCommands(std::initializer_list<QWidget*> commands) {
    PbxCommands.insert(PbxCommands.end(), commands.begin(), commands.end());
}

void TBaseFrame::EnableCommands() {
    for (QWidget* command : BusyCommands) {
        // Only widgets given to SetBusyCommands are visited, so a command that needs the PBX must
        // be in both lists. With no operation running and the PBX unreachable, such a command is
        // disabled while the others stay enabled.
        const bool needsPbx = std::find(PbxCommands.begin(), PbxCommands.end(), command) != PbxCommands.end();
        command->setEnabled(!Busy && (Reachable || !needsPbx));
    }
}

bool TBaseFrame::RefusedWithoutPbx() {
    if (Reachable) return false;
    const QString hostText = Host.WithoutPbxNotice();
    Host.Notice(hostText.isEmpty() ? NoPbxNotice() : hostText);
    return true;
}

QString TBaseFrame::NoPbxNotice() {
    return QStringLiteral("Not connected to the PBX: Reconnect first; your edits are kept.");
}

void TBaseFrame::SetBusyCommands(std::initializer_list<QWidget*> commands) {
    for (QWidget* command : commands) {
        BusyCommands.push_back(command);
        // The lists hold plain pointers and own nothing: a registered widget must live as long as
        // the view may still update its commands.
        command->installEventFilter(this);
    }
}

void TBaseFrame::WatchGridWhileBusy(QAbstractItemView* grid) {
    grid->installEventFilter(this);
    // An item view gets key presses itself but mouse events through its viewport, so both are
    // watched.
    grid->viewport()->installEventFilter(this);
    BusyGrids.push_back(grid);
    BusyGrids.push_back(grid->viewport());
}

bool TBaseFrame::eventFilter(QObject* watched, QEvent* event) {
    if (Busy && std::find(BusyGrids.begin(), BusyGrids.end(), watched) != BusyGrids.end()) {
        const auto* key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
        // Only keys that would start an edit count: F2 or a printable character. Arrow keys carry
        // no text and bring no notice.
        const bool typing = key != nullptr && (key->key() == Qt::Key_F2 || (!key->text().isEmpty() && key->text()[0].isPrint()));
        if (typing || event->type() == QEvent::MouseButtonDblClick) Host.Notice(BusyNotice());
        // The event is passed on rather than swallowed, so scrolling and selecting still work in a
        // busy grid.
        return QWidget::eventFilter(watched, event);
    }
    // A disabled widget gets no click: its filter still sees the press.
    if (event->type() == QEvent::MouseButtonPress && Busy) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && !widget->isEnabled()) Host.Notice(BusyNotice());
    } else if (event->type() == QEvent::MouseButtonPress && !Reachable) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const QString hostText = Host.WithoutPbxNotice();
        if (widget != nullptr && !widget->isEnabled()) Host.Notice(hostText.isEmpty() ? NoPbxNotice() : hostText);
    }
    return QWidget::eventFilter(watched, event);
}

bool TBaseFrame::RefusedWhileBusy() {
    if (!Busy && !Host.OperationRunning()) return false;
    Host.Notice(BusyNotice());
    return true;
}

void CommitOpenEditor(QAbstractItemView* grid) {
    // A cell editor is a child of the grid's viewport and has the focus while open.
    if (grid == nullptr) return;
    // Climbs from the focused widget to the direct child of the viewport, as an editor may give
    // the focus to a widget inside it. Ending at null means the focus is outside this grid, and
    // nothing is committed.
    QWidget* editor = QApplication::focusWidget();
    while (editor != nullptr && editor->parentWidget() != grid->viewport()) editor = editor->parentWidget();
    if (editor == nullptr) return;
    QAbstractItemDelegate* delegate = grid->itemDelegateForIndex(grid->currentIndex());
    if (delegate == nullptr) return;
    // The commit must come first: closing lets the view release the editor, and the typed text
    // would go with it.
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

}  // namespace pbx
