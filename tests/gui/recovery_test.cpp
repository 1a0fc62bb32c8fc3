// The recovery file of unsent edits, in the main window against pbxsim:
// - the program is killed (SIGKILL) after edits in two views; the next start,
//   connecting to the same PBX, offers them; put back and sent, the PBX holds
//   them;
// - a recovery file that is damaged, or that was made on another PBX, is
//   refused with its reason, nothing is merged, and the file is set aside;
// - the offer counts what the toggles count once the edits are back: an
//   extension's name and COS as one record, three keys of one extension as
//   three keys.
// The killed program is this test program run again as a child, which runs
// the test RecoveryChild.EditsAndWaitsToBeKilled only.
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/programme_file.h"
#include "programme/programme_tables.h"
#include "programme/recovery_file.h"
#include "support/read_tables.h"
#include "support/gui_driver.h"
#include "support/sim_process.h"
#include "support/sim_view_host.h"
#include "support/spawned_process.h"
#include "tables/ansi_codepage.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/qt/frame_rows.h"
#include "views/qt/rows_model.h"

namespace pbx {
namespace {

const char* const kFolderVar = "PBX_RECOVERY_CHILD_FOLDER";
const char* const kToggles[3] = {"ExtensionsTgl", "SpdDialTgl", "FlexBtnsTgl"};

// A main window on the settings of a folder ("pbxprog.ini", the key file
// beside it), which a second program run uses too.
std::unique_ptr<TForm1> FormIn(const std::string& folder) {
    TStartOptions options;
    options.SettingsFile = QString::fromStdString(folder + "/pbxprog.ini");
    options.PasswordKeyFile = QString::fromStdString(folder + "/password.key");
    auto form = std::make_unique<TForm1>(options);
    form->show();
    return form;
}

void WriteSettings(const std::string& folder, int port) {
    std::ofstream ini(folder + "/pbxprog.ini");
    ini << "[Connect]\n";
    for (const std::string& line : test::LanSettings(port, 5)) ini << line << "\n";
}

void Connect(TForm1& form) {
    test::WhenConnectDialog(nullptr);
    form.ConnectActionExecute();
}

void ShowView(TForm1& form, int tag) {
    QPushButton* toggle = form.findChild<QPushButton*>(kToggles[tag]);
    if (!toggle->isChecked()) toggle->click();
}

TRowsFrame* Rows(TForm1& form) { return dynamic_cast<TRowsFrame*>(form.CurrentView()); }

std::vector<std::string> FilesIn(const std::string& folder, const std::string& part) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(part) != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

// The child: edits in the extensions and speed-dial views, then it waits
// for its end (the recovery file written at every change is all that stays).
TEST(RecoveryChild, EditsAndWaitsToBeKilled) {
    const char* folder = std::getenv(kFolderVar);
    if (folder == nullptr) GTEST_SKIP() << "run by the test RecoveryFile.SurvivesAKilledProgram";
    auto form = FormIn(folder);
    Connect(*form);
    ASSERT_TRUE(form->IsConnected());
    ASSERT_TRUE(Rows(*form)->Model()->setData(Rows(*form)->Model()->index(4, 2), "Kept E4", Qt::EditRole));
    ShowView(*form, 1);
    ASSERT_TRUE(Rows(*form)->Model()->setData(Rows(*form)->Model()->index(7, 1), "Kept S7", Qt::EditRole));
    const std::string file = form->RecoveryFile();
    ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(file); }, 10000));
    QTest::qWait(200);  // the last change's write too
    std::cout << "RECOVERY-CHILD-READY" << std::endl;
    for (;;) QTest::qWait(1000);
}

