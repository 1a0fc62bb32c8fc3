#pragma once
// TSpinEditLink: the whole-number editor with up and down buttons (settings
// rows of the spin kind). Up and Down step the value; typing can be switched
// off (EditorEnabled), leaving only the buttons and keys.
#include <QSpinBox>

#include "editors/qt/edit_link.h"

namespace pbx {

// The spin control the link creates.
class TLinkSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TLinkSpinEdit(QWidget* parent = nullptr) : QSpinBox(parent) {}
    // Off: the value changes only by the buttons and the Up and Down keys.
    void SetTypingEnabled(bool enabled);
};

class TSpinEditLink : public TCustomEditLink {
    Q_OBJECT
public:
    // A maximum not above the minimum means no limits (the defaults 0 and 0).
    TSpinEditLink(bool editorEnabled = true, int increment = 1, int minValue = 0, int maxValue = 0,
                  QObject* parent = nullptr);

    bool EditorEnabled() const { return EditorEnabled_; }
    int Increment() const { return Increment_; }
    int MinValue() const { return MinValue_; }
    int MaxValue() const { return MaxValue_; }

protected:
    QWidget* CreateControl(QWidget* parent, const QModelIndex& index) const override;
    QString GetText(QWidget* control) const override;
    void SetText(QWidget* control, const QString& text) const override;

private:
    bool EditorEnabled_;
    int Increment_;
    int MinValue_;
    int MaxValue_;
};

}  // namespace pbx
