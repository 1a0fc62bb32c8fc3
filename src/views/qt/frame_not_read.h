#pragma once
// TNotReadFrame: what a toggle shows in place of a view when a table the view
// needs was not read: which tables, why, and "Read again" (which needs the
// PBX). The other views keep working.
#include <QString>
#include <functional>

#include "views/qt/frame_base.h"

class QLabel;
class QPushButton;

namespace pbx {

class TNotReadFrame : public TBaseFrame {
    Q_OBJECT
public:
    // `lines`: the tables and their reasons ("\r" between lines).
    TNotReadFrame(TViewHost& host, const QString& view, const QString& lines, std::function<void()> readAgain);
    QString Text() const;
    void ReadAgainClick();
    QString ViewName() const override { return View; }

private:
    QString View;
    QLabel* Reason;
    QPushButton* ReadAgainBtn;
    std::function<void()> ReadAgain;
};

}  // namespace pbx
