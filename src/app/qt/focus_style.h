#pragma once
// The program's style: the platform's own, with a focus mark a keyboard user
// can see on every button (the default draws none, or one too faint to find).
#include <QProxyStyle>

namespace pbx {

class TFocusStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

// Puts the style on the application (once its QApplication exists).
void UseFocusStyle();

}  // namespace pbx
