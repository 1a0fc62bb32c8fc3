// Cancel in the progress window, in the main window against pbxsim (model 0,
// whose writes address records, answering after 30 ms):
// - during the read of all tables: the read stops at the next request, the
//   tables not read count as not read and their views say so;
// - during the send of each view, once part of it went: the send stops after
//   the request in flight, and its message says how many of the changed
//   records reached the PBX, which the PBX's programme confirms; the rest
//   stays marked unsent;
// - Escape and the window's close box stop every reading window (the read of
//   a connection, and those of backup, compare and restore) as Cancel does.
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "programme/programme_file.h"
#include "programme/programme_tables.h"
#include "support/gui_driver.h"
#include "support/sim_process.h"
#include "support/sim_view_host.h"
#include "tables/ansi_codepage.h"
#include "tables/extension_list.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/progress_tracker.h"
#include "views/qt/Info_progress.h"
#include "views/qt/frame_rows.h"
#include "views/qt/rows_model.h"

namespace pbx {
namespace {

const char* const kToggles[3] = {"ExtensionsTgl", "SpdDialTgl", "FlexBtnsTgl"};

class CancelInTheProgressWindow : public ::testing::Test {
protected:
    void Start() {
        Sim = std::make_unique<test::TSimProcess>(
            std::vector<std::string>{"--model", "0", "--latency-ms", "30", "--state", Dir.File("pbx.state")});
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
        Setup = std::make_unique<test::TFormSetup>(test::LanSettings(Sim->Port(), 0));
    }
    TForm1& Form() { return Setup->Form(); }
    TOfflineProgramme PbxProgramme() {
        Sim->Stop();
        return TOfflineProgramme(LoadProgrammeFile(Dir.File("pbx.state")), "the PBX's state");
    }
    test::TempFolder Dir;
    std::unique_ptr<test::TSimProcess> Sim;
    std::unique_ptr<test::TFormSetup> Setup;
};

TEST_F(CancelInTheProgressWindow, DuringTheReadTheTablesNotReadAreNotShown) {
    ASSERT_NO_FATAL_FAILURE(Start());
    test::CancelWhen([](TInfoProgress& p) { return p.Lines().contains("Speed dials.."); });
    QStringList lines;
    test::WhenProgressFails(&lines);
    test::WhenConnectDialog(nullptr);
    Form().ConnectActionExecute();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.mid(0, 3), test::ReadAllOkLines().mid(0, 3));
    EXPECT_TRUE(lines.last().endsWith("(cancelled by the user)")) << lines.join("|").toStdString();
    EXPECT_EQ(test::StateText(Form()), "connected");
    // The extensions were read and are shown; the other two views say "not read".
    ASSERT_NE(Form().CurrentView(), nullptr);
    EXPECT_EQ(Form().CurrentView()->objectName(), "MainExtFrame");
    for (int tag = 1; tag < 3; ++tag) {
        Form().findChild<QPushButton*>(kToggles[tag])->click();
        EXPECT_EQ(Form().CurrentView()->objectName(), "NotReadFrame") << tag;
    }
}

struct SendCase {
    const char* Name;
    int View;
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.Name; }

class CancelTheSend : public CancelInTheProgressWindow, public ::testing::WithParamInterface<SendCase> {};

TEST_P(CancelTheSend, TheMessageSaysWhatReachedThePbxAndThePbxHoldsThat) {
    const SendCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    Setup->Connect();
    ASSERT_TRUE(Form().IsConnected());
    QPushButton* toggle = Form().findChild<QPushButton*>(kToggles[c.View]);
    if (!toggle->isChecked()) toggle->click();
    TBaseFrame* view = Form().CurrentView();

    // Three changed records far apart: three requests.
    std::vector<std::string> exts;  // the keys view: the extensions whose key 2 changes
    std::vector<int> codesBefore;   // and the function each had
    std::vector<int> records;
    if (auto* rows = dynamic_cast<TRowsFrame*>(view)) {
        const int count = rows->Model()->rowCount();
        records = {1, count / 2, count - 2};
        for (int r : records)
            ASSERT_TRUE(rows->Model()->setData(rows->Model()->index(r, c.View == 0 ? 2 : 1),
                                               "Cancel " + QString::number(r), Qt::EditRole));
    } else {
        auto* keys = dynamic_cast<TFlexBtnsFrame*>(view);
        ASSERT_NE(keys, nullptr);
        TDoubleStringList list;
        FillExtensionList(*Form().Tables().ExtParameters, *Form().Tables().FlexNumber, list);
        for (size_t i : {size_t{0}, list.Count() / 2, list.Count() - 1}) {
            exts.push_back(list.Row(i)[0]);
            TFBFbinData key;
            key.BtnNumber = 2;
            Form().Tables().FlexButtons->GetButton(exts.back(), 2, key);
            codesBefore.push_back(key.FuncCode);
            ASSERT_TRUE(keys->ChooseExtension(exts.back()));
            QAbstractItemModel* grid = keys->FunctionsGrid()->model();
            ASSERT_TRUE(grid->setData(grid->index(1, 1), "Call park", Qt::EditRole));
        }
    }
    ASSERT_TRUE(view->HasUnsentEdits());

    // Cancel once a third of the send went.
    test::CancelWhen([](TInfoProgress& p) {
        const TProgressTracker& t = p.Tracker();
        return t.InOperation() && t.OperationDone() * 3 >= t.OperationSize();
    });
    test::TUserAnswers user;
    view->findChild<QPushButton*>("ApplyBtn")->click();
    QTest::qWait(50);
    ASSERT_EQ(user.Texts.size(), 1) << "no message: the send was not stopped";
    const QString said = user.Texts[0];
    std::cout << "[ measured ] " << c.Name << ": " << said.section('\n', 0, 0).toStdString() << std::endl;
    const QRegularExpressionMatch m = QRegularExpression(R"(cancelled by the user; (\d+) of (\d+) changed record)").match(said);
    ASSERT_TRUE(m.hasMatch()) << said.toStdString();
    const int reached = m.captured(1).toInt();
    EXPECT_EQ(m.captured(2).toInt(), 3);
    EXPECT_GE(reached, 1);
    EXPECT_LT(reached, 3);
    EXPECT_TRUE(view->HasUnsentEdits());  // what did not reach it is still unsent

    // A fresh look at the PBX's programme finds exactly those.
    TOfflineProgramme pbx = PbxProgramme();
    int held = 0;
    if (c.View < 2) {
        for (int r : records) {
            std::string name, number;
            if (c.View == 0) pbx.Registry().ExtParameters->GetExtName(r, name);
            else pbx.Registry().SpeedDials->GetSpeedDial(r, number, name);
            held += AnsiToUtf8(name) == "Cancel " + std::to_string(r) ? 1 : 0;
        }
    } else {
        for (size_t i = 0; i < exts.size(); ++i) {
            TFBFbinData key;
            key.BtnNumber = 2;
            pbx.Registry().FlexButtons->GetButton(exts[i], 2, key);
            held += key.FuncCode != codesBefore[i] ? 1 : 0;
        }
    }
    EXPECT_EQ(held, reached);
}

INSTANTIATE_TEST_SUITE_P(EveryView, CancelTheSend,
                         ::testing::Values(SendCase{"extensions", 0}, SendCase{"speed_dials", 1}, SendCase{"keys", 2}),
                         [](const ::testing::TestParamInfo<SendCase>& info) { return std::string(info.param.Name); });

// A window that reads the PBX, stopped by Escape or by its close box.
struct WindowCase {
    const char* Name;
    const char* Command;  // connect, backup, compare, restore
    bool Escape;          // else the close box
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.Name; }

class StopEveryReadingWindow : public CancelInTheProgressWindow, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(StopEveryReadingWindow, EscapeAndTheCloseBoxStopItAsCancelDoes) {
    const WindowCase& c = GetParam();
    const std::string command = c.Command;
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string programme = Dir.File("pbx.pbxp"), backup = Dir.File("backup.pbxp");
    if (command != "connect") {
        Setup->Connect();
        ASSERT_TRUE(Form().IsConnected());
        // A programme of this PBX to compare and restore (from the read of the connection).
        {
            test::TUserAnswers user;  // OK to "Saved the programme ..."
            test::WhenFileDialog("ProgrammeSaveDialog", programme);
            Form().BackUpActionExecute();
        }
        ASSERT_TRUE(std::filesystem::exists(programme));
        // After a send the commands read the PBX again.
        ASSERT_TRUE(test::EditFirstName(Form().CurrentView()));
        Form().CurrentView()->SendCommand();
        ASSERT_FALSE(Form().CurrentView()->HasUnsentEdits());
    }
    // Stopped once two tables are under way.
    bool stopped = false;
    test::WhenProgress(
        [](TInfoProgress& p) {
            return p.findChild<QPushButton*>("CancelBtn")->isVisible() && p.Lines().size() >= 3;
        },
        [&](TInfoProgress& p) {
            stopped = true;
            if (c.Escape)
                QTest::keyClick(&p, Qt::Key_Escape);
            else
                p.close();
        });
    QStringList lines;
    test::WhenProgressFails(&lines);
    if (command == "connect") {
        test::WhenConnectDialog(nullptr);
        Form().ConnectActionExecute();
    } else if (command == "backup") {
        test::WhenFileDialog("ProgrammeSaveDialog", backup);
        Form().BackUpActionExecute();
    } else {
        test::WhenFileDialog("ProgrammeOpenDialog", programme);
        if (command == "compare")
            Form().CompareActionExecute();
        else
            Form().RestoreActionExecute();
    }
    ASSERT_TRUE(stopped);
    ASSERT_FALSE(lines.isEmpty());
    if (command == "connect") {
        EXPECT_TRUE(lines.last().endsWith("(cancelled by the user)")) << lines.join("|").toStdString();
    } else {
        const QString nothing = command == "restore" ? "nothing was written." : "nothing was done.";
        EXPECT_EQ(lines.last(), "Stopped by the user: " + nothing) << lines.join("|").toStdString();
    }
    EXPECT_FALSE(std::filesystem::exists(backup));
    EXPECT_EQ(test::StateText(Form()), "connected");
    EXPECT_FALSE(Form().OperationRunning());
}

INSTANTIATE_TEST_SUITE_P(Windows, StopEveryReadingWindow,
                         ::testing::Values(WindowCase{"connect_escape", "connect", true},
                                           WindowCase{"connect_close_box", "connect", false},
                                           WindowCase{"backup_close_box", "backup", false},
                                           WindowCase{"compare_escape", "compare", true},
                                           WindowCase{"restore_close_box", "restore", false}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pbx
