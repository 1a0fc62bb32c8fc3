// File > Back up PBX..., Compare with programme... and Restore from
// programme... in the main window against pbxsim over TCP, each checked
// against pbxctl on the same PBX: the backup is pbxctl's backup block for
// block, the compare list is pbxctl diff's lines, a restore with a view
// unchecked leaves that table as it was, and with the PBX failing during
// the restore the outcome shown per table is what the PBX holds afterwards.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/qt/main_form.h"
#include "views/qt/frame_base.h"
#include "programme/programme_diff.h"
#include "programme/programme_file.h"
#include "programme/programme_tables.h"
#include "programme/qt/differences_view.h"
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

// The next programme file dialog of that name: the path chosen, OK clicked
// (again, until the dialog, which lists its folder in the background, took it).
void WhenFileDialog(const char* name, const std::string& path) {
    test::WhenReady([name, path, seen = std::make_shared<bool>(false)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->objectName() != name) return *seen;
        *seen = true;
        // Typed as a user types it: the folder's listing in the background plays no part.
        if (auto* typed = dialog->findChild<QLineEdit*>("fileNameEdit")) typed->setText(QString::fromStdString(path));
        static_cast<QDialog*>(dialog)->accept();  // as OK does
        return false;
    });
}

using test::WhenDifferences;

// The box with the restore's outcome: its text kept, OK clicked.
void WhenRestoreOutcome(QString* text = nullptr) {
    test::WhenReady([text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box->objectName() != "RestoreOutcome") return false;
        if (text != nullptr) *text = box->text();
        box->button(QMessageBox::Ok)->click();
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
    const QStringList connectLines = Form().LastProgressLines();
    const std::string path = Sim->File("gui_backup.pbxp");
    WhenFileDialog("ProgrammeSaveDialog", path);
    QString said;
    test::WhenMessageBox(QMessageBox::Ok, &said);
    Form().BackUpActionExecute();
    EXPECT_EQ(Form().LastProgressLines(), connectLines);  // no second read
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

// After a send the programme read at connect time is no longer the PBX's:
// the backup reads it again, says so, and holds what the PBX holds.
TEST_F(Programmes, BackupAfterASendReadsThePbxAgain) {
    const TProgrammeFile before = PbxNow();
    ConnectWindow();
    ASSERT_TRUE(test::EditFirstName(Form().CurrentView()));
    Form().CurrentView()->SendCommand();
    const std::string path = Sim->File("after_send.pbxp");
    WhenFileDialog("ProgrammeSaveDialog", path);
    test::WhenMessageBox(QMessageBox::Ok);
    Form().BackUpActionExecute();
    EXPECT_TRUE(Form().LastProgressLines().contains(
        "Changes were sent to the PBX since it was read: it is read again for the backup."))
        << Form().LastProgressLines().join('\n').toStdString();
    CloseWindow();
    const TProgrammeFile backup = LoadProgrammeFile(path);
    EXPECT_TRUE(backup.Blocks == PbxNow().Blocks);
    EXPECT_EQ(DiffProgrammes(before, "a", backup, "b").size(), 1u);  // the name sent
}

// The compare list is pbxctl diff's output line for line, grouped by view;
// a programme of another model is refused naming both models.
TEST_F(Programmes, CompareListIsPbxctlDiffAndAnotherModelIsRefused) {
    const std::string edited = EditedFile(PbxNow());
    test::ProgramResult diff = Ctl({"diff", "pbx", edited});
    ASSERT_EQ(diff.ExitCode, 1) << diff.Err;
    // Written before the first dialog lists the folder.
    TProgrammeFile other = LoadProgrammeFile(edited);
    other.Model = 6;
    const std::string otherPath = Sim->File("model6.pbxp");
    SaveProgrammeFile(other, otherPath);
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
    QString asked, said;
    test::WhenMessageBox(QMessageBox::Yes, &asked);
    WhenRestoreOutcome(&said);
    Form().RestoreActionExecute();
    EXPECT_NE(asked.indexOf("Write 2 table(s)"), -1) << asked.toStdString();
    EXPECT_EQ(said, Form().LastRestoreOutcome().join('\n'));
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
    // The window reads every table at connect time and again for the restore.
    const std::string fault =
        kind == "drop" ? "drop@frame=" + std::to_string(test::FramesBeforeWrites(kModel, Sim->StateFile(), kPassword, 2) + 1) : kind;
    ASSERT_TRUE(Sim->Start({"--fault", fault})) << Sim->Error();
    ConnectWindow();
    WhenFileDialog("ProgrammeOpenDialog", edited);
    WhenDifferences([](TDifferencesDialog& dialog) { dialog.View()->ActionButton()->click(); });
    test::WhenMessageBox(QMessageBox::Yes);
    WhenRestoreOutcome();
    Form().RestoreActionExecute();
    const QStringList outcome = Form().LastRestoreOutcome();
    SCOPED_TRACE(fault + "\n" + outcome.join('\n').toStdString());
    ASSERT_GE(outcome.size(), 2);
    EXPECT_EQ(outcome.filter(QRegularExpression("^Restore incomplete: ")).size(), 1);
    // A dropped link leaves nothing to read back: the views are not shown as the PBX's.
    if (kind == "drop") {
        EXPECT_EQ(outcome.back(), "The PBX could not be read again: its tables are not shown.");
        EXPECT_FALSE(Form().IsConnected());
        EXPECT_FALSE(Form().ReadAllList().IsRead(Form().Tables().ExtParameters));
    }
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
