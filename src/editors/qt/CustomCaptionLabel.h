#pragma once
// TCustomCaptionLabel: a captioned frame drawn around another control: a strip
// with rounded top corners holding the caption, and the area below it, which
// the framed control fills. The label places itself whenever the control moves
// or changes size.
#include <QColor>
#include <QPointer>
#include <QWidget>

namespace pbx {

class TCustomCaptionLabel : public QWidget {
    Q_OBJECT
public:
    explicit TCustomCaptionLabel(QWidget* parent = nullptr);
    // Put on the control's parent, framing it.
    TCustomCaptionLabel(QWidget* control, const QString& caption, bool frameAroundControl = true);

    QString Caption() const { return CaptionText; }
    void SetCaption(const QString& caption);
    void SetAlignment(Qt::Alignment alignment);
    void SetBorderColor(const QColor& color);
    void SetFillColor(const QColor& color);
    void SetClientColor(const QColor& color);
    void SetBorderRadius(int radius);
    int BorderRadius() const { return Radius; }
    void SetFramedControl(QWidget* control);
    QWidget* FramedControl() const { return Framed; }
    void SetFrameAroundControl(bool frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceAroundControl();

    QString CaptionText;
    Qt::Alignment Align = Qt::AlignHCenter;
    QColor Border{49, 105, 198};
    QColor Fill{198, 211, 239};
    QColor Client;
    int Radius = 16;
    QPointer<QWidget> Framed;
    bool Margin = true;
};

}  // namespace pbx
