#include "views/qt/frame_base.h"

#include <QCoreApplication>

#include "views/qt/message_boxes.h"
#include "views/qt/view_status.h"
#include "workbook/kxtda_consts.h"

namespace pbx {

TBaseFrame::TBaseFrame(TViewHost& host, QWidget* parent) : QWidget(parent), Host(host) {}

bool TBaseFrame::ConfirmClose() {
    if (!DataChanged) return true;
    return AskYesNo(this, MessageText(kxtda_consts::datachagedmsg));
}

QString TBaseFrame::StatusLine() const { return StatusStrip ? StatusStrip->Line() : QString(); }

void TBaseFrame::Say(const QString& text) {
    if (StatusStrip) StatusStrip->SetLine(text);
}

void TBaseFrame::RequestClose() {
    if (!ConfirmClose()) return;
    QCoreApplication::postEvent(Host.Window(), new QEvent(WM_CLOSEFRAME));
}

}  // namespace pbx
