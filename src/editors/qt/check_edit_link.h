#pragma once
// TCheckEditLink: the check box editor of grid cells. The cell holds one of
// three texts (ValueFalse, ValueTrue, ValueGrayed); a text that is neither the
// false nor the true text shows grayed when grayed is allowed, else unchecked.
// Space toggles; Enter commits as in every editor.
#include "editors/editor_values.h"
#include "editors/qt/edit_link.h"

namespace pbx {

class TCheckEditLink : public TCustomEditLink {
    Q_OBJECT
public:
    explicit TCheckEditLink(QObject* parent = nullptr);

    bool AllowGrayed() const { return AllowGrayed_; }
    void SetAllowGrayed(bool allow) { AllowGrayed_ = allow; }
    QString ValueFalse() const { return QString::fromStdString(Values.False); }
    QString ValueTrue() const { return QString::fromStdString(Values.True); }
    QString ValueGrayed() const { return QString::fromStdString(Values.Grayed); }
    void SetValues(const QString& valueFalse, const QString& valueTrue, const QString& valueGrayed = {});

protected:
    QWidget* CreateControl(QWidget* parent, const QModelIndex& index) const override;
    QString GetText(QWidget* control) const override;
    void SetText(QWidget* control, const QString& text) const override;

private:
    bool AllowGrayed_ = false;
    TCheckValues Values;
};

}  // namespace pbx
