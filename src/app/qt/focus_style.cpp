/*
 * Wraps the platform style and adds a focus ring to push buttons and tool buttons. Both overrides
 * let the base style paint first, because the ring would otherwise be covered by the button. Other
 * controls pass through unchanged.
 */
#include "app/qt/focus_style.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace pbx {

namespace {

// Two pixels of the highlight colour just inside the control's edge.
void DrawFocusMark(const QStyleOption* option, QPainter* painter) {
    if (!(option->state & QStyle::State_HasFocus)) return;
    // The painter belongs to the caller, so its pen, brush and hints are put back afterwards.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(option->palette.color(QPalette::Highlight), 2);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Inset by 2 with a pen 2 wide, the line covers pixels 1 to 3 from the edge.
    painter->drawRoundedRect(QRectF(option->rect).adjusted(2, 2, -2, -2), 3, 3);
    painter->restore();
}

}  // namespace

void TFocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton) DrawFocusMark(option, painter);
}

void TFocusStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ToolButton) DrawFocusMark(option, painter);
}

void UseFocusStyle() { QApplication::setStyle(new TFocusStyle); }

}  // namespace pbx
