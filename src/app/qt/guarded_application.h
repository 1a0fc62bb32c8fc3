#pragma once
// The desktop program's application object. Every handler of ours catches the
// core's errors itself (views/qt/guarded_call.h); this is the last line behind
// them: an exception that still reaches the event loop ends the event that
// raised it, is reported in an error box once the loop is back, and the
// program keeps running instead of ending in std::terminate.
#include <QApplication>
#include <QString>

namespace pbx {

class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // How many exceptions reached the event loop (for the diagnostic report).
    int Escaped() const { return EscapedCount; }

private:
    void Report(const QString& reason);
    int EscapedCount = 0;
    bool Reporting = false;
};

}  // namespace pbx
