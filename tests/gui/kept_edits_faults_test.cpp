// Kept edits are never lost, in the main window against pbxsim (model 1): with
// unsent edits kept in the recovery file, each step that takes them up again
// - Connect, Reconnect after a lost link, Read again of a view whose tables
// were not read, and Connect with a programme open offline - meets each fault
// of a site: the PBX silent or the link dropped during the login, during the
// read of the first and of a later table, a wrong password, Cancel pressed or
// the progress window closed during the read. After each, the recovery file
// still holds every kept edit; at the next connection that succeeds they are
// offered, counted as the toggles count them, and put back exactly (the file
// written from the views then holds the same edits as before).
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Read_all.h"
#include "programme/programme_file.h"
#include "programme/programme_tables.h"
#include "programme/qt/differences_view.h"
#include "programme/recovery_file.h"
#include "protocol/CommKXTDA.h"
#include "support/gui_driver.h"
#include "support/sim_process.h"
#include "support/sim_view_host.h"
#include "views/qt/Info_progress.h"
#include "views/qt/frame_base.h"
#include "views/qt/frame_rows.h"
#include "views/qt/rows_model.h"

namespace pbx {
namespace {

constexpr int kModel = 1;
constexpr int kTimeoutMs = 800;
const char* const kToggles[3] = {"ExtensionsTgl", "SpdDialTgl", "FlexBtnsTgl"};

enum class TStep { Connect, Reconnect, ReadAgain, FromOffline };
enum class TFault {
    LoginSilent,
    LoginDropped,
    WrongPassword,
    FirstTableSilent,
    FirstTableDropped,
    LaterTableSilent,
    LaterTableDropped,
    Cancelled,
    WindowClosed,
};

struct FaultCase {
    TStep Step;
    TFault Fault;
};

const char* StepName(TStep s) {
    switch (s) {
    case TStep::Connect: return "Connect";
    case TStep::Reconnect: return "Reconnect";
    case TStep::ReadAgain: return "ReadAgain";
    default: return "FromOffline";
    }
}

const char* FaultName(TFault f) {
    switch (f) {
    case TFault::LoginSilent: return "LoginSilent";
    case TFault::LoginDropped: return "LoginDropped";
    case TFault::WrongPassword: return "WrongPassword";
    case TFault::FirstTableSilent: return "FirstTableSilent";
    case TFault::FirstTableDropped: return "FirstTableDropped";
    case TFault::LaterTableSilent: return "LaterTableSilent";
    case TFault::LaterTableDropped: return "LaterTableDropped";
    case TFault::Cancelled: return "Cancelled";
    default: return "WindowClosed";
    }
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << StepName(c.Step) << "_" << FaultName(c.Fault); }

// The block id of a table's first block on this model, as pbxsim's faults name it.
std::string BlockOf(const std::string& table) {
    TKXTDAcomm comm;
    comm.PbxModel = kModel;
    TTableRegistry registry;
    TRAlist list(comm, registry);
    for (const TProgrammeTable& t : ProgrammeTables(registry, kModel))
        if (t.Name == table) return BlockIdText(t.Blocks.at(0).Id);
    return {};
}

// Whether every record edit of `kept` is in `file` as it was.
bool Holds(const std::optional<TUnsentEdits>& file, const TUnsentEdits& kept) {
    if (!file) return kept.Empty();
    for (const TTableEdits& table : kept.Tables) {
        const TTableEdits* in = file->Find(table.Table);
        if (in == nullptr) return false;
        for (const TBlockEdits& block : table.Blocks)
            for (const TRecordEdit& edit : block.Records) {
                bool found = false;
                for (const TBlockEdits& b : in->Blocks)
                    for (const TRecordEdit& e : b.Records) found = found || (b.Index == block.Index && e == edit);
                if (!found) return false;
            }
    }
    return true;
}

class KeptEditsUnderFaults : public ::testing::TestWithParam<FaultCase> {
protected:
    TForm1& Form() { return Setup->Form(); }

