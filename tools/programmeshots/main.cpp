// programmeshots OUTDIR PBXSIM: the programme commands of the desktop program
// against pbxsim. A programme with names, a speed dial and keys changed is
// restored with the speed dials and one key unchecked: the differences view,
// the question, and the outcome per table with the PBX silent where the keys
// are written. Then a programme of another model is refused. Each is saved as OUTDIR/NN-name.png.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/qt/main_form.h"
#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "link/Pipe_TcpIp.h"
#include "programme/programme_file.h"
#include "programme/programme_tables.h"
#include "programme/qt/differences_view.h"
#include "settings/qt/connect_dlg.h"
#include "shot_helpers.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/qt/Info_progress.h"

namespace {

using shots::Save;
using shots::Saved;
using shots::ConnectDialogClicksConnect;
using shots::AnswerBox;
using shots::When;


// The dialog lists its folder in the background: OK is clicked again until it took the path.
void FileDialogChooses(const QString& path) {
    When([path, seen = std::make_shared<bool>(false)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return *seen;
        *seen = true;
        // Typed as a user types it: the folder's listing in the background plays no part.
        if (auto* typed = dialog->findChild<QLineEdit*>("fileNameEdit")) typed->setText(QString(path));
        static_cast<QDialog*>(dialog)->accept();  // as OK does
        return false;
    });
}

void SetKey(pbx::TTableRegistry& r, int record, int key, const std::string& function, const std::string& param,
            const std::string& label) {
    pbx::TFlexBtn_VTRitem item(key, r);
    item.LoadFromSlot(record, *r.FlexButtons);
    item.SetFunctionName(function);
    item.SetParam(0, param);
    item.SetLabel(label);
    item.SaveToSlot(record, *r.FlexButtons);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("pbxprog");
    if (argc != 3) {
        std::fprintf(stderr, "usage: programmeshots OUTDIR PBXSIM\n");
        return 2;
    }
    shots::OutDir = argv[1];
    const QString simProgram = argv[2];
    QDir().mkpath(shots::OutDir);
    QTemporaryDir dir;
    const QString state = dir.filePath("pbx.state");

    QProcess sim;
    const QString port = shots::StartSim(sim, simProgram, "0", {"--state", state, "--fault", "silencewrite@block=43080100"});
    if (port.isEmpty()) {
        std::fprintf(stderr, "programmeshots: pbxsim did not start\n");
        return 1;
    }
    pbx::TForm1 form(shots::SettingsIn(dir, port));
    form.resize(800, 560);
    shots::ShortLinkTimeout(form);
    form.show();
    ConnectDialogClicksConnect();
    form.ConnectActionExecute();

    // The programme file: the PBX's, with changes in every view.
    pbx::TProgrammeFile file = pbx::CaptureProgramme(form.Comm(), form.Tables());
    {
        pbx::TOfflineProgramme p(file, "the PBX");
        pbx::TTableRegistry& r = p.Registry();
        r.ExtParameters->SetExtName(0, "Reception");
        r.ExtParameters->SetCOS(0, 2);
        r.ExtParameters->SetExtName(1, "Kitchen");
        r.ExtParameters->SetExtName(3, "Store room");
        r.SpeedDials->SetSpeedDial(4, "0555123", "Office");
        r.SpeedDials->SetSpeedDial(5, "0555124", "Workshop");
        SetKey(r, 0, 2, "DSS", "101", "Kitchen");
        SetKey(r, 0, 3, "One touch", "0555999#", "Supplier");
        SetKey(r, 1, 1, "DSS", "100", "Reception");
        pbx::StoreTables(pbx::ProgrammeTables(r, file.Model), file);
    }
    const QString programme = dir.filePath("site-2026-12-01.pbxp");
    pbx::SaveProgrammeFile(file, programme.toStdString());
    // A programme of another model, written now: a file dialog may not see
    // files made after the folder was first listed.
    const QString other = dir.filePath("other-site.pbxp");
    file.Model = 6;
    pbx::SaveProgrammeFile(file, other.toStdString());

    // Restore with the speed dials and one key unchecked.
    FileDialogChooses(programme);
    When([] {
        auto* dialog = qobject_cast<pbx::TDifferencesDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return false;
        pbx::TDifferencesView& view = *dialog->View();
        pbx::TProgrammeDifferences& d = view.Differences();
        for (std::size_t g = 0; g < d.Groups().size(); ++g)
            if (d.Groups()[g] == "Speed dials") view.SetGroupChecked(g, false);
        for (std::size_t i = 0; i < d.Rows().size(); ++i)
            if (d.Rows()[i].Diff.Record == "extension 101 key 1") view.SetRowChecked(i, false);
        view.Tree()->setCurrentItem(view.RowItem(0));
        Save(dialog, "20-restore-differences-view");
        view.ActionButton()->click();
        return true;
    });
    When([] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box->objectName() == "RestoreOutcome") return false;
        Save(box, "21-restore-asks-once");
        box->button(QMessageBox::Yes)->click();
        return true;
    });
    AnswerBox(QMessageBox::Ok, "22-restore-outcome", "RestoreOutcome");
    form.RestoreActionExecute();
    Save(&form, "23-after-restore-views-read-back");

    // A programme of another model is refused.
    FileDialogChooses(other);
    AnswerBox(QMessageBox::Ok, "24-compare-refuses-another-model");
    form.CompareActionExecute();

    AnswerBox(QMessageBox::Discard);
    form.close();
    sim.terminate();
    sim.waitForFinished(5000);
    return Saved == 5 ? 0 : 1;
}
