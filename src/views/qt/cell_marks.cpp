/*
 * Supplies the tints, icon and tooltip text that set a changed or doubtful cell apart in a grid.
 */
#include "views/qt/cell_marks.h"

#include <QPainter>
#include <QPixmap>

namespace pbx {

QBrush EditedCellBrush() { return QBrush(QColor(255, 241, 194)); }

QBrush WarningCellBrush() { return QBrush(QColor(255, 214, 150)); }

QIcon EditedCellMark() {
    // Built on the first call, because a QPixmap needs the running QGuiApplication; later calls
    // share the same icon.
    static const QIcon mark = [] {
        // A pencil's tip: a dark triangle, legible without its colour.
        QPixmap pixmap(12, 12);
        // A new QPixmap holds undefined pixels, so it is cleared before the triangle is painted.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 90, 0));
        const QPointF tip[] = {{1, 11}, {11, 1}, {11, 11}};
        p.drawPolygon(tip, 3);
        return QIcon(pixmap);
    }();
    return mark;
}

QString EditedCellTip(const QString& held) {
    return held.isEmpty() ? QString("Edited, not yet sent to the PBX (the PBX holds an empty cell).")
                          : QString("Edited, not yet sent to the PBX (the PBX holds \"%1\").").arg(held);
}

}  // namespace pbx
