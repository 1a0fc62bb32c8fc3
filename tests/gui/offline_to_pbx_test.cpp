// From a programme open offline to a PBX, in the main window against pbxsim
// over TCP: Connect logs in, reads the PBX and lists exactly what pbxctl diff
// lists from the PBX to the file; with one row unchecked, "Send the checked
// changes" leaves that record as the PBX held it and everything else as the
// file has it (pbxctl diff FILE pbx afterwards: that row only), and the views
// show the PBX as read back. A PBX of another model or type reply is refused,
// naming both, and the programme stays open offline with its edits.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/qt/main_form.h"
#include "programme/programme_file.h"
#include "programme/qt/differences_view.h"
#include "support/gui_driver.h"
#include "support/pbxctl_against_sim.h"
#include "support/programme_edits.h"
#include "support/sim_view_host.h"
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

    std::unique_ptr<test::TProgrammedSim> Sim;
    std::unique_ptr<test::TFormSetup> Setup;
};

// The list is pbxctl diff's; the unchecked row stays as the PBX had it.
TEST_F(OfflineToPbx, TheCheckedChangesAreSentAndTheUncheckedOneIsNot) {
    ASSERT_NO_FATAL_FAILURE(StartSim(5));
    const std::string original = Sim->File("original.pbxp"), site = Sim->File("site.pbxp");
    ASSERT_EQ(Ctl({"backup", original}).ExitCode, 0);
    SaveProgrammeFile(test::EditedProgramme(LoadProgrammeFile(original),
                                            [](TTableRegistry& r) {
                                                r.ExtParameters->SetExtName(1, "Sent name");
                                                r.ExtParameters->SetExtName(2, "Kept back");
                                                r.SpeedDials->SetSpeedDial(4, "0555", "Office");
                                                test::SetProgrammeKey(r, 0, 2, "DSS", "101", "Desk");
                                            }),
                      site);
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
    for (std::size_t i = 1; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]);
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
    for (const char* part : c.Said) EXPECT_TRUE(said.contains(part)) << part << " in " << said.toStdString();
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

}  // namespace
}  // namespace pbx
