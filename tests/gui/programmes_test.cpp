// File > Back up PBX..., Compare with programme... and Restore from
// programme... in the main window against pbxsim over TCP, each checked
// against pbxctl on the same PBX: the backup is pbxctl's backup block for
// block, the compare list is pbxctl diff's lines, a restore with a view
// unchecked leaves that table as it was, and with the PBX failing during
// the restore the outcome shown per table is what the PBX holds afterwards.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include <fstream>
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
#include "support/restore_outcome_check.h"
#include "support/sim_view_host.h"
#include "support/site_faults.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/qt/Info_progress.h"

namespace pbx {
namespace {

const char* const kPassword = "8052";  // the program's default password
constexpr int kModel = 5;

using test::WhenFileDialog;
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
            for (const auto& block : table.Blocks) { EXPECT_TRUE(*after.Find(block.Id) == *before.Find(block.Id)); }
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
    test::TUserAnswers user;  // Yes to the question, Close on the progress window once it failed, OK to the outcome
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
    if (kind.find("42010400") != std::string::npos) { EXPECT_EQ(outcome[0].toStdString(), "Extensions: restored"); }

    Setup.reset();
    if (kind != "drop") {
        ASSERT_EQ(Sim->Stop(), 0);
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
    }
    test::ExpectOutcomeIsWhatThePbxHolds(outcome, before, LoadProgrammeFile(edited), PbxNow(), kModel);
}

// Silence at the first table written (the extensions) and at the second (the
// speed dials, after the extensions were restored); the link dropped at the first write.
INSTANTIATE_TEST_SUITE_P(Faults, RestoreFaults,
                         ::testing::Values("silencewrite@block=250A0200", "silencewrite@block=42010400", "drop"));


// ---- The site going wrong at each step of the three commands ----

using Fault = test::TSiteFault;

struct StepCase {
    const char* Name;
    const char* Command;  // "backup", "compare", "restore"
    const char* Step;     // "read" (before), "write", "readback" (after the restore's write)
    Fault Kind;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.Name; }

class ProgrammeCommandFaults : public Programmes, public ::testing::WithParamInterface<StepCase> {};

// Each command meets a dropped link, a silent PBX or Cancel at each of its
// steps: a clear message, no backup file written or replaced, a restore
// outcome per table that is what pbxctl finds on the PBX afterwards, the
// state in the status bar as it is, and the commands usable again.
TEST_P(ProgrammeCommandFaults, SaysWhatHappenedAndThePbxAndFilesAgree) {
    const StepCase& c = GetParam();
    const std::string command = c.Command, step = c.Step;
    const TProgrammeFile before = PbxNow();
    const std::string edited = EditedFile(before);
    // An older backup of the same name stays as it was.
    const std::string backup = Sim->File("backup.pbxp"), old = "an older backup\n";
    std::ofstream(backup, std::ios::binary) << old;
    // Each reply a little late, so that each step lasts a few polls.
    ASSERT_EQ(Sim->Stop(), 0);
    ASSERT_TRUE(Sim->Start({"--latency-ms", "3"})) << Sim->Error();
    ConnectWindow();
    if (command != "restore") {
        // After a send the programme read at connect time is not the PBX's: the command reads.
        ASSERT_TRUE(test::EditFirstName(Form().CurrentView()));
        Form().CurrentView()->SendCommand();
        ASSERT_FALSE(Form().CurrentView()->HasUnsentEdits());
    }
    test::TSiteFaults site(*Sim);
    site.Arm(step, c.Kind);
    test::TUserAnswers user;  // Yes to the question, OK to the rest, Close on a failed progress window
    if (command == "backup") {
        WhenFileDialog("ProgrammeSaveDialog", backup);
        Form().BackUpActionExecute();
    } else if (command == "compare") {
        WhenFileDialog("ProgrammeOpenDialog", edited);
        site.OnDifferences([](TDifferencesDialog& dialog) { dialog.reject(); });
        Form().CompareActionExecute();
    } else {
        WhenFileDialog("ProgrammeOpenDialog", edited);
        site.OnDifferences([](TDifferencesDialog& dialog) { dialog.View()->ActionButton()->click(); });
        Form().RestoreActionExecute();
    }
    const QStringList progress = Form().LastProgressLines(), outcome = Form().LastRestoreOutcome();
    SCOPED_TRACE("progress:\n" + progress.join('\n').toStdString() + "\nsaid:\n" + user.Texts.join("\n--\n").toStdString());
    ASSERT_TRUE(site.Fired()) << "the step was not seen";

    // The state as it is, and the program goes on.
    const std::string state = test::StateText(Form());
    if (c.Kind == Fault::Drop) { EXPECT_EQ(state, "disconnected (link lost: the PBX closed the connection)"); }
    if (c.Kind == Fault::Silent) { EXPECT_EQ(state, "disconnected (link lost: no reply within 1500 ms)"); }
    if (c.Kind == Fault::Cancel) { EXPECT_EQ(state, "connected"); }
    EXPECT_FALSE(Form().OperationRunning());
    EXPECT_EQ(Form().findChild<QAction*>("BackUpMI")->isEnabled(), Form().IsConnected());
    EXPECT_TRUE(Form().findChild<QAction*>("ConnectMI")->isEnabled());

    if (step == "read") {
        const std::string nothing = command == "restore" ? "nothing was written." : "nothing was done.";
        const QRegularExpression said(c.Kind == Fault::Cancel ? "^Stopped by the user: " + QString::fromStdString(nothing)
                                                              : "^Reading the PBX failed at [A-Za-z ]+: " + QString::fromStdString(nothing));
        EXPECT_TRUE(said.match(progress.last()).hasMatch()) << progress.last().toStdString();
        EXPECT_TRUE(outcome.isEmpty());
        // No box claims a backup or a comparison.
        for (const QString& text : user.Texts) { EXPECT_FALSE(text.startsWith("Saved the programme")) << text.toStdString(); }
    } else {
        ASSERT_GE(outcome.size(), 2);
        EXPECT_TRUE(user.Texts.contains(outcome.join('\n')));  // the outcome box
        // Stopped or failed in the write: incomplete; in the read-back: restored, not shown.
        EXPECT_EQ(outcome.filter(QRegularExpression("^Restore incomplete: ")).size(), step == "write" ? 1 : 0);
        if (step == "readback") {
            EXPECT_EQ(outcome.last().toStdString(),
                      c.Kind == Fault::Cancel
                          ? "Stopped by the user while the PBX was read again: the tables not read are not shown."
                          : "The PBX could not be read again: its tables are not shown.");
        }
        // The views show only tables read: none after a lost link, every
        // one after a stopped write (the PBX is read back), those read
        // before a stopped read-back.
        const TRAlist& list = Form().ReadAllList();
        const bool lost = c.Kind != Fault::Cancel;
        EXPECT_EQ(list.IsRead(Form().Tables().ExtParameters), !lost);
        EXPECT_EQ(list.IsRead(Form().Tables().FlexButtons), !lost && step == "write");
        if (!lost) {
            Form().ShowViewOfTag(2);
            ASSERT_NE(Form().CurrentView(), nullptr);
            EXPECT_EQ(Form().CurrentView()->objectName(), step == "write" ? "FlexBtnsFrame" : "NotReadFrame");
        }
    }
    EXPECT_TRUE(test::FileBytes(backup) == old) << "the older backup was replaced";

    CloseWindow();
    Sim->Resume();
    if (c.Kind == Fault::Drop) { ASSERT_TRUE(Sim->Start()) << Sim->Error(); }
    const TProgrammeFile after = PbxNow();
    if (command == "restore" && step == "read") { EXPECT_TRUE(after.Blocks == before.Blocks); }
    if (command == "restore" && step != "read")
        test::ExpectOutcomeIsWhatThePbxHolds(outcome, before, LoadProgrammeFile(edited), after, kModel);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ProgrammeCommandFaults,
    ::testing::Values(StepCase{"backup_read_drop", "backup", "read", Fault::Drop},
                      StepCase{"backup_read_silent", "backup", "read", Fault::Silent},
                      StepCase{"backup_read_cancel", "backup", "read", Fault::Cancel},
                      StepCase{"compare_read_drop", "compare", "read", Fault::Drop},
                      StepCase{"compare_read_silent", "compare", "read", Fault::Silent},
                      StepCase{"compare_read_cancel", "compare", "read", Fault::Cancel},
                      StepCase{"restore_read_drop", "restore", "read", Fault::Drop},
                      StepCase{"restore_read_silent", "restore", "read", Fault::Silent},
                      StepCase{"restore_read_cancel", "restore", "read", Fault::Cancel},
                      StepCase{"restore_write_drop", "restore", "write", Fault::Drop},
                      StepCase{"restore_write_silent", "restore", "write", Fault::Silent},
                      StepCase{"restore_write_cancel", "restore", "write", Fault::Cancel},
                      StepCase{"restore_readback_drop", "restore", "readback", Fault::Drop},
                      StepCase{"restore_readback_silent", "restore", "readback", Fault::Silent},
                      StepCase{"restore_readback_cancel", "restore", "readback", Fault::Cancel}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.Name); });