TEST(RecoveryFile, SurvivesAKilledProgramAndIsOfferedAtTheNextStart) {
    test::TempFolder dir;
    const std::string state = dir.File("pbx.state");
    test::TSimProcess sim({"--model", "5", "--state", state});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    WriteSettings(dir.Path(), sim.Port());
    {
        test::SpawnedProcess child("/proc/self/exe", {"--gtest_filter=RecoveryChild.EditsAndWaitsToBeKilled"},
                                   {std::string(kFolderVar) + "=" + dir.Path(), "QT_QPA_PLATFORM=offscreen"});
        ASSERT_TRUE(child.Started()) << child.Error();
        ASSERT_TRUE(child.WaitForOutput("RECOVERY-CHILD-READY", 120000)) << child.Output() << child.Errors();
        child.Signal(SIGKILL);
        EXPECT_EQ(child.Wait(10000), 128 + SIGKILL);
    }
    ASSERT_EQ(FilesIn(dir.Path(), "pbxprog-recovery").size(), 1u);

    // The next start: connecting to the same PBX offers the edits.
    auto form = FormIn(dir.Path());
    QString offer;
    test::WhenReady([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box->objectName() != "RecoveryOffer") return false;
        offer = box->text();
        box->button(QMessageBox::Yes)->click();  // "Put them back"
        return true;
    });
    Connect(*form);
    ASSERT_TRUE(form->IsConnected());
    EXPECT_TRUE(offer.contains("1 changed record of Extensions and 1 changed record of Speed dials"))
        << offer.toStdString();
    ASSERT_NE(form->ViewOf(0), nullptr);
    ASSERT_NE(form->ViewOf(1), nullptr);
    for (int tag = 0; tag < 2; ++tag) {
        ShowView(*form, tag);
        ASSERT_TRUE(form->CurrentView()->HasUnsentEdits()) << tag;
        form->CurrentView()->findChild<QPushButton*>("ApplyBtn")->click();
        EXPECT_FALSE(form->CurrentView()->HasUnsentEdits()) << tag;
    }
    // Sent: the file is gone.
    QTest::qWait(50);
    EXPECT_TRUE(FilesIn(dir.Path(), "pbxprog-recovery").empty());
    form.reset();
    sim.Stop();
    TOfflineProgramme pbx(LoadProgrammeFile(state), state);
    std::string name, number;
    pbx.Registry().ExtParameters->GetExtName(4, name);
    EXPECT_EQ(AnsiToUtf8(name), "Kept E4");
    pbx.Registry().SpeedDials->GetSpeedDial(7, number, name);
    EXPECT_EQ(AnsiToUtf8(name), "Kept S7");
}

struct BadFileCase {
    const char* Name;
    std::function<void(const std::string& path)> Spoil;
    const char* Said;   // part of the message
    const char* Aside;  // part of the name the file is set aside under
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.Name; }

class RecoveryFileRefused : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(RecoveryFileRefused, WithItsReasonAndNothingMerged) {
    const BadFileCase& c = GetParam();
    test::TempFolder dir;
    test::TSimProcess sim({"--model", "5"});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    WriteSettings(dir.Path(), sim.Port());
    auto form = FormIn(dir.Path());
    Connect(*form);
    ASSERT_TRUE(form->IsConnected());
    ASSERT_TRUE(Rows(*form)->Model()->setData(Rows(*form)->Model()->index(4, 2), "Kept E4", Qt::EditRole));
    // Disconnect, keeping the edits.
    test::WhenMessageBox(QMessageBox::Save);
    form->ConnectActionExecute();
    ASSERT_FALSE(form->IsConnected());
    const std::vector<std::string> kept = FilesIn(dir.Path(), "pbxprog-recovery");
    ASSERT_EQ(kept.size(), 1u);
    c.Spoil(dir.File(kept[0]));

