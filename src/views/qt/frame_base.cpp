#include "views/qt/frame_base.h"

#include <QCoreApplication>

#include "views/qt/message_boxes.h"
#include "workbook/kxtda_consts.h"

namespace pbx {

TBaseFrame::TBaseFrame(TViewHost& host, QWidget* parent) : QWidget(parent), Host(host) {}

bool TBaseFrame::ConfirmClose() {
    if (!DataChanged) return true;
    return AskYesNo(this, MessageText(kxtda_consts::datachagedmsg));
}

void TBaseFrame::RequestClose() {
    if (!ConfirmClose()) return;
    QCoreApplication::postEvent(Host.Window(), new QEvent(WM_CLOSEFRAME));
}

}  // namespace pbx