    // pbxsim on the test's port (a free one the first time), on the same state file.
    void StartSim(std::vector<std::string> extra = {}) {
        if (Sim) Sim->Stop();
        std::vector<std::string> args{"--model", std::to_string(kModel), "--state", Dir.File("pbx.state")};
        if (Port != 0) args.insert(args.end(), {"--lan", "127.0.0.1:" + std::to_string(Port)});
        args.insert(args.end(), extra.begin(), extra.end());
        Sim = std::make_unique<test::TSimProcess>(args);
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
        Port = Sim->Port();
    }

    TRowsFrame* Rows(int tag) {
        QPushButton* toggle = Form().findChild<QPushButton*>(kToggles[tag]);
        if (!toggle->isChecked()) toggle->click();
        return dynamic_cast<TRowsFrame*>(Form().CurrentView());
    }

    void EditName(int tag, int row, const char* text) {
        TRowsFrame* rows = Rows(tag);
        ASSERT_NE(rows, nullptr) << kToggles[tag];
        ASSERT_TRUE(rows->Model()->setData(rows->Model()->index(row, tag == 0 ? 2 : 1), text, Qt::EditRole));
    }

    std::optional<TUnsentEdits> File() { return LoadRecoveryFile(Path); }

    // The first session: edits in two views, kept at Disconnect.
    void KeepEdits() {
        ASSERT_NO_FATAL_FAILURE(StartSim());
        Setup = std::make_unique<test::TFormSetup>(test::LanSettings(Port, kModel));
        test::ShortLinkTimeout(Form(), kTimeoutMs);
        Setup->Connect();
        ASSERT_TRUE(Form().IsConnected());
        ASSERT_NO_FATAL_FAILURE(EditName(0, 4, "Kept E4"));
        ASSERT_NO_FATAL_FAILURE(EditName(1, 7, "Kept S7"));
        Path = Form().RecoveryFile();
        test::WhenMessageBox(QMessageBox::Save);  // "Keep them"
        Form().ConnectActionExecute();
        ASSERT_FALSE(Form().IsConnected());
        Kept = File().value_or(TUnsentEdits{});
        ASSERT_EQ(Kept.RecordCount(), 2);
        Offered = "1 changed record of Extensions and 1 changed record of Speed dials";
    }

    // The fault armed for the step that follows: pbxsim's own faults for the
    // login and the tables (a paused pbxsim for a silent login), the window's Cancel or close once the read of
    // the speed dials runs (pbxsim answering slowly enough to be caught).
    void ArmFault(TFault fault) {
        switch (fault) {
        case TFault::LoginSilent:
            // Listening (the kernel takes the connection) but answering nothing.
            StartSim();
            return Sim->Pause();
        case TFault::LoginDropped: return StartSim({"--fault", "drop@frame=1"});
        case TFault::WrongPassword: return StartSim({"--password", "1111"});
        case TFault::FirstTableSilent: return StartSim({"--fault", "silence@block=" + BlockOf("Flex numbering")});
        case TFault::FirstTableDropped: return StartSim({"--fault", "drop@block=" + BlockOf("Flex numbering")});
        case TFault::LaterTableSilent: return StartSim({"--fault", "silence@block=" + BlockOf("Speed dials")});
        case TFault::LaterTableDropped: return StartSim({"--fault", "drop@block=" + BlockOf("Speed dials")});
        case TFault::Cancelled:
        case TFault::WindowClosed:
            StartSim({"--latency-ms", "20"});
            return StopReadAtSpeedDials(fault);
        }
    }

    // Read again reads the speed dials of a live connection: the faults come
    // from the running pbxsim (stopped, paused) or the window.
    void StopReadAtSpeedDials(TFault fault) {
        test::WhenProgress([](TInfoProgress& p) { return p.Lines().contains("Speed dials.."); },
                           [this, fault](TInfoProgress& p) {
                               if (fault == TFault::Cancelled) p.findChild<QPushButton*>("CancelBtn")->click();
                               if (fault == TFault::WindowClosed) p.close();
                               if (fault == TFault::LaterTableDropped) Sim->Stop();
                               if (fault == TFault::LaterTableSilent) Sim->Pause();
                           });
    }

