/*
 * Edits a cell through a check box by translating between cell text, TCheckState and Qt's check
 * state. SetText runs the chain from text to box and GetText runs it back, both using Values, so
 * the texts should not change while a box is open.
 */
#include "editors/qt/check_edit_link.h"

#include <QCheckBox>

namespace pbx {

namespace {

Qt::CheckState ToQt(TCheckState state) {
    switch (state) {
        case TCheckState::Checked: return Qt::Checked;
        case TCheckState::Grayed: return Qt::PartiallyChecked;
        // Unchecked shares the return below the switch, as would a value outside the enum.
        case TCheckState::Unchecked: break;
    }
    return Qt::Unchecked;
}

TCheckState FromQt(Qt::CheckState state) {
    switch (state) {
        case Qt::Checked: return TCheckState::Checked;
        case Qt::PartiallyChecked: return TCheckState::Grayed;
        case Qt::Unchecked: break;
    }
    return TCheckState::Unchecked;
}

}  // namespace

TCheckEditLink::TCheckEditLink(QObject* parent) : TCustomEditLink(parent) {}

void TCheckEditLink::SetValues(const QString& valueFalse, const QString& valueTrue, const QString& valueGrayed) {
    Values = {valueFalse.toStdString(), valueTrue.toStdString(), valueGrayed.toStdString()};
}

QWidget* TCheckEditLink::CreateControl(QWidget* parent, const QModelIndex&) const {
    auto* box = new QCheckBox(parent);
    // Decides whether the user can reach the grayed state; a later SetAllowGrayed does not alter
    // this box.
    box->setTristate(AllowGrayed_);
    return box;
}

QString TCheckEditLink::GetText(QWidget* control) const {
    return QString::fromStdString(TextOfCheckState(FromQt(static_cast<QCheckBox*>(control)->checkState()), Values));
}

void TCheckEditLink::SetText(QWidget* control, const QString& text) const {
    static_cast<QCheckBox*>(control)->setCheckState(ToQt(CheckStateOfText(text.toStdString(), Values, AllowGrayed_)));
}

}  // namespace pbx
