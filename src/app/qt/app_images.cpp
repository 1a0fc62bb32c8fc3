/*
 * Paints the icons with QPainter on transparent pixmaps, choosing the drawing by index. Nothing is
 * cached, so each call paints a new picture, and QPixmap needs the GUI application to exist first.
 * One helper draws both plug pictures, which differ in gap and colour.
 */
#include "app/qt/app_images.h"

#include <QPainter>
#include <QPainterPath>

namespace pbx {
namespace {

// A plug (left) and a socket (right), apart or pushed together.
void DrawPlug(QPainter& p, bool joined, const QColor& colour) {
    p.setPen(QPen(colour.darker(160), 1.5));
    p.setBrush(colour);
    // The pins end at x = 17. Joined, the socket starts there too and touches them; apart, it
    // starts at 17 + 6 = 23.
    const int gap = joined ? 0 : 6;
    // Left half with its two pins.
    p.drawRoundedRect(QRectF(3, 10, 10, 12), 2, 2);
    p.drawLine(QPointF(0, 16), QPointF(3, 16));
    p.drawRect(QRectF(13, 12, 4 - (joined ? 0 : 0), 2));
    p.drawRect(QRectF(13, 18, 4, 2));
    // Right half, moved away when apart.
    p.drawRoundedRect(QRectF(17 + gap - (joined ? 0 : 0), 9, 11, 14), 2, 2);
    p.drawLine(QPointF(28 + gap, 16), QPointF(32, 16));
}

}  // namespace

QIcon ToolImage(int index) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
        case 0: DrawPlug(p, false, QColor(200, 200, 200)); break;
        case 1: DrawPlug(p, true, QColor(90, 190, 90)); break;
        case 2:
            // This pen colours both the ring and the letter; with no brush set, the inside stays
            // transparent.
            p.setPen(QPen(QColor(120, 80, 20), 2));
            p.drawEllipse(QRectF(6, 6, 20, 20));
            p.drawText(QRectF(6, 6, 20, 20), Qt::AlignCenter, "T");
            break;
        // Takes 3 and also an index out of range, so the icon is never blank.
        default: {
            // A diskette.
            p.setPen(QPen(QColor(30, 60, 120), 1.5));
            p.setBrush(QColor(70, 110, 190));
            p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(9, 4, 14, 9));
            p.setBrush(QColor(200, 200, 200));
            p.drawRect(QRectF(8, 18, 16, 10));
            break;
        }
    }
    return QIcon(pixmap);
}

QPixmap StateImage(int index) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = index == 0 ? QColor(40, 170, 60) : QColor(200, 60, 50);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    return pixmap;
}

}  // namespace pbx
