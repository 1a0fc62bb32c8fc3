// A status-bar label that gives way to its neighbours: a long notice is cut
// with "…" at the panel's width instead of pushing the other panels aside,
// and the whole text is in its tooltip. text() keeps the whole text.
#pragma once

#include <QLabel>
#include <QPainter>

namespace pbx {

class TElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        setToolTip(shown == text() ? QString() : text());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
};

}  // namespace pbx
