/*
 * Edits a whole number in a spin box set up from the link's limits, step and typing switch. The
 * range is set when the control is created, before SetText puts the cell's value in.
 */
#include "editors/qt/spin_edit_link.h"

#include <QLineEdit>
#include <limits>

namespace pbx {

void TLinkSpinEdit::SetTypingEnabled(bool enabled) { lineEdit()->setReadOnly(!enabled); }

TSpinEditLink::TSpinEditLink(bool editorEnabled, int increment, int minValue, int maxValue, QObject* parent)
    : TCustomEditLink(parent), EditorEnabled_(editorEnabled), Increment_(increment), MinValue_(minValue),
      MaxValue_(maxValue) {}

QWidget* TSpinEditLink::CreateControl(QWidget* parent, const QModelIndex&) const {
    auto* spin = new TLinkSpinEdit(parent);
    spin->setFrame(false);
    // Limits 1 and 10 apply as given; 0 and 0, or 5 and 5, open the full int range.
    if (MaxValue_ > MinValue_) spin->setRange(MinValue_, MaxValue_);
    else spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    spin->setSingleStep(Increment_);
    spin->SetTypingEnabled(EditorEnabled_);
    return spin;
}

QString TSpinEditLink::GetText(QWidget* control) const { return static_cast<QSpinBox*>(control)->text(); }

void TSpinEditLink::SetText(QWidget* control, const QString& text) const {
    auto* spin = static_cast<QSpinBox*>(control);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Empty, non-numeric or int-overflowing text counts as 0, which a range of 1 to 10 then shows
    // as 1.
    spin->setValue(ok ? value : 0);  // the range clamps it
}

}  // namespace pbx
