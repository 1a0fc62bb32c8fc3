#pragma once
// What the screenshot programs share: saving a window as OUTDIR/NAME.png,
// acting once a window shows up, and finding the progress window.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>

#include <QPushButton>
#include <memory>

#include "app/qt/main_form.h"
#include "link/Pipe_TcpIp.h"
#include "settings/qt/connect_dlg.h"
#include "views/qt/Info_progress.h"

namespace shots {

inline QString OutDir;
inline int Saved = 0;

inline void Save(QWidget* w, const QString& name) {
    QApplication::processEvents();
    const QString file = QDir(OutDir).filePath(name + ".png");
    if (w->grab().save(file)) {
        ++Saved;
        std::printf("%s\n", file.toLocal8Bit().constData());
    } else {
        std::fprintf(stderr, "could not save %s\n", file.toLocal8Bit().constData());
    }
}

// Polls every 20 ms until `act` acted (returned true).
inline void When(std::function<bool()> act) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        // Stopped at once: inside a nested event loop the deletion waits.
        if (act()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

// The next "Communication setup" dialog is confirmed as it stands.
inline void ConnectDialogClicksConnect() {
    When([] {
        auto* dlg = qobject_cast<pbx::TConnectDlg*>(QApplication::activeModalWidget());
        if (dlg == nullptr) return false;
        dlg->findChild<QPushButton*>("ConnectBtn")->click();
        return true;
    });
}

// The next message box (of this object name; any box when the name is empty)
// is saved as SHOT (not when empty) and answered with BUTTON.
inline void AnswerBox(QMessageBox::StandardButton button, const QString& shot = {}, const QString& name = {}) {
    When([button, shot, name] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || (!name.isEmpty() && box->objectName() != name)) return false;
        if (!shot.isEmpty()) Save(box, shot);
        box->button(button)->click();
        return true;
    });
}

// A view's toggle set down, as a click does (nothing when it is down already).
inline void Toggle(pbx::TForm1& form, const char* name) {
    auto* toggle = form.findChild<QPushButton*>(name);
    if (!toggle->isChecked()) toggle->click();
}

inline pbx::TInfoProgress* VisibleProgress() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<pbx::TInfoProgress*>(w); p != nullptr && p->isVisible()) return p;
    return nullptr;
}

// The next progress window that ends with a failure (its Close button shown)
// is saved as SHOT and closed.
inline void SaveFailedProgressAndClose(const QString& shot) {
    When([shot] {
        pbx::TInfoProgress* p = VisibleProgress();
        if (p == nullptr || !p->CloseButtonVisible()) return false;
        Save(p, shot);
        p->findChild<QPushButton*>("CloseBtn")->click();
        return true;
    });
}

// Starts pbxsim (model 5) on 127.0.0.1:PORT ("0": a free port) with more
// arguments; the port it listens on, empty when it did not come up.
inline QString StartSim(QProcess& sim, const QString& program, const QString& port, const QStringList& more) {
    sim.start(program, QStringList{"--lan", "127.0.0.1:" + port, "--model", "5"} + more);
    if (!sim.waitForStarted(10000)) return {};
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    while (clock.elapsed() < 10000) {
        sim.waitForReadyRead(200);
        out += sim.readAllStandardOutput();
        const auto m = QRegularExpression("listening on 127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(out));
        if (m.hasMatch()) return m.captured(1);
    }
    return {};
}

// Settings in the folder for a LAN connection to the port, model 5.
inline pbx::TStartOptions SettingsIn(const QTemporaryDir& dir, const QString& port) {
    QFile ini(dir.filePath("pbxprog.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QString("[Connect]\nChannelId=0\nPbxModelId=5\nIPaddr=127.0.0.1\nIPport=%1\n").arg(port).toUtf8());
    pbx::TStartOptions options;
    options.SettingsFile = dir.filePath("pbxprog.ini");
    options.PasswordKeyFile = dir.filePath("password.key");
    return options;
}

// A silent PBX is given up after 3 s in the screenshots (the program waits 8 s).
inline void ShortLinkTimeout(pbx::TForm1& form) {
    form.Comm().LinkSource = [](pbx::TKXTDAcomm&, int channel) -> std::unique_ptr<pbx::TPipe> {
        if (channel != pbx::chLan) return nullptr;
        auto link = std::make_unique<pbx::TTCPIPpipe>();
        link->Timeout = 3000;
        return link;
    };
}

}  // namespace shots