    // "Read again" in the speed-dial view, which says its table was not read.
    void ReadAgainOfSpeedDials() {
        Rows(1);
        ASSERT_EQ(Form().CurrentView()->objectName(), "NotReadFrame");
        Form().CurrentView()->findChild<QPushButton*>("ReadAgainBtn")->click();
    }

    // Connect, or Connect with the programme open offline.
    void ConnectCommand() {
        test::WhenConnectDialog(nullptr);
        Form().ConnectActionExecute();
    }

    // The recovery file holds every kept edit, also once the event loop ran
    // (a write waiting for it).
    void ExpectKept(const char* after) {
        SCOPED_TRACE(after);
        QTest::qWait(50);
        EXPECT_TRUE(Holds(File(), Kept)) << "the recovery file lost kept edits";
        for (const QString& text : Answers->Texts)
            EXPECT_FALSE(text.startsWith("Unsent edits of this PBX were kept")) << "offered by a failed step";
    }

    // The next connection that succeeds offers the edits, counted as the
    // toggles count them, and puts them back exactly.
    void RecoverAndCheck() {
        // A live connection stays (its PBX answers); else the PBX answers again at the same place.
        if (!Form().IsConnected()) {
            ASSERT_NO_FATAL_FAILURE(StartSim());
        }
        Answers->Texts.clear();
        if (Form().IsOffline()) {
            // The differences from the PBX to the programme: Close sends nothing.
            test::WhenDifferences([](TDifferencesDialog& dialog) { dialog.reject(); });
            ConnectCommand();
        } else if (Form().IsConnected()) {
            ASSERT_NO_FATAL_FAILURE(ReadAgainOfSpeedDials());
        } else if (Form().ConnectionState().Kind() == TConnectionState::LinkLost) {
            Form().ConnectActionExecute();  // Reconnect
        } else {
            ConnectCommand();
        }
        ASSERT_TRUE(Form().IsConnected()) << test::StateText(Form());
        QString offer;
        ASSERT_TRUE(test::WaitUntil([&] {
            for (const QString& text : Answers->Texts)
                if (text.startsWith("Unsent edits of this PBX were kept")) offer = text;
            return !offer.isEmpty();
        }, 10000)) << "no offer; said: " << Answers->Texts.join("|").toStdString();
        EXPECT_TRUE(offer.contains(QString::fromStdString(": " + Offered + "."))) << offer.toStdString();
        // Put back: the views hold them, and the file written from the views holds them as they were.
        ASSERT_TRUE(test::WaitUntil([&] {
            const auto file = File();
            return file && file->Tables == Kept.Tables;
        }, 10000)) << "the edits put back differ from those kept";
        ASSERT_TRUE(test::WaitUntil([&] { return Form().ViewOf(0) != nullptr && Form().ViewOf(1) != nullptr; }, 5000));
        EXPECT_TRUE(Form().ViewOf(0)->HasUnsentEdits());
        EXPECT_TRUE(Form().ViewOf(1)->HasUnsentEdits());
        Rows(1);  // the toggles count what the offer counted
        EXPECT_EQ(Form().findChild<QPushButton*>(kToggles[0])->text().toStdString(),
                  "Extensions (" + std::to_string(ExtensionEdits) + ")");
        EXPECT_EQ(Form().findChild<QPushButton*>(kToggles[1])->text().toStdString(), "Speed dials (1)");
    }

