#include "app/qt/program_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace pbx {
namespace {

// Everything is drawn on a 256 by 256 grid and scaled to the size asked for.
constexpr qreal Grid = 256;

void DrawTile(QPainter& p) {
    QLinearGradient blue(0, 0, 0, Grid);
    blue.setColorAt(0, QColor(0x2f, 0x86, 0xc8));
    blue.setColorAt(1, QColor(0x17, 0x4f, 0x86));
    p.setPen(QPen(QColor(0x12, 0x3e, 0x6b), 6));
    p.setBrush(blue);
    p.drawRoundedRect(QRectF(8, 8, Grid - 16, Grid - 16), 44, 44);
}

// The handset lying on the cradle: a bar with an ear and a mouth piece.
void DrawHandset(QPainter& p) {
    QPainterPath handset;
    handset.setFillRule(Qt::WindingFill);  // the three parts overlap: one shape, no holes
    handset.addRoundedRect(QRectF(40, 44, 176, 38), 19, 19);
    handset.addRoundedRect(QRectF(40, 58, 52, 48), 16, 16);
    handset.addRoundedRect(QRectF(164, 58, 52, 48), 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(handset.simplified());
}

// The body widening towards the desk.
void DrawBody(QPainter& p) {
    QPainterPath body;
    body.moveTo(84, 104);
    body.lineTo(172, 104);
    body.lineTo(214, 210);
    body.lineTo(42, 210);
    body.closeSubpath();
    p.setPen(QPen(Qt::white, 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(body);
}

// Twelve keys, three by four.
void DrawKeypad(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x17, 0x4f, 0x86));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            p.drawRoundedRect(QRectF(93 + column * 26, 122 + row * 21, 18, 13), 3, 3);
}

}  // namespace

QImage ProgramIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / Grid, size / Grid);
    DrawTile(p);
    DrawHandset(p);
    DrawBody(p);
    if (size >= 32) DrawKeypad(p);
    return image;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : ProgramIconSizes) icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
    return icon;
}

}  // namespace pbx
