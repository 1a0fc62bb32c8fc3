// A read of all tables that fails at each of the seven tables (the PBX goes
// silent at that table's block, or stops while the keys are read), in the
// main window against pbxsim: the failed line says why, the state reads
// "disconnected (link lost: ...)", no view shows a table that was not read
// (each says "not read" instead), the views whose tables were read take edits,
// and after Reconnect to the PBX answering again those edits are put back
// and sent: a fresh read finds them on the PBX.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/gui_driver.h"
#include "support/read_tables.h"
#include "support/sim_process.h"
#include "support/workbook_peers.h"
#include "tables/ansi_codepage.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/qt/Info_progress.h"
#include "views/qt/frame_base.h"
#include "views/qt/frame_not_read.h"
#include "views/qt/frame_rows.h"
#include "views/qt/rows_model.h"

namespace pbx {
namespace {

constexpr int kTimeoutMs = 1500;
const char* const kToggles[3] = {"ExtensionsTgl", "SpdDialTgl", "FlexBtnsTgl"};

struct FailCase {
    const char* Table;  // the line that fails
    const char* Fault;  // pbxsim's fault, empty: the PBX is stopped during the keys read
    int Read;           // tables read before it
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.Table; }

class ReadFailsAtATable : public ::testing::TestWithParam<FailCase> {
protected:
    TForm1& Form() { return Setup->Form(); }
    test::TempFolder Dir;
    std::unique_ptr<test::TFormSetup> Setup;
};

TEST_P(ReadFailsAtATable, NothingUnreadIsShownAndTheEditsOfTheRestAreSentAfterReconnect) {
    const FailCase& c = GetParam();
    const std::string state = Dir.File("pbx.state");
    std::vector<std::string> args{"--model", "5", "--state", state};
    if (*c.Fault != '\0') args.insert(args.end(), {"--fault", c.Fault});
    else args.insert(args.end(), {"--latency-ms", "15"});
    auto sim = std::make_unique<test::TSimProcess>(args);
    ASSERT_TRUE(sim->Start()) << sim->Error();
    const int port = sim->Port();
    Setup = std::make_unique<test::TFormSetup>(test::LanSettings(port, 5));
    test::ShortLinkTimeout(Form(), kTimeoutMs);
    if (*c.Fault == '\0') {
        // The PBX stops once the keys are being read.
        test::WhenReady([&] {
            TInfoProgress* p = Form().Progress();
            if (p == nullptr || !p->Lines().contains("Flex buttons..")) return false;
            sim->Stop();
            return true;
        });
    }
    const QStringList lines = Setup->Connect(true);

    // The line of the table says why, and the lines before it are those read.
    const std::string reason = *c.Fault != '\0' ? "no reply within " + std::to_string(kTimeoutMs) + " ms"
                                                : "the PBX closed the connection";
    ASSERT_EQ(lines.size(), c.Read + 2) << lines.join("|").toStdString();
    EXPECT_EQ(lines.mid(0, c.Read + 1), test::ReadAllOkLines().mid(0, c.Read + 1));
    EXPECT_EQ(lines.last().toStdString(), std::string(c.Table) + ". Failed! (" + reason + ")");
    EXPECT_EQ(test::StateText(Form()), "disconnected (link lost: " + reason + ")");
    EXPECT_EQ(Form().findChild<QAction*>("ConnectAction")->text(), "Reconnect");
    EXPECT_FALSE(Form().IsConnected());

    // Each view: shown only when every table it needs was read, else "not read".
    const bool shown[3] = {c.Read >= 2, c.Read >= 3, false};
    std::string firstName, firstSpeedName;
    for (int tag = 0; tag < 3; ++tag) {
        SCOPED_TRACE(kToggles[tag]);
        QPushButton* toggle = Form().findChild<QPushButton*>(kToggles[tag]);
        ASSERT_TRUE(toggle->isEnabled());
        toggle->click();
        TBaseFrame* view = Form().CurrentView();
        ASSERT_NE(view, nullptr);
        if (!shown[tag]) {
            ASSERT_EQ(view->objectName(), "NotReadFrame");
            EXPECT_TRUE(static_cast<TNotReadFrame*>(view)->Text().contains(": not read"))
                << static_cast<TNotReadFrame*>(view)->Text().toStdString();
            // Read again needs the PBX.
            EXPECT_FALSE(view->findChild<QPushButton*>("ReadAgainBtn")->isEnabled());
            continue;
        }
        EXPECT_NE(view->objectName(), "NotReadFrame");
        // An edit is taken; Send needs the PBX.
        auto* rows = dynamic_cast<TRowsFrame*>(view);
        ASSERT_NE(rows, nullptr);
        (tag == 0 ? firstName : firstSpeedName) = rows->Proxy()->index(0, tag == 0 ? 2 : 1).data().toString().toStdString();
        ASSERT_TRUE(test::EditFirstName(view));
        EXPECT_TRUE(view->HasUnsentEdits());
        EXPECT_FALSE(view->findChild<QPushButton*>("ApplyBtn")->isEnabled());
    }

    // The PBX answers again at the same place: Reconnect reads everything,
    // puts the edits back, and they are sent.
    sim->Stop();
    sim = std::make_unique<test::TSimProcess>(
        std::vector<std::string>{"--lan", "127.0.0.1:" + std::to_string(port), "--model", "5", "--state", state});
    ASSERT_TRUE(sim->Start()) << sim->Error();
    {
        test::TModalWatch watch;  // nothing to choose: only the user changed these records
        Form().ConnectActionExecute();
        EXPECT_EQ(watch.Seen(), 0);
    }
    EXPECT_EQ(Form().LastProgressLines(), test::ReadAllOkLines());
    EXPECT_EQ(test::StateText(Form()), "connected");
    for (int tag = 0; tag < 2; ++tag) {
        if (!shown[tag]) continue;
        SCOPED_TRACE(kToggles[tag]);
        QPushButton* toggle = Form().findChild<QPushButton*>(kToggles[tag]);
        if (!toggle->isChecked()) toggle->click();
        auto* rows = dynamic_cast<TRowsFrame*>(Form().CurrentView());
        ASSERT_NE(rows, nullptr);
        EXPECT_TRUE(rows->HasUnsentEdits());
        rows->findChild<QPushButton*>("ApplyBtn")->click();
        EXPECT_FALSE(rows->HasUnsentEdits());
    }
    Form().ConnectActionExecute();  // disconnect: nothing unsent, no question
    ASSERT_FALSE(Form().IsConnected());
    test::TPbxTables pbx(5, port, "8052");
    if (shown[0]) {
        std::string name;
        pbx.Registry.ExtParameters->GetExtName(0, name);
        EXPECT_EQ(AnsiToUtf8(name), firstName + "x");  // the PBX holds its code page
    }
    if (shown[1]) {
        std::string number, name;
        pbx.Registry.SpeedDials->GetSpeedDial(0, number, name);
        EXPECT_EQ(AnsiToUtf8(name), firstSpeedName + "x");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTable, ReadFailsAtATable,
                         ::testing::Values(FailCase{"Flex numbering", "silence@block=21030200", 0},
                                           FailCase{"Extensions", "silence@block=250A0200", 1},
                                           FailCase{"Speed dials", "silence@block=42010400", 2},
                                           FailCase{"ICD groups", "silence@block=25040100", 3},
                                           FailCase{"Dial strings", "silence@block=430A0000", 4},
                                           FailCase{"NDSS key table", "silence@block=C2030200", 5},
                                           FailCase{"Flex buttons", "silence@block=43080100", 6},
                                           FailCase{"Flex buttons", "", 6}),
                         [](const ::testing::TestParamInfo<FailCase>& info) {
                             std::string name = info.param.Table;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name + (*info.param.Fault != '\0' ? "_silent" : "_stopped");
                         });

}  // namespace
}  // namespace pbx