    test::TUserAnswers user;
    Connect(*form);
    ASSERT_TRUE(form->IsConnected());
    ASSERT_EQ(user.Texts.size(), 1) << user.Texts.join("|").toStdString();
    EXPECT_TRUE(user.Texts[0].contains(c.Said)) << user.Texts[0].toStdString();
    EXPECT_TRUE(user.Texts[0].contains("Nothing was")) << user.Texts[0].toStdString();
    for (int tag = 0; tag < 3; ++tag)
        EXPECT_TRUE(form->ViewOf(tag) == nullptr || !form->ViewOf(tag)->HasUnsentEdits()) << tag;
    EXPECT_EQ(FilesIn(dir.Path(), c.Aside).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RecoveryFileRefused,
    ::testing::Values(
        BadFileCase{"damaged",
                    [](const std::string& path) {
                        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
                        f.seekp(60);
                        f.put('\x5A');
                    },
                    "cannot be used", "(damaged"},
        BadFileCase{"of_another_pbx",
                    [](const std::string& path) {
                        TProgrammeFile file = LoadProgrammeFile(path);
                        file.FirmwareText = "OTHER 2.00";
                        SaveProgrammeFile(file, path);
                    },
                    "were made on another PBX", "(other PBX"}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.Name); });

TEST(RecoveryOffer, CountsWhatTheTogglesCountOnceTheEditsAreBack) {
    test::TempFolder dir;
    test::TSimProcess sim({"--model", "5"});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    WriteSettings(dir.Path(), sim.Port());
    auto form = FormIn(dir.Path());
    Connect(*form);
    ASSERT_TRUE(form->IsConnected());
    // A file of this PBX (its identity as the login saw it) ...
    ASSERT_TRUE(Rows(*form)->Model()->setData(Rows(*form)->Model()->index(4, 2), "Kept E4", Qt::EditRole));
    const std::string path = form->RecoveryFile();
    test::WhenMessageBox(QMessageBox::Save);
    form->ConnectActionExecute();
    ASSERT_FALSE(form->IsConnected());
    std::optional<TUnsentEdits> kept = LoadRecoveryFile(path);
    ASSERT_TRUE(kept);
    // ... holding an extension's name and COS (two records of two blocks, one
    // row), a speed dial, and the labels of three keys of one extension (one
    // record of the label block).
    {
        test::TPbxTables pbx(5, sim.Port(), "8052");
        for (const TProgrammeTable& t : ProgrammeTables(pbx.Registry, 5)) t.Table->RememberPbxImage(true);
        TMainExtParameters& ext = *pbx.Registry.ExtParameters;
        ext.BeginEdit();
        ext.SetExtName(4, "Kept E4");
        int cos = 0;
        ext.GetCOS(4, cos);
        ext.SetCOS(4, static_cast<int16_t>(cos % 64 + 1));
        pbx.Registry.SpeedDials->BeginEdit();
        pbx.Registry.SpeedDials->SetSpeedDial(7, "0301234", "Kept S7");
        TFlexButtons& keys = *pbx.Registry.FlexButtons;
        keys.BeginEdit();
        for (int b : {3, 5, 6}) {
            TFBFbinData key(b);
            keys.GetButtonInSlot(2, b, key);
            key.BtnLabel = "Kept " + std::to_string(b);
            keys.SetButtonInSlot(2, b, key);
        }
        kept->Tables = CollectUnsentEdits(pbx.Registry, kept->Pbx).Tables;
    }
    ASSERT_EQ(kept->RecordCount(), 4);
    WriteRecoveryFile(path, *kept);

    QString offer;
    test::WhenReady([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box->objectName() != "RecoveryOffer") return false;
        offer = box->text();
        box->button(QMessageBox::Yes)->click();
        return true;
    });
    Connect(*form);
    ASSERT_TRUE(form->IsConnected());
    EXPECT_TRUE(offer.contains(": 1 changed record of Extensions, 1 changed record of Speed dials and 3 changed keys of "
                               "Flex buttons."))
        << offer.toStdString();
    ShowView(*form, 2);
    const char* const shown[3] = {"Extensions (1)", "Speed dials (1)", "Flex buttons (3)"};
    for (int tag = 0; tag < 3; ++tag)
        EXPECT_EQ(form->findChild<QPushButton*>(kToggles[tag])->text().toStdString(), shown[tag]);
}

}  // namespace
}  // namespace pbx
