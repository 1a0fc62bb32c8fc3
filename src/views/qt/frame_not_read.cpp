/*
 * Stands in for a view whose tables were not read: it shows the view's name and the reasons, and
 * its button runs the callback given by the creator.
 */
#include "views/qt/frame_not_read.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/qt/guarded_call.h"
#include "views/qt/message_boxes.h"

namespace pbx {

TNotReadFrame::TNotReadFrame(TViewHost& host, const QString& view, const QString& lines,
                             std::function<void()> readAgain)
    : TBaseFrame(host), View(view), ReadAgain(std::move(readAgain)) {
    setObjectName("NotReadFrame");
    // The bold markup makes the label show rich text, so a name containing an ampersand or angle
    // bracket is escaped to appear as written.
    auto* title = new QLabel(QString("<b>%1: not read</b>").arg(view.toHtmlEscaped()), this);
    title->setObjectName("NotReadTitle");
    Reason = new QLabel(QString("Nothing of it is shown: the PBX's data it needs was not read.\n\n%1")
                            .arg(MessageText(lines.toStdString())),
                        this);
    Reason->setObjectName("NotReadReason");
    Reason->setWordWrap(true);
    Reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ReadAgainBtn = new QPushButton("Read again", this);
    ReadAgainBtn->setObjectName("ReadAgainBtn");
    ReadAgainBtn->setToolTip("Read the tables that were not read from the PBX");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(title);
    layout->addWidget(Reason);
    layout->addWidget(ReadAgainBtn, 0, Qt::AlignLeft);
    layout->addStretch(1);
    connect(ReadAgainBtn, &QPushButton::clicked, this, &TNotReadFrame::ReadAgainClick);
    // The button goes in both lists: the first gets it disabled and its clicks explained, the
    // second adds the need for a reachable PBX.
    SetBusyCommands({ReadAgainBtn});
    SetPbxCommands({ReadAgainBtn});
}

QString TNotReadFrame::Text() const { return Reason->text(); }

void TNotReadFrame::ReadAgainClick() {
    // The busy check runs first, so at most one of the two notices appears.
    if (RefusedWhileBusy() || RefusedWithoutPbx()) return;
    // Calling an empty std::function throws, so a view made without a callback does nothing here.
    if (ReadAgain) Guarded(Host.Window(), "Reading again", ReadAgain);
}

}  // namespace pbx
