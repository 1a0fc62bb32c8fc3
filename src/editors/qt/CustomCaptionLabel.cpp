/*
 * Draws a caption strip and a plain area behind another widget and keeps both aligned with it.
 * SetFramedControl installs the label as event filter on the control, whose moves and resizes then
 * lead to PlaceAroundControl. Setters that change only looks just repaint, while those that change
 * the outline also place the label again.
 */
#include "editors/qt/CustomCaptionLabel.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace pbx {

// The client colour is taken from the palette once, here; the caption colour is read at each
// paint.
TCustomCaptionLabel::TCustomCaptionLabel(QWidget* parent) : QWidget(parent), Client(palette().color(QPalette::Base)) {
    setObjectName("CaptionLabel");
    QFont f = font();
    f.setBold(true);
    setFont(f);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The control must not be null, since its parent is read at once.
TCustomCaptionLabel::TCustomCaptionLabel(QWidget* control, const QString& caption, bool frameAroundControl)
    : TCustomCaptionLabel(control->parentWidget()) {
    CaptionText = caption;
    Margin = frameAroundControl;
    SetFramedControl(control);
}

void TCustomCaptionLabel::SetCaption(const QString& caption) {
    CaptionText = caption;
    update();
}
void TCustomCaptionLabel::SetAlignment(Qt::Alignment alignment) {
    Align = alignment;
    update();
}
void TCustomCaptionLabel::SetBorderColor(const QColor& color) {
    Border = color;
    update();
}
void TCustomCaptionLabel::SetFillColor(const QColor& color) {
    Fill = color;
    update();
}
void TCustomCaptionLabel::SetClientColor(const QColor& color) {
    Client = color;
    update();
}
void TCustomCaptionLabel::SetBorderRadius(int radius) {
    Radius = radius;
    // The radius is also the strip's height, so the geometry changes with it.
    PlaceAroundControl();
    update();
}

void TCustomCaptionLabel::SetFramedControl(QWidget* control) {
    // The old control must lose the filter before the pointer to it is replaced.
    if (Framed) Framed->removeEventFilter(this);
    Framed = control;
    if (Framed) Framed->installEventFilter(this);
    PlaceAroundControl();
}

void TCustomCaptionLabel::SetFrameAroundControl(bool frame) {
    Margin = frame;
    PlaceAroundControl();
}

void TCustomCaptionLabel::PlaceAroundControl() {
    if (!Framed) return;
    const int m = Margin && parentWidget() != nullptr ? 1 : 0;
    const QRect control = Framed->geometry();
    // A control at 10,40 sized 100 by 20, with radius 16 and margin, gives a label at 9,23 sized
    // 102 by 38.
    setGeometry(control.left() - m, control.top() - Radius - m, Framed->width() + 2 * m, Framed->height() + Radius + 2 * m);
    // Goes below its siblings, or it would cover the control.
    lower();
}

bool TCustomCaptionLabel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Framed && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) PlaceAroundControl();
    return QWidget::eventFilter(watched, event);
}

void TCustomCaptionLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The strip: a rounded rectangle twice the radius high, whose lower half the
    // client area then covers, leaving rounded top corners only.
    p.setPen(Border);
    p.setBrush(Fill);
    // The half-pixel offset centres the one-pixel border on whole pixels.
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, 2 * Radius - 1), Radius, Radius);
    p.fillRect(QRect(0, Radius, width(), height() - Radius), Client);
    p.setPen(palette().color(QPalette::WindowText));
    const QRect textRect(Radius, 1, std::max(0, width() - 2 * Radius), Radius);
    const QString shown = fontMetrics().elidedText(CaptionText, Qt::ElideRight, textRect.width());
    p.drawText(textRect, static_cast<int>(Align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

}  // namespace pbx
