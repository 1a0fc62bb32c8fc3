// pbxshots OUTDIR PBXSIM: the screenshots of the desktop program. Starts the
// simulator, then shows the main window before connecting, the connection
// dialog on each tab, the progress window while it reads and after a failed
// connection, the main window connected, and a connection to a PBX of another
// model than the one named, saving each as OUTDIR/NN-name.png.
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
#include "shot_helpers.h"

namespace {

using shots::OutDir;
using shots::Save;
using shots::Saved;
using shots::VisibleProgress;
using shots::When;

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
    const QString port = shots::StartSim(sim, argv[2], "0", {"--latency-ms", "15"});
    if (port.isEmpty()) {
        std::fprintf(stderr, "pbxshots: pbxsim did not start\n");
        return 1;
    }
    QTemporaryDir dir;
    const pbx::TStartOptions options = shots::SettingsIn(dir, port);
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
    shots::ConnectDialogClicksConnect();
    shots::SaveFailedProgressAndClose("08-progress-failed");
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

    // A PBX of model 5 named model 2 (they code the password alike): the read
    // finds the tables are another model's and the window holds none of them.
    QProcess other;
    const QString otherPort = shots::StartSim(other, argv[2], "0", {});
    {
        QFile ini(dir.filePath("wrong.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write(QString("[Connect]\nChannelId=0\nPbxModelId=2\nIPaddr=127.0.0.1\nIPport=%1\n").arg(otherPort).toUtf8());
    }
    pbx::TStartOptions wrong = options;
    wrong.SettingsFile = dir.filePath("wrong.ini");
    pbx::TForm1 wrongForm(wrong);
    wrongForm.show();
    shots::ConnectDialogClicksConnect();
    shots::SaveFailedProgressAndClose("10-progress-wrong-model");
    wrongForm.ConnectActionExecute();
    Save(&wrongForm, "11-main-wrong-model");
    other.terminate();
    other.waitForFinished(5000);
    return Saved == 11 ? 0 : 1;
}
