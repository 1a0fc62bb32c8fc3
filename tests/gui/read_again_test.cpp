// PBX > Read again against pbxsim (model 0, replies 5 ms late): the status
// bar says what was read and what failed; Cancel, Escape and the window's
// close box stop the read at the next request and the connection stays; a
// PBX that falls silent shows "link lost" while the failed read's window is
// still open, and the time left is gone from a stopped or failed window.
#include <QAction>
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/gui_driver.h"
#include "support/sim_process.h"
#include "views/qt/Info_progress.h"
#include "views/qt/frame_base.h"

namespace pbx {
namespace {

class ReadAgain : public ::testing::Test {
protected:
    void SetUp() override {
        Sim = std::make_unique<test::TSimProcess>(std::vector<std::string>{"--model", "0", "--latency-ms", "5"});
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
        Setup = std::make_unique<test::TFormSetup>(test::LanSettings(Sim->Port(), 0));
        test::ShortLinkTimeout(Form(), 1000);
        ASSERT_EQ(Setup->Connect(), test::ReadAllOkLines());
    }
    TForm1& Form() { return Setup->Form(); }
    // The lines of the read's window when it waits for Close, with the state
    // and whether the bar still showed a time left; then Close is clicked.
    struct TSeen {
        QStringList Lines;
        std::string State;
        bool TimeLeftShown = true;
    };
    std::shared_ptr<TSeen> WhenItWaitsForClose(const std::string& awaitedState) {
        auto seen = std::make_shared<TSeen>();
        test::WhenProgress([](TInfoProgress& p) { return p.CloseButtonVisible(); },
                           [this, seen, awaitedState](TInfoProgress& p) {
                               // The watch's next poll, at the latest, shows the state.
                               test::WaitUntil([&] { return test::StateText(Form()) == awaitedState; }, 3000);
                               seen->Lines = p.Lines();
                               seen->State = test::StateText(Form());
                               seen->TimeLeftShown = p.findChild<QProgressBar*>("ProgressBar")->isTextVisible();
                               p.findChild<QPushButton*>("CloseBtn")->click();
                           });
        return seen;
    }
    std::unique_ptr<test::TSimProcess> Sim;
    std::unique_ptr<test::TFormSetup> Setup;
};

TEST_F(ReadAgain, ThatReadsEveryTableSaysSo) {
    Form().ReadAgainActionExecute();
    EXPECT_EQ(Form().LastProgressLines(), test::ReadAllOkLines().mid(1));
    EXPECT_EQ(test::NoticeText(Form()), "Every table was read again from the PBX.");
    EXPECT_EQ(test::StateText(Form()), "connected");
}

// The three ways to stop, at the third table.
struct StopCase {
    const char* Name;
    std::function<void(TInfoProgress&)> Stop;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.Name; }

class ReadAgainStopped : public ReadAgain, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ReadAgainStopped, StopsAtTheNextRequestAndSaysWhatWasRead) {
    // The window offers Cancel from its start.
    bool cancelOffered = false;
    test::WhenProgress([](TInfoProgress& p) { return p.Lines().contains("Speed dials.."); },
                       [&](TInfoProgress& p) {
                           cancelOffered = p.findChild<QPushButton*>("CancelBtn")->isVisible();
                           GetParam().Stop(p);
                       });
    const auto seen = WhenItWaitsForClose("connected");
    Form().ReadAgainActionExecute();
    EXPECT_TRUE(cancelOffered);
    // A table read in one request runs to its end: the stop may come at the next one.
    const QStringList& lines = seen->Lines;
    ASSERT_GE(lines.size(), 3) << lines.join("|").toStdString();
    ASSERT_LE(lines.size(), 5) << lines.join("|").toStdString();
    EXPECT_EQ(lines.mid(0, lines.size() - 1), test::ReadAllOkLines().mid(1, lines.size() - 1));
    EXPECT_TRUE(lines.last().endsWith(". Failed! (cancelled by the user)")) << lines.last().toStdString();
    EXPECT_FALSE(seen->TimeLeftShown);
    // "Read again: A, B and C were read; D was stopped by the user; N tables were not read."
    QStringList read;
    for (const QString& line : lines.mid(0, lines.size() - 1)) read << line.chopped(4);  // ". Ok"
    const QString names = read.mid(0, read.size() - 1).join(", ") + " and " + read.last();
    const QString stopped = lines.last().section(". Failed!", 0, 0);
    EXPECT_EQ(test::NoticeText(Form()), QString("Read again: %1 were read; %2 was stopped by the user; %3 tables were not read.")
                                            .arg(names, stopped)
                                            .arg(7 - lines.size()));
    // The connection stays; the view of the tables read is shown.
    EXPECT_EQ(test::StateText(Form()), "connected");
    ASSERT_NE(Form().CurrentView(), nullptr);
    EXPECT_EQ(Form().CurrentView()->objectName(), "MainExtFrame");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ReadAgainStopped,
    ::testing::Values(StopCase{"CancelButton", [](TInfoProgress& p) { p.findChild<QPushButton*>("CancelBtn")->click(); }},
                      StopCase{"Escape", [](TInfoProgress& p) { QTest::keyClick(&p, Qt::Key_Escape); }},
                      StopCase{"CloseBox", [](TInfoProgress& p) { p.close(); }}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.Name); });

TEST_F(ReadAgain, ThatFailsAtTheFirstTableShowsTheLostLinkWhileItsWindowIsOpen) {
    Sim->Pause();  // the PBX stays connected and answers nothing
    const std::string lost = "disconnected (link lost: no reply within 1000 ms)";
    const auto seen = WhenItWaitsForClose(lost);
    Form().ReadAgainActionExecute();
    Sim->Resume();
    ASSERT_EQ(seen->Lines.size(), 1);
    EXPECT_EQ(seen->Lines[0], "Flex numbering. Failed! (no reply within 1000 ms)");
    EXPECT_EQ(seen->State, lost);
    EXPECT_FALSE(seen->TimeLeftShown);
    EXPECT_EQ(test::NoticeText(Form()),
              "Read again: no table was read; Flex numbering failed (no reply within 1000 ms); "
              "6 tables were not read.");
    EXPECT_EQ(test::StateText(Form()), lost);
    EXPECT_EQ(Form().findChild<QAction*>("ConnectMI")->text(), "&Reconnect");
}

}  // namespace
}  // namespace pbx
