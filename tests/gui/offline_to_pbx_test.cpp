// From a programme open offline to a PBX, in the main window against pbxsim
// over TCP: Connect logs in, reads the PBX and lists exactly what pbxctl diff
// lists from the PBX to the file; with one row unchecked, "Send the checked
// changes" leaves that record as the PBX held it and everything else as the
// file has it (pbxctl diff FILE pbx afterwards: that row only), and the views
// show the PBX as read back. A PBX of another model or type reply is refused,
// naming both, and the programme stays open offline with its edits.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/qt/main_form.h"
#include "programme/programme_file.h"
#include "programme/qt/differences_view.h"
#include "support/file_text.h"
#include "support/gui_driver.h"
#include "support/pbxctl_against_sim.h"
#include "support/programme_edits.h"
#include "support/restore_outcome_check.h"
#include "support/sim_view_host.h"
#include "support/site_faults.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/qt/frame_rows.h"
#include "views/qt/rows_model.h"

namespace pbx {
namespace {

const char* const kPassword = "8052";  // the program's default password

using test::WhenDifferences;

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

class OfflineToPbx : public ::testing::Test {
protected:
    void StartSim(int model) {
        Sim = std::make_unique<test::TProgrammedSim>("gui_offline_pbx", model, 17, kPassword);
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
    }
    void TearDown() override {
        Setup.reset();
        Sim.reset();
    }
    test::ProgramResult Ctl(const std::vector<std::string>& command) { return Sim->Ctl(command, 300000); }
    // The window, on settings for the simulator as `model`, with the programme open offline.
    void OpenOffline(const std::string& programme, int model) {
        Setup = std::make_unique<test::TFormSetup>(test::LanSettings(Sim->Port(), model));
        test::ShortLinkTimeout(Setup->Form(), 1500);
        ASSERT_TRUE(Setup->Form().OpenProgramme(QString::fromStdString(programme)));
        ASSERT_TRUE(Setup->Form().IsOffline());
    }
    TForm1& Form() { return Setup->Form(); }
    // The PBX's programme with a name, a speed dial and a key changed (and,
    // `keptBack`, a second name), written to `site`.
    static void WriteSiteProgramme(const std::string& original, const std::string& site, bool keptBack) {
        SaveProgrammeFile(test::EditedProgramme(LoadProgrammeFile(original),
                                                [keptBack](TTableRegistry& r) {
                                                    r.ExtParameters->SetExtName(1, "Sent name");
                                                    if (keptBack) r.ExtParameters->SetExtName(2, "Kept back");
                                                    r.SpeedDials->SetSpeedDial(4, "0555", "Office");
                                                    test::SetProgrammeKey(r, 0, 2, "DSS", "101", "Desk");
                                                }),
                          site);
    }

    std::unique_ptr<test::TProgrammedSim> Sim;
    std::unique_ptr<test::TFormSetup> Setup;
};

// The list is pbxctl diff's; the unchecked row stays as the PBX had it.
TEST_F(OfflineToPbx, TheCheckedChangesAreSentAndTheUncheckedOneIsNot) {
    ASSERT_NO_FATAL_FAILURE(StartSim(5));
    const std::string original = Sim->File("original.pbxp"), site = Sim->File("site.pbxp");
    ASSERT_EQ(Ctl({"backup", original}).ExitCode, 0);
    WriteSiteProgramme(original, site, true);
    const test::ProgramResult expected = Ctl({"diff", "pbx", site});
    ASSERT_EQ(expected.ExitCode, 1) << expected.All();

    ASSERT_NO_FATAL_FAILURE(OpenOffline(site, 5));
    std::string listed, unchecked;
    WhenDifferences([&](TDifferencesDialog& dialog) {
        TDifferencesView& view = *dialog.View();
        listed = view.Text().toStdString();
        const auto& rows = view.Differences().Rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Diff.Line.find("Kept back") != std::string::npos) {
                view.RowItem(i)->setCheckState(TDifferencesView::colView, Qt::Unchecked);  // as a click does
                unchecked = rows[i].Diff.Line;
            }
        view.ActionButton()->click();
    });
    test::TUserAnswers user;  // Yes to "Write N table(s)?", Close on the progress window
    test::WhenConnectDialog(nullptr);
    Form().ConnectActionExecute();
    // Every line pbxctl diff prints, the header apart (it names the PBX otherwise).
    const std::vector<std::string> want = LinesOf(expected.Out), got = LinesOf(listed);
    ASSERT_EQ(got.size(), want.size()) << listed << "\n---\n" << expected.Out;
    for (std::size_t i = 1; i < want.size(); ++i) { EXPECT_EQ(got[i], want[i]); }
    ASSERT_FALSE(unchecked.empty()) << listed;

