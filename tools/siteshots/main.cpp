// siteshots OUTDIR PBXSIM: the desktop program's windows when the site goes
// wrong, against pbxsim. A PBX that stops answering while the speed dials are
// read: the progress window with the failed line and its reason, the main
// window with a view marked "not read" and with an unsent edit after the link
// was lost. The PBX comes back with a record changed meanwhile: the conflict
// list of the reconnect. Edits kept at a disconnect: the offer at the next
// connection. Read again with its Cancel, and the PBX gone while the window
// waits. Each is saved as OUTDIR/NN-name.png.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/qt/main_form.h"
#include "app/qt/merge_dialog.h"
#include "link/Pipe_TcpIp.h"
#include "programme/programme_file.h"
#include "programme/programme_tables.h"
#include "settings/qt/connect_dlg.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "views/qt/Info_progress.h"
#include "shot_helpers.h"
#include "views/qt/frame_base.h"
#include "views/qt/frame_rows.h"
#include "views/qt/rows_model.h"

namespace {

using shots::OutDir;
using shots::Save;
using shots::Saved;
using shots::VisibleProgress;
using shots::ConnectDialogClicksConnect;
using shots::AnswerBox;
using shots::When;
using shots::Toggle;

using shots::StartSim;

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("pbxprog");
    if (argc != 3) {
        std::fprintf(stderr, "usage: siteshots OUTDIR PBXSIM\n");
        return 2;
    }
    OutDir = argv[1];
    const QString simProgram = argv[2];
    QDir().mkpath(OutDir);
    QTemporaryDir dir;
    const QString state = dir.filePath("pbx.state");

    // A PBX that goes silent at the speed dials.
    QProcess sim;
    const QString port = StartSim(sim, simProgram, "0", {"--state", state, "--fault", "silence@block=42010400"});
    if (port.isEmpty()) {
        std::fprintf(stderr, "siteshots: pbxsim did not start\n");
        return 1;
    }
    pbx::TForm1 form(shots::SettingsIn(dir, port));
    form.resize(800, 560);
    shots::ShortLinkTimeout(form);
    form.show();

    ConnectDialogClicksConnect();
    When([] {
        pbx::TInfoProgress* p = VisibleProgress();
        if (p == nullptr || !p->CloseButtonVisible()) return false;
        Save(p, "10-progress-read-failed-with-reason");
        p->findChild<QPushButton*>("CloseBtn")->click();
        return true;
    });
    form.ConnectActionExecute();

    // The link is lost: the views whose tables were read work, the others say "not read".
    Toggle(form, "ExtensionsTgl");
    auto* ext = dynamic_cast<pbx::TRowsFrame*>(form.CurrentView());
    if (ext != nullptr) ext->Model()->setData(ext->Model()->index(2, 2), "Mine E2", Qt::EditRole);
    Toggle(form, "SpdDialTgl");
    Save(&form, "11-view-not-read");
    Toggle(form, "ExtensionsTgl");
    Save(&form, "12-link-lost-with-unsent-edits");

    // Meanwhile the record is changed on the PBX; it answers again.
    sim.terminate();
    sim.waitForFinished(5000);
    {
        pbx::TProgrammeFile file = pbx::LoadProgrammeFile(state.toStdString());
        pbx::TOfflineProgramme prog(file, "the PBX's state");
        prog.Registry().ExtParameters->SetExtName(2, "Pbx E2");
        pbx::StoreTables(pbx::ProgrammeTables(prog.Registry(), 5), file);
        pbx::SaveProgrammeFile(file, state.toStdString());
    }
    QProcess again;
    if (StartSim(again, simProgram, port, {"--state", state}).isEmpty()) {
        std::fprintf(stderr, "siteshots: pbxsim did not start again\n");
        return 1;
    }
    When([] {
        auto* dialog = qobject_cast<pbx::TMergeDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return false;
        Save(dialog, "13-reconnect-conflict-list");
        dialog->findChild<QPushButton*>("AllMineBtn")->click();
        dialog->findChild<QPushButton*>("OkBtn")->click();
        return true;
    });
    form.ConnectActionExecute();  // Reconnect

    // Disconnect keeping the edits; the next connection offers them.
    AnswerBox(QMessageBox::Save, "14-disconnect-keep-drop-stay");
    form.ConnectActionExecute();
    ConnectDialogClicksConnect();
    AnswerBox(QMessageBox::Yes, "15-recovery-offer", "RecoveryOffer");
    form.ConnectActionExecute();
    Save(&form, "16-edits-put-back");
    AnswerBox(QMessageBox::Discard);
    form.close();
    again.terminate();
    again.waitForFinished(5000);

    // Read again offers Cancel from its start; a PBX that goes away while
    // the window waits is seen as a lost link within a second.
    {
        QTemporaryDir second;
        QProcess slow;
        const QString slowPort = StartSim(slow, simProgram, "0", {"--latency-ms", "10"});
        if (slowPort.isEmpty()) {
            std::fprintf(stderr, "siteshots: pbxsim did not start for Read again\n");
            return 1;
        }
        pbx::TForm1 idle(shots::SettingsIn(second, slowPort));
        idle.resize(800, 560);
        idle.show();
        ConnectDialogClicksConnect();
        idle.ConnectActionExecute();
        When([] {
            pbx::TInfoProgress* p = VisibleProgress();
            if (p == nullptr || !p->Lines().contains("Speed dials..")) return false;
            Save(p, "17-read-again-with-cancel");
            return true;
        });
        idle.ReadAgainActionExecute();
        slow.terminate();
        slow.waitForFinished(5000);
        QElapsedTimer clock;
        clock.start();
        while (idle.ConnectionState().Kind() != pbx::TConnectionState::LinkLost && clock.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        Save(&idle, "18-idle-link-lost");
        idle.close();
    }
    return Saved == 9 ? 0 : 1;
}
