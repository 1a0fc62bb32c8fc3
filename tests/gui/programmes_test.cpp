// File > Back up PBX..., Compare with programme... and Restore from
// programme... in the main window against pbxsim over TCP, each checked
// against pbxctl on the same PBX: the backup is pbxctl's backup block for
// block, the compare list is pbxctl diff's lines, a restore with a view
// unchecked leaves that table as it was, and with the PBX failing during
// the restore the outcome shown per table is what the PBX holds afterwards.
#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/qt/main_form.h"
#include "programme/programme_diff.h"
#include "programme/programme_file.h"
#include "programme/programme_tables.h"
#include "programme/qt/differences_view.h"
#include "simulator/PbxProgramme.h"
#include "support/engine_link.h"
#include "support/file_text.h"
#include "support/gui_driver.h"
#include "support/pbxctl_against_sim.h"
#include "support/programme_edits.h"
#include "support/read_tables.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"

namespace pbx {
namespace {

const char* const kPassword = "8052";  // the program's default password
constexpr int kModel = 5;

// The next programme file dialog of that name: the path chosen, OK clicked.
void WhenFileDialog(const char* name, const std::string& path) {
    test::WhenReady([name, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->objectName() != name) return false;
        dialog->selectFile(QString::fromStdString(path));
        static_cast<QDialog*>(dialog)->accept();  // as OK does
        return true;
    });
}

// The next differences dialog: `act` runs on it (and closes it).
void WhenDifferences(std::function<void(TDifferencesDialog&)> act) {
    test::WhenReady([act] {
        auto* dialog = qobject_cast<TDifferencesDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return false;
        act(*dialog);
        return true;
    });
}

std::size_t GroupIndex(TProgrammeDifferences& d, const std::string& view) {
    for (std::size_t g = 0; g < d.Groups().size(); ++g)
        if (d.Groups()[g] == view) return g;
    ADD_FAILURE() << "no view " << view;
    return 0;
}

class Programmes : public ::testing::Test {
protected:
    void SetUp() override {
        Sim = std::make_unique<test::TProgrammedSim>("gui_programmes", kModel, 11, kPassword);
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
    }
    void TearDown() override {
        Setup.reset();
        Sim.reset();
    }
    void ConnectWindow() {
        Setup = std::make_unique<test::TFormSetup>(test::LanSettings(Sim->Port(), kModel));
        test::ShortLinkTimeout(Setup->Form(), 1500);
        Setup->Connect();
        ASSERT_TRUE(Setup->Form().IsConnected());
    }
    TForm1& Form() { return Setup->Form(); }
    // The window closed: the PBX takes one session at a time (pbxctl's next).
    void CloseWindow() { Setup.reset(); }
    test::ProgramResult Ctl(const std::vector<std::string>& command) { return Sim->Ctl(command, 300000); }

    // pbxctl's backup of the PBX now.
    TProgrammeFile PbxNow() {
        const std::string path = Sim->File("now.pbxp");
        test::ProgramResult r = Ctl({"backup", path});
        EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
        return LoadProgrammeFile(path);
    }

    // A programme file of the PBX with a name, a speed dial and a key changed.
    std::string EditedFile(const TProgrammeFile& pbx) {
        const std::string path = Sim->File("edited.pbxp");
        SaveProgrammeFile(test::EditedProgramme(pbx, [](TTableRegistry& r) {
                              r.ExtParameters->SetExtName(1, "Restored");
                              r.SpeedDials->SetSpeedDial(4, "0555", "Office");
                              test::SetProgrammeKey(r, 0, 2, "DSS", "101", "Desk");
                          }),
                          path);
        return path;
    }