    test::TempFolder Dir;
    int Port = 0;
    std::unique_ptr<test::TSimProcess> Sim;
    std::unique_ptr<test::TFormSetup> Setup;
    std::unique_ptr<test::TUserAnswers> Answers;
    std::string Path;
    TUnsentEdits Kept;
    std::string Offered;
    int ExtensionEdits = 1;
};

TEST_P(KeptEditsUnderFaults, AreKeptAndPutBackAtTheNextConnection) {
    const FaultCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(KeepEdits());
    // From here on every box is answered (Close, OK, Yes) and its text kept.
    Answers = std::make_unique<test::TUserAnswers>();

    switch (c.Step) {
    case TStep::Connect:
        ASSERT_NO_FATAL_FAILURE(ArmFault(c.Fault));
        ConnectCommand();
        break;
    case TStep::Reconnect:
        // A connection whose read stopped at the speed dials: the link is lost,
        // the extensions were read and take one more edit.
        ASSERT_NO_FATAL_FAILURE(StartSim({"--fault", "drop@block=" + BlockOf("Speed dials")}));
        ConnectCommand();
        ASSERT_EQ(Form().ConnectionState().Kind(), TConnectionState::LinkLost);
        ASSERT_NO_FATAL_FAILURE(EditName(0, 10, "Kept E10"));
        ASSERT_TRUE(test::WaitUntil([&] {
            const auto file = File();
            return file && file->RecordCount() == 3 && Holds(file, Kept);
        }, 5000)) << "the edit made after the lost link is not kept beside the file's";
        Kept = *File();
        Offered = "2 changed records of Extensions and 1 changed record of Speed dials";
        ExtensionEdits = 2;
        ExpectKept("the connection that lost its link");
        ASSERT_NO_FATAL_FAILURE(ArmFault(c.Fault));
        Form().ConnectActionExecute();  // Reconnect
        break;
    case TStep::ReadAgain:
        // A connection whose read was cancelled at the speed dials: the kept
        // edits wait for them; Read again of the speed dials meets the fault.
        ASSERT_NO_FATAL_FAILURE(StartSim({"--latency-ms", "20"}));
        test::CancelWhen([](TInfoProgress& p) { return p.Lines().contains("Speed dials.."); });
        ConnectCommand();
        ASSERT_TRUE(Form().IsConnected());
        ExpectKept("the connection cancelled at the speed dials");
        StopReadAtSpeedDials(c.Fault);
        ASSERT_NO_FATAL_FAILURE(ReadAgainOfSpeedDials());
        break;
    case TStep::FromOffline: {
        // The PBX's programme open offline: its state file, named as a
        // backup of this PBX names it.
        Sim->Stop();
        const std::string programme = Dir.File("site.pbxp");
        TProgrammeFile file = LoadProgrammeFile(Dir.File("pbx.state"));
        file.PbxTypeReply = Kept.Pbx.PbxTypeReply;
        file.FirmwareText = Kept.Pbx.FirmwareText;
        SaveProgrammeFile(file, programme);
        ASSERT_TRUE(Form().OpenProgramme(QString::fromStdString(programme)));
        ASSERT_NO_FATAL_FAILURE(ArmFault(c.Fault));
        ConnectCommand();
        EXPECT_TRUE(Form().IsOffline());
        break;
    }
    }
    ExpectKept("the step that failed");
    ASSERT_NO_FATAL_FAILURE(RecoverAndCheck());
}

std::vector<FaultCase> Cases() {
    std::vector<FaultCase> cases;
    const TFault all[] = {TFault::LoginSilent,      TFault::LoginDropped,      TFault::WrongPassword,
                          TFault::FirstTableSilent, TFault::FirstTableDropped, TFault::LaterTableSilent,
                          TFault::LaterTableDropped, TFault::Cancelled,        TFault::WindowClosed};
    for (TStep step : {TStep::Connect, TStep::Reconnect, TStep::FromOffline})
        for (TFault fault : all) cases.push_back({step, fault});
    // Read again has no login: its read of the speed dials meets the rest.
    for (TFault fault : {TFault::LaterTableSilent, TFault::LaterTableDropped, TFault::Cancelled, TFault::WindowClosed})
        cases.push_back({TStep::ReadAgain, fault});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryStepAndFault, KeptEditsUnderFaults, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(StepName(info.param.Step)) + "_" + FaultName(info.param.Fault);
                         });

}  // namespace
}  // namespace pbx