    EXPECT_TRUE(Form().IsConnected());
    EXPECT_FALSE(Form().IsOffline());
    EXPECT_FALSE(Form().windowTitle().contains("offline")) << Form().windowTitle().toStdString();
    const QString outcome = Form().LastRestoreOutcome().join('\n');
    EXPECT_TRUE(outcome.contains("Extensions: restored")) << outcome.toStdString();
    EXPECT_TRUE(outcome.contains("Speed dials: restored")) << outcome.toStdString();
    EXPECT_TRUE(outcome.contains("Flex buttons: restored")) << outcome.toStdString();
    // The views show the PBX as read back: the sent name, and not the unchecked one.
    auto* rows = dynamic_cast<TRowsFrame*>(Form().CurrentView());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->Model()->index(1, 2).data().toString(), "Sent name");
    EXPECT_NE(rows->Model()->index(2, 2).data().toString(), "Kept back");

    Setup.reset();  // the PBX takes one session at a time
    const test::ProgramResult after = Ctl({"diff", site, "pbx"});
    const std::vector<std::string> left = LinesOf(after.Out);
    ASSERT_EQ(left.size(), 2u) << after.All();  // the header and the unchecked row
    EXPECT_NE(left[1].find("Kept back"), std::string::npos) << after.Out;
}

struct OtherPbx {
    const char* Name;
    int SettingsModel;  // the model the connection settings name
    std::vector<const char*> Said;
};

void PrintTo(const OtherPbx& c, std::ostream* os) { *os << c.Name; }

class OfflineToOtherPbx : public OfflineToPbx, public ::testing::WithParamInterface<OtherPbx> {};

// A model-6 PBX: named as model 6 in the settings, refused by its model; named
// as model 5 (whose login codes the password alike), refused by its type reply.
TEST_P(OfflineToOtherPbx, IsRefusedNamingBothAndTheProgrammeStaysOffline) {
    const OtherPbx& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartSim(5));
    test::TempFolder dir;  // the simulator's files go with it
    const std::string site = dir.File("site.pbxp");
    ASSERT_EQ(Ctl({"backup", site}).ExitCode, 0);
    Sim.reset();
    ASSERT_NO_FATAL_FAILURE(StartSim(6));
    ASSERT_NO_FATAL_FAILURE(OpenOffline(site, c.SettingsModel));
    auto* rows = dynamic_cast<TRowsFrame*>(Form().CurrentView());
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(rows->Model()->setData(rows->Model()->index(3, 2), "Unsaved", Qt::EditRole));

    QString said;
    test::WhenMessageBox(QMessageBox::Ok, &said);
    test::WhenConnectDialog(nullptr);
    Form().ConnectActionExecute();
    for (const char* part : c.Said) { EXPECT_TRUE(said.contains(part)) << part << " in " << said.toStdString(); }
    EXPECT_TRUE(said.contains("stays open offline")) << said.toStdString();
    EXPECT_EQ(Form().LastRefusalText(), said);
    EXPECT_TRUE(Form().IsOffline());
    EXPECT_FALSE(Form().IsConnected());
    EXPECT_FALSE(Form().Comm().LoggedIn);
    EXPECT_EQ(test::StateText(Form()), "offline");
    rows = dynamic_cast<TRowsFrame*>(Form().CurrentView());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->Model()->index(3, 2).data().toString(), "Unsaved");
    EXPECT_TRUE(Form().ProgrammeUnsaved());
    EXPECT_EQ(Form().Comm().PbxModel, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Pbxs, OfflineToOtherPbx,
    ::testing::Values(OtherPbx{"settings_say_model_6", 6, {"KX-TDE600 (model 5)", "KX-NCP500/1000 (model 6)"}},
                      OtherPbx{"settings_say_model_5", 5, {"another PBX", "type query"}}),
    [](const auto& info) { return std::string(info.param.Name); });


