// pbxshots OUTDIR PBXSIM: the screenshots of the desktop program. Starts the
// simulator, then shows the main window before connecting, the connection
// dialog on each tab, the progress window while it reads and after a failed
// connection, and the main window connected, saving each as OUTDIR/NN-name.png.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/qt/main_form.h"
#include "settings/qt/connect_dlg.h"
#include "views/qt/Info_progress.h"

namespace {

QString OutDir;
int Saved = 0;

void Save(QWidget* w, const QString& name) {
    QApplication::processEvents();
    const QString file = QDir(OutDir).filePath(name + ".png");
    if (w->grab().save(file)) {
        ++Saved;
        std::printf("%s\n", file.toLocal8Bit().constData());
    } else {
        std::fprintf(stderr, "pbxshots: could not save %s\n", file.toLocal8Bit().constData());
    }
}

// Polls every 20 ms until `act` acted (returned true).
void When(std::function<bool()> act) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        if (act()) timer->deleteLater();
    });
    timer->start(20);
}

pbx::TInfoProgress* VisibleProgress() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<pbx::TInfoProgress*>(w); p != nullptr && p->isVisible()) return p;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("pbxprog");
    if (argc != 3) {
        std::fprintf(stderr, "usage: pbxshots OUTDIR PBXSIM\n");
        return 2;
    }
    OutDir = argv[1];
    QDir().mkpath(OutDir);
    QProcess sim;
    sim.start(argv[2], {"--lan", "127.0.0.1:0", "--model", "5", "--latency-ms", "15"});
    if (!sim.waitForStarted(10000)) {
        std::fprintf(stderr, "pbxshots: pbxsim did not start\n");
        return 1;
    }
    QString port;
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    while (port.isEmpty() && clock.elapsed() < 10000) {
        sim.waitForReadyRead(200);
        out += sim.readAllStandardOutput();
        const auto m = QRegularExpression("listening on 127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(out));
        if (m.hasMatch()) port = m.captured(1);
    }
    if (port.isEmpty()) {
        std::fprintf(stderr, "pbxshots: pbxsim did not listen\n");
        return 1;
    }
    QTemporaryDir dir;
    {
        QFile ini(dir.filePath("pbxprog.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write(QString("[Connect]\nChannelId=0\nPbxModelId=5\nIPaddr=127.0.0.1\nIPport=%1\n").arg(port).toUtf8());
    }
    pbx::TStartOptions options;
    options.SettingsFile = dir.filePath("pbxprog.ini");
    options.PasswordKeyFile = dir.filePath("password.key");
    pbx::TForm1 form(options);
    form.show();
    QApplication::processEvents();
    Save(&form, "01-main-disconnected");

    // The dialog on each tab, then Connect on the LAN tab.
    When([] {
        auto* dlg = qobject_cast<pbx::TConnectDlg*>(QApplication::activeModalWidget());
        if (dlg == nullptr) return false;
        auto* pages = dlg->findChild<QTabWidget*>("PageControl1");
        const char* names[] = {"02-dialog-lan", "03-dialog-rs232", "04-dialog-usb"};
        for (int tab = 0; tab < 3; ++tab) {
            pages->setCurrentIndex(tab);
            Save(dlg, names[tab]);
        }
        pages->setCurrentIndex(0);
        dlg->findChild<QPushButton*>("ConnectBtn")->click();
        return true;
    });
    // The progress window in the middle of the read-all.
    When([] {
        pbx::TInfoProgress* p = VisibleProgress();
        if (p == nullptr || p->Lines().size() < 4) return false;
        Save(p, "05-progress-reading");
        return true;
    });
    form.ConnectActionExecute();
    Save(&form, "06-main-connected");

    // Disconnected again, then a connection that fails: the progress window waits for Close.
    form.ConnectActionExecute();
    Save(&form, "07-main-after-disconnect");
    sim.terminate();
    sim.waitForFinished(5000);
    When([] {
        auto* dlg = qobject_cast<pbx::TConnectDlg*>(QApplication::activeModalWidget());
        if (dlg == nullptr) return false;
        dlg->findChild<QPushButton*>("ConnectBtn")->click();
        return true;
    });
    When([] {
        pbx::TInfoProgress* p = VisibleProgress();
        if (p == nullptr || !p->CloseButtonVisible()) return false;
        Save(p, "08-progress-failed");
        p->findChild<QPushButton*>("CloseBtn")->click();
        return true;
    });
    form.ConnectActionExecute();

    // Settings with values that cannot be used: the dialog's status line.
    {
        QFile ini(dir.filePath("bad.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[Connect]\nChannelId=1\nPbxModelId=99\nIPport=70000\nSpeed=7\n");
    }
    pbx::TStartOptions bad = options;
    bad.SettingsFile = dir.filePath("bad.ini");
    pbx::TForm1 badForm(bad);
    When([] {
        auto* dlg = qobject_cast<pbx::TConnectDlg*>(QApplication::activeModalWidget());
        if (dlg == nullptr) return false;
        Save(dlg, "09-dialog-bad-settings");
        dlg->reject();
        return true;
    });
    badForm.ConnectActionExecute();
    return Saved == 9 ? 0 : 1;
}