// A restore replaces tables: with an unsent edit in a view it asks first. No
// keeps the edit and writes nothing; Yes restores and the view shows the PBX
// as read back.
TEST_F(Programmes, RestoreWithUnsentEditsAsksFirst) {
    const TProgrammeFile before = PbxNow();
    const std::string edited = EditedFile(before);
    ConnectWindow();
    TBaseFrame* view = Form().CurrentView();
    ASSERT_TRUE(test::EditFirstName(view));

    // No: nothing else opens, the edit stays.
    QString asked;
    test::WhenMessageBox(QMessageBox::No, &asked);
    auto dialogs = std::make_shared<int>(0);
    auto watching = std::make_shared<bool>(true);
    test::WhenReady([dialogs, watching] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); d != nullptr && *watching)
            ++*dialogs, d->reject();
        return !*watching;
    }, 3000);
    Form().RestoreActionExecute();
    *watching = false;
    EXPECT_TRUE(asked.contains("Data were changed")) << asked.toStdString();
    EXPECT_EQ(*dialogs, 0);
    EXPECT_EQ(Form().CurrentView(), view);
    EXPECT_TRUE(view->HasUnsentEdits());
    EXPECT_TRUE(Form().LastRestoreOutcome().isEmpty());

    // Yes: the restore runs and the view shows the PBX as read back.
    {
        test::TUserAnswers user;
        WhenFileDialog("ProgrammeOpenDialog", edited);
        WhenDifferences([](TDifferencesDialog& dialog) { dialog.View()->ActionButton()->click(); });
        Form().RestoreActionExecute();
        ASSERT_FALSE(user.Texts.isEmpty());
        EXPECT_TRUE(user.Texts[0].contains("Data were changed")) << user.Texts[0].toStdString();
    }
    ASSERT_FALSE(Form().LastRestoreOutcome().isEmpty());
    EXPECT_EQ(Form().LastRestoreOutcome().last().toStdString().rfind("Restored 3 table(s)", 0), 0u)
        << Form().LastRestoreOutcome().join('\n').toStdString();
    ASSERT_NE(Form().CurrentView(), nullptr);
    EXPECT_FALSE(Form().CurrentView()->HasUnsentEdits());
    std::string name;
    Form().Tables().ExtParameters->GetExtName(1, name);
    EXPECT_EQ(name, "Restored");
    CloseWindow();
    EXPECT_EQ(Ctl({"diff", "pbx", edited}).ExitCode, 0);
}

}  // namespace
}  // namespace pbx