// ---- Connect from offline when the site goes wrong ----

struct OfflineFaultCase {
    const char* Name;
    const char* Step;  // "login", "read", "write" (the send of the checked changes)
    test::TSiteFault Kind;
};

void PrintTo(const OfflineFaultCase& c, std::ostream* os) { *os << c.Name; }

class OfflineConnectFaults : public OfflineToPbx, public ::testing::WithParamInterface<OfflineFaultCase> {};

// Before the differences are shown (login, read) the programme stays open
// offline with its unsaved edit and nothing reaches the PBX; during the
// send, the outcome per table is what pbxctl finds on the PBX afterwards.
// The programme file is never touched, the state is as it is, and the
// message says what happened.
TEST_P(OfflineConnectFaults, TheProgrammeStaysAndTheOutcomeIsWhatThePbxHolds) {
    const OfflineFaultCase& c = GetParam();
    const std::string step = c.Step;
    ASSERT_NO_FATAL_FAILURE(StartSim(5));
    const std::string original = Sim->File("original.pbxp"), site = Sim->File("site.pbxp");
    ASSERT_EQ(Ctl({"backup", original}).ExitCode, 0);
    WriteSiteProgramme(original, site, false);
    const std::string siteBytes = test::FileBytes(site);
    ASSERT_EQ(Sim->Stop(), 0);
    std::vector<std::string> extra{"--latency-ms", "3"};
    if (step == "login" && c.Kind == test::TSiteFault::Drop) extra = {"--fault", "drop@frame=1"};
    ASSERT_TRUE(Sim->Start(extra)) << Sim->Error();

    ASSERT_NO_FATAL_FAILURE(OpenOffline(site, 5));
    // An unsaved edit, except before a send (whose question about it is tested elsewhere).
    if (step != "write") {
        auto* rows = dynamic_cast<TRowsFrame*>(Form().CurrentView());
        ASSERT_NE(rows, nullptr);
        ASSERT_TRUE(rows->Model()->setData(rows->Model()->index(3, 2), "Unsaved", Qt::EditRole));
        EXPECT_EQ(Form().findChild<QLabel*>("UnsentPanel")->text(), "Extensions: 1 unsaved change");
    }
    test::TSiteFaults faults(*Sim);
    if (step != "login") faults.Arm(step, c.Kind);
    faults.OnDifferences([](TDifferencesDialog& dialog) { dialog.View()->ActionButton()->click(); });
    test::TUserAnswers user;  // Yes to "Write N table(s)?", OK to the rest, Close on a failed progress window
    test::WhenConnectDialog(nullptr);
    // Silent from the start: the connection is taken, no reply comes.
    if (step == "login" && c.Kind == test::TSiteFault::Silent) Sim->Pause();
    Form().ConnectActionExecute();
    const QStringList progress = Form().LastProgressLines(), outcome = Form().LastRestoreOutcome();
    SCOPED_TRACE("progress:\n" + progress.join('\n').toStdString() + "\nsaid:\n" + user.Texts.join("\n--\n").toStdString());
    if (step != "login") { ASSERT_TRUE(faults.Fired()) << "the step was not seen"; }
    EXPECT_FALSE(Form().OperationRunning());
    EXPECT_EQ(test::FileBytes(site), siteBytes);  // the programme file as it was

    if (step != "write") {
        // Still the programme, offline, with its unsaved edit.
        EXPECT_TRUE(Form().IsOffline());
        EXPECT_FALSE(Form().IsConnected());
        EXPECT_FALSE(Form().Comm().LoggedIn);
        EXPECT_EQ(test::StateText(Form()), "offline");
        EXPECT_TRUE(Form().windowTitle().contains("site.pbxp")) << Form().windowTitle().toStdString();
        auto* rows = dynamic_cast<TRowsFrame*>(Form().CurrentView());
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->Model()->index(3, 2).data().toString(), "Unsaved");
        EXPECT_TRUE(Form().ProgrammeUnsaved());
        EXPECT_EQ(Form().findChild<QLabel*>("UnsentPanel")->text(), "Extensions: 1 unsaved change");
        EXPECT_TRUE(outcome.isEmpty());
        if (step == "read") {
            const QRegularExpression said(c.Kind == test::TSiteFault::Cancel
                                              ? "^Stopped by the user: nothing was sent\\.$"
                                              : "^Reading the PBX failed at [A-Za-z ]+: nothing was sent\\.$");
            EXPECT_TRUE(said.match(progress.last()).hasMatch()) << progress.last().toStdString();
        } else {
            const std::string why = c.Kind == test::TSiteFault::Drop ? "the PBX closed the connection"
                                                                     : "no reply within 1500 ms";
            EXPECT_NE(progress.join('\n').indexOf(QString::fromStdString(why)), -1);
        }
    } else {
        const std::string state = test::StateText(Form());
        if (c.Kind == test::TSiteFault::Drop) { EXPECT_EQ(state, "disconnected (link lost: the PBX closed the connection)"); }
        if (c.Kind == test::TSiteFault::Silent) { EXPECT_EQ(state, "disconnected (link lost: no reply within 1500 ms)"); }
        if (c.Kind == test::TSiteFault::Cancel) { EXPECT_EQ(state, "connected"); }
        ASSERT_GE(outcome.size(), 2);
        EXPECT_EQ(outcome.filter(QRegularExpression("^Restore incomplete: ")).size(), 1);
        EXPECT_TRUE(user.Texts.contains(outcome.join('\n')));
    }

    Setup.reset();  // the PBX takes one session at a time
    Sim->Resume();
    if (step != "write" || c.Kind == test::TSiteFault::Drop) {
        Sim->Stop();
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
    }
    const std::string now = Sim->File("now.pbxp");
    ASSERT_EQ(Ctl({"backup", now}).ExitCode, 0);
    const TProgrammeFile before = LoadProgrammeFile(original), after = LoadProgrammeFile(now);
    if (step != "write") EXPECT_TRUE(after.Blocks == before.Blocks);  // nothing was sent
    else test::ExpectOutcomeIsWhatThePbxHolds(outcome, before, LoadProgrammeFile(site), after, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, OfflineConnectFaults,
    ::testing::Values(OfflineFaultCase{"login_drop", "login", test::TSiteFault::Drop},
                      OfflineFaultCase{"login_silent", "login", test::TSiteFault::Silent},
                      OfflineFaultCase{"read_drop", "read", test::TSiteFault::Drop},
                      OfflineFaultCase{"read_silent", "read", test::TSiteFault::Silent},
                      OfflineFaultCase{"read_cancel", "read", test::TSiteFault::Cancel},
                      OfflineFaultCase{"send_drop", "write", test::TSiteFault::Drop},
                      OfflineFaultCase{"send_silent", "write", test::TSiteFault::Silent},
                      OfflineFaultCase{"send_cancel", "write", test::TSiteFault::Cancel}),
    [](const ::testing::TestParamInfo<OfflineFaultCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pbx