    std::unique_ptr<test::TProgrammedSim> Sim;
    std::unique_ptr<test::TFormSetup> Setup;
};

// The backup is the programme read at connect time, and equals pbxctl's
// backup of the same PBX in model, identity and every block.
TEST_F(Programmes, BackupEqualsPbxctlBackupBlockForBlock) {
    ConnectWindow();
    const std::string path = Sim->File("gui_backup.pbxp");
    WhenFileDialog("ProgrammeSaveDialog", path);
    QString said;
    test::WhenMessageBox(QMessageBox::Ok, &said);
    Form().BackUpActionExecute();
    EXPECT_TRUE(said.startsWith("Saved the programme of the KX-TDE600")) << said.toStdString();
    CloseWindow();
    const TProgrammeFile gui = LoadProgrammeFile(path), ctl = PbxNow();
    EXPECT_EQ(gui.Model, ctl.Model);
    EXPECT_EQ(gui.PbxTypeReply, ctl.PbxTypeReply);
    EXPECT_EQ(gui.FirmwareText, ctl.FirmwareText);
    ASSERT_EQ(gui.Blocks.size(), ctl.Blocks.size());
    for (const auto& [id, image] : ctl.Blocks) {
        ASSERT_NE(gui.Find(id), nullptr) << BlockIdText(id);
        EXPECT_TRUE(*gui.Find(id) == image) << BlockIdText(id);
    }
}

// The compare list is pbxctl diff's output line for line, grouped by view;
// a programme of another model is refused naming both models.
TEST_F(Programmes, CompareListIsPbxctlDiffAndAnotherModelIsRefused) {
    const std::string edited = EditedFile(PbxNow());
    test::ProgramResult diff = Ctl({"diff", "pbx", edited});
    ASSERT_EQ(diff.ExitCode, 1) << diff.Err;
    ConnectWindow();
    QString shown, count;
    std::vector<std::string> groups;
    WhenFileDialog("ProgrammeOpenDialog", edited);
    WhenDifferences([&](TDifferencesDialog& dialog) {
        TDifferencesView& view = *dialog.View();
        shown = view.Text();
        count = view.CountText();
        groups = view.Differences().Groups();
        EXPECT_EQ(view.ActionButton(), nullptr);  // compare only
        dialog.reject();
    });
    Form().CompareActionExecute();
    EXPECT_EQ(shown.toStdString(), diff.Out);
    EXPECT_EQ(groups, (std::vector<std::string>{"Extensions", "Speed dials", "Keys"}));
    EXPECT_TRUE(count.endsWith(" in 3 views; " + count.section(' ', 0, 0) + " checked")) << count.toStdString();

    TProgrammeFile other = LoadProgrammeFile(edited);
    other.Model = 6;
    const std::string otherPath = Sim->File("model6.pbxp");
    SaveProgrammeFile(other, otherPath);
    WhenFileDialog("ProgrammeOpenDialog", otherPath);
    QString refusal;
    test::WhenMessageBox(QMessageBox::Ok, &refusal);
    Form().CompareActionExecute();
    EXPECT_NE(refusal.indexOf("KX-NCP"), -1) << refusal.toStdString();
    EXPECT_NE(refusal.indexOf("KX-TDE600"), -1) << refusal.toStdString();
    EXPECT_TRUE(refusal.endsWith("not compared.")) << refusal.toStdString();
}

// Restore with the speed dials unchecked: the other changes reach the PBX
// (pbxctl diff shows only the speed dial), the speed dials table is as it
// was, and the views show the programme read back.
TEST_F(Programmes, RestoreWithAViewUncheckedLeavesThatTable) {
    const TProgrammeFile before = PbxNow();
    const std::string edited = EditedFile(before);
    ConnectWindow();
    WhenFileDialog("ProgrammeOpenDialog", edited);
    WhenDifferences([](TDifferencesDialog& dialog) {
        TDifferencesView& view = *dialog.View();
        const std::size_t speed = GroupIndex(view.Differences(), "Speed dials");
        view.GroupItem(speed)->setCheckState(TDifferencesView::colView, Qt::Unchecked);  // as a click does
        EXPECT_EQ(view.Differences().GroupCheck(speed), TProgrammeDifferences::TGroupCheck::None);
        view.ActionButton()->click();
    });
    QString asked;
    test::WhenMessageBox(QMessageBox::Yes, &asked);
    QStringList progress;
    test::WhenProgressFails(&progress);
    Form().RestoreActionExecute();
    EXPECT_NE(asked.indexOf("Write 2 table(s)"), -1) << asked.toStdString();
    EXPECT_EQ(Form().LastRestoreOutcome().join('\n').toStdString(),
              "Extensions: restored\nFlex buttons: restored\nRestored 2 table(s) from " + edited +
                  " (Extensions, Flex buttons); each reads back equal.");
    // The window shows the programme read back.
    ASSERT_TRUE(Form().IsConnected());
    std::string name;
    Form().Tables().ExtParameters->GetExtName(1, name);
    EXPECT_EQ(name, "Restored");
    CloseWindow();
    // pbxctl diff finds only the speed dial left out.
    const auto speedDials = DiffProgrammes(before, "", LoadProgrammeFile(edited), "", {"Speed dials"});
    ASSERT_EQ(speedDials.size(), 1u);
    test::ProgramResult diff = Ctl({"diff", "pbx", edited});
    EXPECT_EQ(diff.Out, "Differences from the PBX to " + edited + ":\n" + speedDials[0] + "\n");
    const TProgrammeFile after = PbxNow();
    TOfflineProgramme b(before, "before");
    for (const auto& table : ProgrammeTables(b.Registry(), kModel))
        if (table.Name == "Speed dials")
            for (const auto& block : table.Blocks) EXPECT_TRUE(*after.Find(block.Id) == *before.Find(block.Id));
}

// The frames the window sends before the restore's first write: the login
// and the read of every table at connect time, then the restore's own read.
uint64_t FramesBeforeRestoreWrites(const std::string& statePath) {
    TPbxEngineSettings settings;
    settings.Model = kModel;
    settings.Password = kPassword;
    test::TInProcessPbx pbx(settings, TPbxProgramme::Load(statePath));
    TKXTDAcomm comm;
    comm.PbxModel = kModel;
    pbx.Install(comm);
    EXPECT_EQ(comm.Connect(kPassword, 0), crConnected);
    TTableRegistry registry;
    TRAlist list(comm, registry);
    test::NoProgress quiet;
    EXPECT_TRUE(list.ReadAll(quiet));
    EXPECT_TRUE(list.ReadAll(quiet));
    pbx.Settle();
    return pbx.WithEngine([](TPbxEngine& e) { return e.FramesReceived(); });
}

class RestoreFaults : public Programmes, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {}
};

