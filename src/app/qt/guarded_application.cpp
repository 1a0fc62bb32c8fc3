#include "app/qt/guarded_application.h"

#include <QTimer>
#include <exception>

#include "views/qt/guarded_call.h"
#include "views/qt/message_boxes.h"

namespace pbx {

TGuardedApplication::TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        Report(QString::fromUtf8(e.what()));
    } catch (...) {
        Report("an error without a description");
    }
    return false;
}

void TGuardedApplication::Report(const QString& reason) {
    ++EscapedCount;
    // Shown from the event loop once the failed event is over, one box at a time.
    if (Reporting) return;
    Reporting = true;
    QTimer::singleShot(0, this, [this, reason] {
        ShowError(activeWindow(), GuardedErrorText("An action", reason.toStdString()));
        Reporting = false;
    });
}

}  // namespace pbx
