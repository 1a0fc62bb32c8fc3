// offlineshots OUTDIR PBXSIM PBXCTL: the desktop program working on a
// programme file without a PBX. The file is a backup pbxctl takes of pbxsim
// (model 5), which is stopped before the window opens: the views with edits
// marked, the Send refused with what to do, the question before unsaved
// changes go. Then Connect: a PBX of another model refused, and the
// programme's own PBX with the differences listed, the checked ones sent and
// the outcome per table. Each is saved as OUTDIR/NN-name.png; the window's
// caption (no title bar under Xvfb) is printed.
#include <QAbstractItemView>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidgetItem>
#include <QTemporaryDir>
#include <cstdio>

#include "app/qt/main_form.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "programme/qt/differences_view.h"
#include "settings/qt/connect_dlg.h"
#include "shot_helpers.h"
#include "views/qt/frame_rows.h"
#include "views/qt/rows_model.h"

namespace {

using shots::Save;
using shots::Saved;
using shots::AnswerBox;
using shots::When;
using shots::ConnectDialogClicksConnect;
using shots::Toggle;

// pbxctl backup of a pbxsim (model 5), which is stopped again.
bool BackUp(const QString& sim, const QString& ctl, const QTemporaryDir& dir, const QString& file) {
    QProcess pbx;
    const QString port = shots::StartSim(pbx, sim, "0", {});
    if (port.isEmpty()) return false;
    QFile password(dir.filePath("password"));
    password.open(QIODevice::WriteOnly);
    password.write("8052\n");
    password.close();
    QProcess backup;
    backup.start(ctl, {"--lan", "127.0.0.1:" + port, "--model", "5", "--password-file", password.fileName(), "backup", file});
    const bool ok = backup.waitForFinished(60000) && backup.exitCode() == 0;
    if (!ok) std::fprintf(stderr, "%s", backup.readAllStandardError().constData());
    pbx.terminate();
    pbx.waitForFinished(5000);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("pbxprog");
    if (argc != 4) {
        std::fprintf(stderr, "usage: offlineshots OUTDIR PBXSIM PBXCTL\n");
        return 2;
    }
    shots::OutDir = argv[1];
    QDir().mkpath(shots::OutDir);
    QTemporaryDir dir;
    const QString programme = dir.filePath("customer site.pbxp");
    if (!BackUp(argv[2], argv[3], dir, programme)) {
        std::fprintf(stderr, "offlineshots: no backup of pbxsim was made\n");
        return 1;
    }

    pbx::TStartOptions options = shots::SettingsIn(dir, "1");
    options.ProgrammeFile = programme;
    pbx::TForm1 form(options);
    form.resize(800, 560);
    form.show();
    QElapsedTimer clock;
    clock.start();
    while (!form.IsOffline() && clock.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!form.IsOffline()) {
        std::fprintf(stderr, "offlineshots: the programme did not open\n");
        return 1;
    }

    // Edits in each view, marked as unsent.
    Toggle(form, "SpdDialTgl");
    auto* rows = dynamic_cast<pbx::TRowsFrame*>(form.CurrentView());
    rows->Model()->setData(rows->Model()->index(7, 1), "Office", Qt::EditRole);
    rows->Model()->setData(rows->Model()->index(7, 2), "0123456789", Qt::EditRole);
    Toggle(form, "FlexBtnsTgl");
    if (auto* keys = dynamic_cast<pbx::TFlexBtnsFrame*>(form.CurrentView()))
        keys->FunctionsGrid()->model()->setData(keys->FunctionsGrid()->model()->index(2, 5), "Office", Qt::EditRole);
    Toggle(form, "ExtensionsTgl");
    rows = dynamic_cast<pbx::TRowsFrame*>(form.CurrentView());
    rows->Model()->setData(rows->Model()->index(2, 2), "Reception", Qt::EditRole);
    rows->Model()->setData(rows->Model()->index(4, 2), "Workshop", Qt::EditRole);
    std::printf("caption: %s\n", form.windowTitle().toUtf8().constData());
    Save(&form, "30-offline-with-edits");

    // Send is refused: the status bar says what to do instead.
    rows->SendCommand();
    Save(&form, "31-offline-send-refused");

    // Closing with unsaved changes asks; the user stays.
    AnswerBox(QMessageBox::Cancel, "32-offline-unsaved-question");
    form.close();

    // Connect to a PBX of another model: refused, naming both; the programme stays open.
    QProcess other;
    const QString otherPort = shots::StartSim(other, argv[2], "0", {"--model", "6"});
    form.Settings().IPport = otherPort.toInt();
    form.Settings().PbxModelId = 6;
    ConnectDialogClicksConnect();
    AnswerBox(QMessageBox::Ok, "33-offline-connect-another-model-refused");
    form.ConnectActionExecute();
    other.terminate();
    other.waitForFinished(5000);
    Save(&form, "34-offline-after-the-refusal");

    // The programme's own PBX: the differences, the checked ones sent, the outcome.
    QProcess own;
    const QString ownPort = shots::StartSim(own, argv[2], "0", {});
    form.Settings().IPport = ownPort.toInt();
    form.Settings().PbxModelId = 5;
    ConnectDialogClicksConnect();
    When([] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box->objectName() != "LeaveProgrammeQuestion") return false;
        box->button(QMessageBox::Discard)->click();  // not kept in the file; compared all the same
        return true;
    });
    When([] {
        auto* dialog = qobject_cast<pbx::TDifferencesDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return false;
        dialog->resize(760, 420);
        // The speed dial stays as the PBX has it.
        pbx::TDifferencesView& view = *dialog->View();
        for (std::size_t g = 0; g < view.Differences().Groups().size(); ++g)
            if (view.Differences().Groups()[g] == "Speed dials")
                view.GroupItem(g)->setCheckState(pbx::TDifferencesView::colView, Qt::Unchecked);
        Save(dialog, "35-offline-connect-differences");
        view.ActionButton()->click();
        When([] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return false;
            box->button(QMessageBox::Yes)->click();
            return true;
        });
        return true;
    });
    // The outcome per table, whole, in its own box.
    AnswerBox(QMessageBox::Ok, "36-offline-connect-sent-outcome", "RestoreOutcome");
    form.ConnectActionExecute();
    Save(&form, "37-connected-after-the-send");
    std::printf("caption: %s\n", form.windowTitle().toUtf8().constData());
    form.close();
    own.terminate();
    own.waitForFinished(5000);
    return Saved == 8 ? 0 : 1;
}