// With the PBX failing during the restore, each table the window says is
// restored holds the file's blocks afterwards, each "not sent" holds what it
// held, and nothing is said restored that is not.
TEST_P(RestoreFaults, OutcomeShownIsWhatThePbxHolds) {
    const std::string kind = GetParam();  // "drop", or silencewrite at a block
    Sim = std::make_unique<test::TProgrammedSim>("gui_restore_faults", kModel, 11, kPassword);
    ASSERT_TRUE(Sim->Start()) << Sim->Error();
    const TProgrammeFile before = PbxNow();
    const std::string edited = EditedFile(before);
    ASSERT_EQ(Sim->Stop(), 0);
    const std::string fault =
        kind == "drop" ? "drop@frame=" + std::to_string(FramesBeforeRestoreWrites(Sim->StateFile()) + 1) : kind;
    ASSERT_TRUE(Sim->Start({"--fault", fault})) << Sim->Error();
    ConnectWindow();
    WhenFileDialog("ProgrammeOpenDialog", edited);
    WhenDifferences([](TDifferencesDialog& dialog) { dialog.View()->ActionButton()->click(); });
    test::WhenMessageBox(QMessageBox::Yes);
    QStringList progress;
    test::WhenProgressFails(&progress);
    Form().RestoreActionExecute();
    const QStringList outcome = Form().LastRestoreOutcome();
    SCOPED_TRACE(fault + "\n" + outcome.join('\n').toStdString());
    ASSERT_GE(outcome.size(), 2);
    EXPECT_TRUE(outcome.back().startsWith("Restore incomplete")) << outcome.back().toStdString();
    if (kind.find("42010400") != std::string::npos) EXPECT_EQ(outcome[0].toStdString(), "Extensions: restored");

    Setup.reset();
    if (kind != "drop") {
        ASSERT_EQ(Sim->Stop(), 0);
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
    }
    const TProgrammeFile after = PbxNow(), file = LoadProgrammeFile(edited);
    TOfflineProgramme p(after, "after");
    for (const auto& table : ProgrammeTables(p.Registry(), kModel)) {
        bool restored = true, kept = true;
        for (const auto& block : table.Blocks) {
            restored = restored && *after.Find(block.Id) == *file.Find(block.Id);
            kept = kept && *after.Find(block.Id) == *before.Find(block.Id);
        }
        const QString line = [&] {
            for (const QString& l : outcome)
                if (l.startsWith(QString::fromStdString(table.Name + ": "))) return l;
            return QString();
        }();
        SCOPED_TRACE(table.Name + " -> " + line.toStdString());
        if (line.endsWith(": restored")) EXPECT_TRUE(restored);
        if (line.endsWith(": not sent") || line.endsWith("the PBX holds what it held.")) EXPECT_TRUE(kept);
        if (line.isEmpty()) EXPECT_TRUE(kept || restored);  // not in the plan: nothing to write
        if (!restored) EXPECT_FALSE(line.endsWith(": restored"));
    }
}

// Silence at the first table written (the extensions) and at the second (the
// speed dials, after the extensions were restored); the link dropped at the first write.
INSTANTIATE_TEST_SUITE_P(Faults, RestoreFaults,
                         ::testing::Values("silencewrite@block=250A0200", "silencewrite@block=42010400", "drop"));

}  // namespace
}  // namespace pbx
